// The README's label table names exactly the labels the module gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "glyphset/labels.hpp"

namespace glyphset::test {
namespace {

// The first cell of each row of the table under "## Labels": `RTF` is RTF,
// *(empty)* the empty label.
std::vector<std::string> ReadmeLabels(const char* path) {
    std::ifstream readme(path);
    std::vector<std::string> labels;
    bool inSection = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.starts_with("## ")) {
            inSection = line == "## Labels";
            continue;
        }
        if (!inSection || !line.starts_with("| ")) {
            if (inSection && !labels.empty()) {
                break;  // the table has ended
            }
            continue;
        }
        const std::string cell = line.substr(2, line.find(" |", 2) - 2);
        if (cell == "*(empty)*") {
            labels.emplace_back();
        } else if (cell.size() > 2 && cell.front() == '`' && cell.back() == '`') {
            labels.push_back(cell.substr(1, cell.size() - 2));
        }
    }
    return labels;
}

TEST(ReadmeLabels, TableNamesEveryLabelOnce) {
    std::vector<std::string> readme = ReadmeLabels(GLYPHSET_README);
    std::vector<std::string> known(label::All.begin(), label::All.end());
    std::sort(readme.begin(), readme.end());
    std::sort(known.begin(), known.end());
    EXPECT_EQ(readme, known) << "the label table of " << GLYPHSET_README;
}

}  // namespace
}  // namespace glyphset::test
