// UTF-8 as the tool reads names and lists and writes what it decodes.  The
// policy here is the strict one; the module's own check, which the label and
// the conversion use, is structural only (classify.hpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace glyphset::tool {

// Length of the well-formed UTF-8 sequence at the start of `bytes`, or 0
// (also for an ASCII byte).  Strict, unlike the module's structural check:
// overlong forms, surrogates and code points past U+10FFFF are not
// well-formed here, as for the strict decoders (Python's among them) that
// read the tool's output back.
[[nodiscard]] std::size_t StrictUtf8SequenceLength(std::string_view bytes) noexcept;

// True when `bytes` is well-formed UTF-8 throughout, by the strict rule above.
[[nodiscard]] bool IsStrictUtf8(std::string_view bytes) noexcept;

// One code point (U+0000 to U+10FFFF) appended as UTF-8.  Inline: the
// conversion calls it for every 8-bit byte of a file.
inline void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace glyphset::tool
