/*
 * Hands text to stdio as unchanged bytes, so the encoding choice, binary mode and window hold need
 * no work here.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "output/console_system.hpp"

namespace glyphset::tool {

bool WriteText(std::FILE* stream, std::string_view text, TextBytes /*bytes*/) {
    return text.empty() || std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

bool UseEscapeSequences(std::FILE* /*stream*/) noexcept {
    return true;
}

void HoldWindowIfAlone() noexcept {}

// POSIX file names may contain any byte but slash and NUL, the escape character included.
bool NamesHoldControls() noexcept {
    return true;
}

bool IsTerminal(std::FILE* stream) noexcept {
    return ::isatty(::fileno(stream)) == 1;
}

void UseBinaryMode(std::FILE* /*stream*/) noexcept {}

}  // namespace glyphset::tool
