/*
 * Turns a path and its label into one output record, appended to the caller's string. The label
 * may first be swapped for a character set name from a small table; the path is then written raw,
 * with C escapes, or as a JSON string. The JSON writer leans on a UTF-8 check that measures one
 * sequence at a time, so well-formed text is copied whole and each stray byte is escaped alone.
 */
#include "records.hpp"

#include <cstdint>
#include <cstdio>

namespace glyphset::tool {
namespace {

// Kept by hand: a longer name in the table below needs a larger number here, or the paths after it
// fall out of line.
constexpr std::size_t CharsetColumnWidth = 12;  // WINDOWS-1251

struct CharsetName {
    std::string_view label;
    std::string_view charset;
};

// Two labels share UTF-8, so the name alone does not tell whether a file has a byte order mark.
constexpr std::array<CharsetName, 6> CharsetNames{{
    {label::Utf8, "UTF-8"},
    {label::Utf8Bom, "UTF-8"},
    {label::Latin, "US-ASCII"},
    {label::Windows1251, "WINDOWS-1251"},
    {label::Koi8r, "KOI8-R"},
    {label::Cp866, "CP866"},
}};

// Length of the well-formed UTF-8 sequence at the start of `bytes` (overlong
// forms, surrogates and code points past U+10FFFF are not), or 0.
std::size_t Utf8SequenceLength(std::string_view bytes) noexcept {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    // Reads the first byte before any size check, so `bytes` must not be empty; the JSON writer
    // calls only with a byte in hand.
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could start only overlong forms, so
    // none of them is a lead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Only the second byte has a range that depends on the lead. After 0xE0 it starts at 0xA0,
        // as less would fit in two bytes; after 0xED it stops at 0x9F, so ED A0 80, which would be
        // the surrogate U+D800, gives 0.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        // F4 8F BF BF is U+10FFFF, the last code point, so a second byte of 0x90 after 0xF4 is
        // refused.
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The size comes first: it keeps the reads of the later bytes inside the view.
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

void AppendHex(std::string& out, const char* format, unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, format, value);
    out += text;
}

}  // namespace

std::string_view ShownLabel(std::string_view label) noexcept {
    return label.empty() ? std::string_view{"-"} : label;
}

std::string_view CharsetOf(std::string_view label) noexcept {
    for (const CharsetName& name : CharsetNames) {
        if (name.label == label) {
            return name.charset;
        }
    }
    return {};
}

void AppendJsonString(std::string& out, std::string_view bytes) {
    out += '"';
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (byte >= 0x80) {
            const std::size_t length = Utf8SequenceLength(bytes.substr(i));
            if (length == 0) {
                AppendHex(out, "\\u%04x", 0xDC00U + byte);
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
                    AppendHex(out, "\\u%04x", byte);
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
    for (const char c : name) {
        // The range tests below need the unsigned value: where char is signed, 0xE9 is negative
        // and would count as less than 0x20.
        const auto byte = static_cast<std::uint8_t>(c);
        switch (c) {
            case '\\':
                // Doubled so that a backslash followed by n in a name differs from an escaped
                // newline.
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
                    // Always three digits, so a digit that follows is not read as part of the
                    // escape: byte 1 and then "2" give \0012.
                    AppendHex(shown, "\\%03o", byte);
                } else {
                    shown += c;
                }
        }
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
    const std::string_view charset = style.charset ? CharsetOf(label) : std::string_view{};
    const std::string_view shown = !charset.empty() ? charset : ShownLabel(label);
    const char end = style.form == Form::Null ? '\0' : '\n';
    out += shown;
    if (!style.brief) {
        if (style.form == Form::Null) {
            out += '\t';
        } else {
            const std::size_t width = style.charset ? CharsetColumnWidth : LabelColumnWidth;
            // KOI8-R has 6 characters and gets 6 spaces to fill 12; with the two that follow, the
            // path starts after 14.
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

}  // namespace glyphset::tool
