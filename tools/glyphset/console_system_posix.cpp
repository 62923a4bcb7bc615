/*
 * Writes text to the stream byte for byte, ignoring the requested byte form, and reports escape
 * sequences as usable.
 */
#include <cerrno>

#include "console_system.hpp"

namespace glyphset::tool {

bool WriteText(std::FILE* stream, std::string_view text, TextBytes /*bytes*/) {
    return text.empty() || std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

bool UseEscapeSequences(std::FILE* /*stream*/) noexcept {
    return true;
}

void HoldWindowIfAlone() noexcept {}

}  // namespace glyphset::tool
