// What the tool prints for one file: the record in each output form, and
// the summary of a run.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "glyphset/labels.hpp"

namespace glyphset::tool {

// Every label the module gives, in the order of its decision chain, the
// empty label last.
inline constexpr const auto& KnownLabels = label::All;

// The label column of the padded form, wide enough for every known label;
// the summary lines up its counts on the same column.
inline constexpr std::size_t LabelColumnWidth = [] {
    std::size_t widest = 0;
    for (const std::string_view label : KnownLabels) {
        widest = label.size() > widest ? label.size() : widest;
    }
    return widest;
}();

enum class Form {
    Columns,  // label padded to a column, two spaces, the path, a newline
    Null,     // label, one TAB, the path, a NUL
    Json,     // one JSON object a line
};

struct RecordStyle {
    Form form = Form::Columns;
    bool brief = false;      // the label alone
    bool charset = false;    // the character set name where the label names one
    bool escape = false;     // control characters in names shown as escapes
    bool pathsOnly = false;  // the path alone, for other tools to read (as grep -l)
};

// The label as people read it: "-" for the empty label.
[[nodiscard]] std::string_view ShownLabel(std::string_view label) noexcept;

// Appends one file's record; `label` as the module gave it.
void AppendRecord(std::string& out, const RecordStyle& style, std::string_view path, std::string_view label);

// How many files got each label, the label as the module gave it.
using LabelCounts = std::map<std::string, std::size_t, std::less<>>;

// Appends the count of every known label in chain order (zeros included),
// then those of labels another module gave, then the total: "summary:" and
// a line per label padded like the records, or with `json` one object
// {"summary":{LABEL:COUNT,...},"total":N} and a newline.
void AppendSummary(std::string& out, bool json, const LabelCounts& counts);

}  // namespace glyphset::tool
