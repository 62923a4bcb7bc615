/*
 * Answers from the shared label table in both directions, label to charset and charset to labels;
 * a row may have no charset.
 */
#include "output/charsets.hpp"

#include <algorithm>

#include "glyphset/labels.hpp"

namespace glyphset::tool {

std::string_view CharsetOf(std::string_view label) noexcept {
    const label::Row* row = label::Find(label);
    // An unknown label gives the same empty view as a row without a charset.
    return row != nullptr ? row->charset : std::string_view{};
}

std::vector<std::string_view> LabelsOfCharset(std::string_view name) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    std::vector<std::string_view> labels;
    for (const label::Row& row : label::Table) {
        // Only the caller's name is folded, so a table name must be upper case to match: "utf-8"
        // becomes "UTF-8" before comparing.
        if (!row.charset.empty() && std::equal(name.begin(), name.end(), row.charset.begin(), row.charset.end(),
                                               [&](char a, char b) { return upper(a) == b; })) {
            labels.push_back(row.label);
        }
    }
    return labels;
}

std::string CharsetList() {
    std::string list;
    for (const label::Row& row : label::Table) {
        if (!row.charset.empty() && list.find(row.charset) == std::string::npos) {
            list.append(list.empty() ? "" : ", ").append(row.charset);
        }
    }
    return list;
}

}  // namespace glyphset::tool
