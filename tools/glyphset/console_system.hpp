// Standard output and error as each system wants them written.  On Linux
// text is bytes.  On Windows a console is written its own characters
// (UTF-16), whatever its code page; a file or a pipe keeps the bytes it has
// always had: the ANSI code page, or UTF-8 where the form is UTF-8.
#pragma once

#include <cstdio>
#include <string_view>

namespace glyphset::tool {

enum class TextBytes {
    Ansi,  // Windows, redirected: the ANSI code page (a character it lacks as <U+XXXX>)
    Utf8,  // redirected: the UTF-8 text as it is (--json)
};

// Writes `text` (names as the tool keeps them, messages) to `stream`.
// Returns false, with errno set, when it cannot.
bool WriteText(std::FILE* stream, std::string_view text, TextBytes bytes);

// Lets `\r\033[K` clear a line on `stream`, a console: true when it does
// (Windows: the console's escape-sequence mode could be turned on).
bool UseEscapeSequences(std::FILE* stream) noexcept;

}  // namespace glyphset::tool
