#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>
#include <string>

#include "output/console_system.hpp"
#include "text/text_windows.hpp"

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

// What cmd and its tools read from a file or a pipe: the console's output
// code page; the ANSI one for a program started without a console.
UINT OutputCodePage() noexcept {
    const UINT console = ::GetConsoleOutputCP();
    return console != 0 ? console : ::GetACP();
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
        return bytes == TextBytes::Utf8 ? WriteBytes(stream, text)
                                        : WriteBytes(stream, CodePageShown(text, OutputCodePage()));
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

void HoldWindowIfAlone() noexcept {
    // cmd, PowerShell or another program shares a console it was started
    // from; a double click gives the program a window of its own.  A
    // program started with its window hidden, or with its output taken
    // elsewhere, has no one to wait for.
    std::array<DWORD, 2> processes{};
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    ::GetStartupInfoW(&startup);
    const bool hidden = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 && startup.wShowWindow == SW_HIDE;
    if (hidden || !IsTerminal(stdout) || ::GetConsoleWindow() == nullptr ||
        ::GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size())) != 1) {
        return;
    }
    HANDLE input = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (input == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD mode = 0;
    if (::GetConsoleMode(input, &mode) == FALSE) {
        ::CloseHandle(input);  // a console's input that is not one: nothing to wait on
        return;
    }
    static_cast<void>(std::fflush(stdout));
    static_cast<void>(WriteText(stderr, "\nglyphset ran in a window of its own: press a key to close it.\n",
                                TextBytes::ConsoleCodePage));
    ::FlushConsoleInputBuffer(input);
    INPUT_RECORD record{};
    DWORD read = 0;
    while (::ReadConsoleInputW(input, &record, 1, &read) != FALSE && read == 1) {
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != FALSE) {
            break;
        }
    }
    ::CloseHandle(input);
}

bool NamesHoldControls() noexcept {
    return false;  // Windows names hold no control characters
}

void UseBinaryMode(std::FILE* stream) noexcept {
    ::_setmode(::_fileno(stream), _O_BINARY);
}

}  // namespace glyphset::tool
