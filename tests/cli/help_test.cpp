// --help names every label and the character set behind it in prose; the
// lists it holds must stay those of the label header and the record forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "glyphset/labels.hpp"
#include "options.hpp"
#include "records.hpp"

namespace tool = glyphset::tool;

namespace {

// The paragraph of --help that begins with `start`, its lines joined.
std::string Paragraph(std::string_view start) {
    const std::string help = tool::HelpText();
    const std::size_t begin = help.find(start);
    if (begin == std::string_view::npos) {
        ADD_FAILURE() << "no paragraph \"" << start << "\" in --help";
        return {};
    }
    const std::size_t end = help.find("\n\n", begin);
    std::string text(help.substr(begin + start.size(), end - begin - start.size()));
    for (char& c : text) {
        c = c == '\n' ? ' ' : c;
    }
    return text;
}

// "A, B and C" as its items; `.` at the end and glosses in parentheses
// left out.
std::vector<std::string> Items(std::string text) {
    for (std::size_t open; (open = text.find(" (")) != std::string::npos;) {
        text.erase(open, text.find(')', open) - open + 1);
    }
    if (text.ends_with('.')) {
        text.pop_back();
    }
    std::vector<std::string> items;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        const std::size_t comma = text.find(", ", begin);
        const std::size_t both = text.find(" and ", begin);
        const std::size_t end = std::min(comma, both);
        items.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) {
            break;
        }
        begin = end + (end == comma ? 2 : 5);
    }
    return items;
}

std::vector<std::string> ShownKnownLabels() {
    std::vector<std::string> shown;
    for (const std::string_view label : glyphset::label::All) {
        shown.emplace_back(tool::ShownLabel(label));
    }
    return shown;
}

TEST(Help, NamesEveryLabelInChainOrder) {
    EXPECT_EQ(Items(Paragraph("Labels: ")), ShownKnownLabels());
}

// "UTF8 and UTF8BOM are UTF-8, LAT is US-ASCII, ...; RTF, BIN, n/a and -
// name none and print as they are."
TEST(Help, NamesTheCharsetOfEveryLabel) {
    const std::string text = Paragraph("Character set names (--charset, --json): ");
    const std::size_t semicolon = text.find("; ");
    ASSERT_NE(semicolon, std::string::npos) << text;
    std::map<std::string, std::string> stated;
    std::string rest = text.substr(0, semicolon);
    for (std::size_t end; !rest.empty(); rest = end == std::string::npos ? "" : rest.substr(end + 2)) {
        end = rest.find(", ");
        const std::string clause = rest.substr(0, end);
        const std::size_t verb = clause.find(clause.find(" are ") != std::string::npos ? " are " : " is ");
        ASSERT_NE(verb, std::string::npos) << clause;
        const std::string charset = clause.substr(clause.find(' ', verb + 1) + 1);
        for (const std::string& label : Items(clause.substr(0, verb))) {
            stated[label] = charset;
        }
    }
    const std::string none = text.substr(semicolon + 2, text.find(" name none") - semicolon - 2);
    for (const std::string& label : Items(none)) {
        stated[label] = "";
    }

    std::map<std::string, std::string> known;
    for (const std::string_view label : glyphset::label::All) {
        known[std::string(tool::ShownLabel(label))] = std::string(tool::CharsetOf(label));
    }
    EXPECT_EQ(stated, known);
}

}  // namespace
