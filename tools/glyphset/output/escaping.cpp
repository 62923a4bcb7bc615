#include "output/escaping.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "text/utf8.hpp"

namespace glyphset::tool {
namespace {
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

}  // namespace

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

}  // namespace glyphset::tool
