/*
 * Builds the text of one file's record and of a run's counts by appending to a string the caller
 * owns; nothing here prints. A record branches on its form first: JSON has fixed keys, while the
 * other two forms share one path through the code and differ in separator and end byte. The
 * summary gathers its rows before writing, so both its shapes run over one list in one order.
 */
#include "output/records.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "output/charsets.hpp"
#include "output/escaping.hpp"

namespace glyphset::tool {
namespace {

// The character set column of --charset, wide enough for every name.
constexpr std::size_t CharsetColumnWidth = [] {
    std::size_t widest = 0;
    for (const label::Row& row : label::Table) {
        widest = std::max(widest, row.charset.size());
    }
    return widest;
}();

void AppendSummaryLine(std::string& out, std::string_view name, std::size_t count) {
    out += "  ";
    out += name;
    // The size is tested before the subtraction because both are unsigned: a name longer than the
    // column would wrap to a huge count, and gets no padding instead.
    out.append(name.size() < LabelColumnWidth ? LabelColumnWidth - name.size() : 0, ' ');
    out += "  ";
    out += std::to_string(count);
    out += '\n';
}

}  // namespace

std::string_view ShownLabel(std::string_view label) noexcept {
    return label.empty() ? std::string_view{"-"} : label;
}

// JSON ignores every style flag but the form. In the other forms pathsOnly is tested first, so
// brief and charset then have no effect.
void AppendRecord(std::string& out, const RecordStyle& style, std::string_view path, std::string_view label) {
    if (style.form == Form::Json) {
        const std::string_view charset = CharsetOf(label);
        out += "{\"path\":";
        AppendJsonString(out, path);
        out += ",\"label\":";
        AppendJsonString(out, label);
        out += ",\"charset\":";
        if (charset.empty()) {
            out += "null";
        } else {
            AppendJsonString(out, charset);
        }
        out += "}\n";
        return;
    }
    const char end = style.form == Form::Null ? '\0' : '\n';
    if (style.pathsOnly) {
        if (style.escape) {
            out += EscapeControls(path);
        } else {
            out += path;
        }
        out += end;
        return;
    }
    const std::string_view charset = style.charset ? CharsetOf(label) : std::string_view{};
    const std::string_view shown = !charset.empty() ? charset : ShownLabel(label);
    out += shown;
    if (!style.brief) {
        if (style.form == Form::Null) {
            out += '\t';
        } else {
            // The width follows the style, not what this label gave, so a label without a
            // character set still pads to the same column.
            const std::size_t width = style.charset ? CharsetColumnWidth : LabelColumnWidth;
            out.append(shown.size() < width ? width - shown.size() : 0, ' ');
            out += "  ";
        }
        if (style.escape) {
            out += EscapeControls(path);
        } else {
            out += path;
        }
    }
    out += end;
}

void AppendSummary(std::string& out, bool json, const LabelCounts& counts) {
    // Chain order reads better than alphabetical order.
    std::vector<std::pair<std::string_view, std::size_t>> rows;
    for (const std::string_view label : KnownLabels) {
        // The map's transparent std::less<> allows a search by view, without building a string.
        const auto found = counts.find(label);
        rows.emplace_back(label, found == counts.end() ? 0 : found->second);
    }
    for (const auto& [label, count] : counts) {
        if (std::find(KnownLabels.begin(), KnownLabels.end(), label) == KnownLabels.end()) {
            rows.emplace_back(label, count);
        }
    }
    std::size_t total = 0;
    out += json ? "{\"summary\":{" : "summary:\n";
    for (const auto& [label, count] : rows) {
        if (json) {
            // The first row is known by its address, so the loop must bind by reference: a copy
            // would have another address and put a comma before the first entry.
            if (&label != &rows.front().first) {
                out += ',';
            }
            AppendJsonString(out, label);
            out += ':';
            out += std::to_string(count);
        } else {
            AppendSummaryLine(out, ShownLabel(label), count);
        }
        total += count;
    }
    if (json) {
        out += "},\"total\":";
        out += std::to_string(total);
        out += "}\n";
    } else {
        AppendSummaryLine(out, "total", total);
    }
}

}  // namespace glyphset::tool
