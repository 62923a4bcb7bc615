#include "output/records.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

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

// JSON's escape of one UTF-16 code unit: \u and four hex digits.
void AppendJsonEscape(std::string& out, unsigned unit) {
    char text[8];
    std::snprintf(text, sizeof text, "\\u%04x", unit & 0xFFFFU);
    out += text;
}

// The C escape of one byte: a backslash and three octal digits, as GNU ls
// writes the bytes it will not show.
void AppendOctalEscape(std::string& out, std::uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\%03o", static_cast<unsigned>(byte));
    out += text;
}

// C1 control characters: 0x80 to 0x9F.  A terminal in an 8-bit code page
// takes the raw byte as one (0x9B starts a sequence like ESC [), a UTF-8
// terminal the code points U+0080 to U+009F.
bool IsC1(std::uint8_t byte) noexcept {
    return byte >= 0x80 && byte <= 0x9F;
}

void AppendSummaryLine(std::string& out, std::string_view name, std::size_t count) {
    out += "  ";
    out += name;
    out.append(name.size() < LabelColumnWidth ? LabelColumnWidth - name.size() : 0, ' ');
    out += "  ";
    out += std::to_string(count);
    out += '\n';
}

}  // namespace

std::size_t StrictUtf8SequenceLength(std::string_view bytes) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (bytes.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

std::string_view ShownLabel(std::string_view label) noexcept {
    return label.empty() ? std::string_view{"-"} : label;
}

std::string_view CharsetOf(std::string_view label) noexcept {
    const label::Row* row = label::Find(label);
    return row != nullptr ? row->charset : std::string_view{};
}

std::vector<std::string_view> LabelsOfCharset(std::string_view name) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    std::vector<std::string_view> labels;
    for (const label::Row& row : label::Table) {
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

void AppendJsonString(std::string& out, std::string_view bytes) {
    out += '"';
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte >= 0x80) {
            const std::size_t length = StrictUtf8SequenceLength(bytes.substr(i));
            if (length == 0) {
                AppendJsonEscape(out, 0xDC00U + byte);
                ++i;
            } else {
                out.append(bytes.substr(i, length));
                i += length;
            }
            continue;
        }
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    AppendJsonEscape(out, byte);
                } else {
                    out += static_cast<char>(byte);
                }
        }
        ++i;
    }
    out += '"';
}

std::string EscapeControls(std::string_view name) {
    std::string shown;
    shown.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<std::uint8_t>(name[i]);
        if (byte >= 0x80) {
            // A C1 control as a stray byte, or as the UTF-8 of U+0080 to
            // U+009F, is escaped byte by byte; other characters stay.
            const std::size_t length = StrictUtf8SequenceLength(name.substr(i));
            const bool c1 =
                length == 0 ? IsC1(byte) : length == 2 && byte == 0xC2 && IsC1(static_cast<std::uint8_t>(name[i + 1]));
            const std::size_t taken = length == 0 ? 1 : length;
            for (std::size_t k = i; k < i + taken; ++k) {
                if (c1) {
                    AppendOctalEscape(shown, static_cast<std::uint8_t>(name[k]));
                } else {
                    shown += name[k];
                }
            }
            i += taken;
            continue;
        }
        switch (byte) {
            case '\\':
                shown += "\\\\";
                break;
            case '\a':
                shown += "\\a";
                break;
            case '\b':
                shown += "\\b";
                break;
            case '\t':
                shown += "\\t";
                break;
            case '\n':
                shown += "\\n";
                break;
            case '\v':
                shown += "\\v";
                break;
            case '\f':
                shown += "\\f";
                break;
            case '\r':
                shown += "\\r";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    AppendOctalEscape(shown, byte);
                } else {
                    shown += static_cast<char>(byte);
                }
        }
        ++i;
    }
    return shown;
}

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
