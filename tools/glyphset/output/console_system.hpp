// Standard output and error as each system wants them written.  On Linux
// text is bytes.  On Windows a console is written its own characters
// (UTF-16), whatever its code page; a file or a pipe gets the bytes the
// programs reading it there expect (more, find, type, PowerShell): the
// console's output code page, or UTF-8 where the form is UTF-8.
#pragma once

#include <cstdio>
#include <string_view>

namespace glyphset::tool {

enum class TextBytes {
    // Windows, redirected: the console's output code page (OEM, unless chcp
    // changed it), or the ANSI one where there is no console; a character
    // it lacks as <U+XXXX>
    ConsoleCodePage,
    Utf8,  // redirected: the UTF-8 text as it is (--json, -0, -l)
};

// Writes `text` (names as the tool keeps them, messages) to `stream`.
// Returns false, with errno set, when it cannot.
bool WriteText(std::FILE* stream, std::string_view text, TextBytes bytes);

// When the program is the only one in its console window (Windows: started
// by a double click, the window closes when it ends), asks for a key first,
// so that what it printed can be read.  Elsewhere nothing.
void HoldWindowIfAlone() noexcept;

// Lets `\r\033[K` clear a line on `stream`, a console: true when it does
// (Windows: the console's escape-sequence mode could be turned on).
bool UseEscapeSequences(std::FILE* stream) noexcept;

// True where names may hold control characters, so that a terminal must
// be shown them escaped.
[[nodiscard]] bool NamesHoldControls() noexcept;

// True when `stream` is a terminal (a console).
[[nodiscard]] bool IsTerminal(std::FILE* stream) noexcept;

// Reads and writes the stream's bytes unchanged (no line-end translation).
void UseBinaryMode(std::FILE* stream) noexcept;

}  // namespace glyphset::tool
