// What the tool prints for one file: the record in each output form, the
// character set name behind a label, and names made safe for a terminal.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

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

// The name iconv and most libraries accept for the label's text, or an
// empty view when the label names no character set.
[[nodiscard]] std::string_view CharsetOf(std::string_view label) noexcept;

// The labels whose text the character set `name` (as --charset prints it,
// in any case) describes; none when no label names it.
[[nodiscard]] std::vector<std::string_view> LabelsOfCharset(std::string_view name);

// "UTF-8, US-ASCII, ...": every character set name --charset prints.
[[nodiscard]] std::string CharsetList();

// Appends one file's record; `label` as the module gave it.
void AppendRecord(std::string& out, const RecordStyle& style, std::string_view path, std::string_view label);

// How many files got each label, the label as the module gave it.
using LabelCounts = std::map<std::string, std::size_t, std::less<>>;

// Appends the count of every known label in chain order (zeros included),
// then those of labels another module gave, then the total: "summary:" and
// a line per label padded like the records, or with `json` one object
// {"summary":{LABEL:COUNT,...},"total":N} and a newline.
void AppendSummary(std::string& out, bool json, const LabelCounts& counts);

// Appends `bytes` as a JSON string.  Bytes that are not part of well-formed
// UTF-8 become the escapes \udc80 to \udcff, the way Python's
// "surrogateescape" error handler reads them, so that os.fsencode() gives
// back the original bytes.
void AppendJsonString(std::string& out, std::string_view bytes);

// Length of the well-formed UTF-8 sequence at the start of `bytes`, or 0
// (also for an ASCII byte).  Strict, unlike the module's structural check:
// overlong forms, surrogates and code points past U+10FFFF are not
// well-formed here, as for the strict decoders (Python's among them) that
// read the tool's output back.
[[nodiscard]] std::size_t StrictUtf8SequenceLength(std::string_view bytes) noexcept;

// Control characters and backslashes written as C escapes ("\n", "\033"),
// as GNU ls does for a terminal, so that a name cannot move the cursor or
// colour the screen, and reads back without doubt.
[[nodiscard]] std::string EscapeControls(std::string_view name);

}  // namespace glyphset::tool
