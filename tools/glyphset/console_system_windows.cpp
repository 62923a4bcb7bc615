#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string>

#include "console_system.hpp"
#include "names.hpp"
#include "text_windows.hpp"

namespace glyphset::tool {
namespace {

// The console `stream` writes to, with its mode, or null for a file, a
// pipe or NUL (_isatty is true for NUL too; a console is what answers
// GetConsoleMode).
HANDLE ConsoleOf(std::FILE* stream, DWORD& mode) noexcept {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the C library hands the handle over as an integer
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != FALSE ? handle : nullptr;
}

bool WriteBytes(std::FILE* stream, std::string_view bytes) {
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

}  // namespace

bool IsTerminal(std::FILE* stream) noexcept {
    DWORD mode = 0;
    return ConsoleOf(stream, mode) != nullptr;
}

bool WriteText(std::FILE* stream, std::string_view text, TextBytes bytes) {
    DWORD mode = 0;
    HANDLE console = ConsoleOf(stream, mode);
    if (console == nullptr) {
        return bytes == TextBytes::Utf8 ? WriteBytes(stream, text) : WriteBytes(stream, AnsiShown(text));
    }
    // What stdio holds goes first, so that the order stays.
    if (std::fflush(stream) != 0) {
        return false;
    }
    const std::wstring wide = Widen(text);
    for (std::size_t at = 0; at < wide.size();) {
        // Old consoles refuse very long writes: a few thousand characters each.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
        DWORD written = 0;
        if (::WriteConsoleW(console, wide.data() + at, chunk, &written, nullptr) == FALSE || written == 0) {
            errno = EIO;
            return false;
        }
        at += written;
    }
    return true;
}

bool UseEscapeSequences(std::FILE* stream) noexcept {
    DWORD mode = 0;
    HANDLE console = ConsoleOf(stream, mode);
    if (console == nullptr) {
        return false;
    }
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
        ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) == FALSE) {
        return false;  // Windows before 10 refuses the mode
    }
    // Some consoles take the mode and still print the sequences (Wine's
    // does): a sequence that moves nothing where it is understood tells
    // them apart, and what it printed is taken back.
    CONSOLE_SCREEN_BUFFER_INFO before{};
    CONSOLE_SCREEN_BUFFER_INFO after{};
    static constexpr wchar_t Probe[] = L"\x1b[0m";
    DWORD written = 0;
    if (std::fflush(stream) != 0 || ::GetConsoleScreenBufferInfo(console, &before) == FALSE ||
        ::WriteConsoleW(console, Probe, static_cast<DWORD>(std::size(Probe) - 1), &written, nullptr) == FALSE ||
        ::GetConsoleScreenBufferInfo(console, &after) == FALSE) {
        return false;
    }
    if (after.dwCursorPosition.X == before.dwCursorPosition.X &&
        after.dwCursorPosition.Y == before.dwCursorPosition.Y) {
        return true;
    }
    DWORD blanked = 0;
    const auto printed = static_cast<DWORD>(std::size(Probe) - 1);
    ::FillConsoleOutputCharacterW(console, L' ', printed, before.dwCursorPosition, &blanked);
    ::SetConsoleCursorPosition(console, before.dwCursorPosition);
    ::SetConsoleMode(console, mode);
    return false;
}

}  // namespace glyphset::tool
