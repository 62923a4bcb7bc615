// console_screen.exe SCREEN PROGRAM [ARG]...: runs PROGRAM on this console
// (a new one where there is none) and writes to the file SCREEN, as UTF-8,
// the characters the console then shows, one line per row, trailing blanks
// dropped.  So a test reads what a user reads, whatever the console's code
// page, and not the bytes a program wrote.  Exits with PROGRAM's exit
// status.  Under Wine without a display, run it where standard input and
// output are a terminal (`script`): Wine then gives it a console.
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string Utf8Of(const std::wstring& wide) {
    const int size = static_cast<int>(wide.size());
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

void Say(HANDLE out, const std::string& text) {
    DWORD written = 0;
    ::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

bool HasConsole() {
    HANDLE screen =
        ::CreateFileW(L"CONOUT$", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE) {
        return false;
    }
    ::CloseHandle(screen);
    return true;
}

}  // namespace

int main() {
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    int count = 0;
    wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr || count < 3) {
        Say(err, "usage: console_screen.exe SCREEN PROGRAM [ARG]...\n");
        return 2;
    }
    HANDLE out = ::CreateFileW(arguments[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        Say(err, "console_screen: cannot write the screen file\n");
        return 3;
    }
    std::wstring command;
    for (int i = 2; i < count; ++i) {
        command.append(command.empty() ? L"\"" : L" \"").append(arguments[i]).append(L"\"");
    }
    if (!HasConsole() && ::AllocConsole() == FALSE) {
        Say(err, "console_screen: no console could be made (error " + std::to_string(::GetLastError()) + ")\n");
        return 3;
    }
    HANDLE screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    // Room for every line of a test's output, from a clean screen.
    ::SetConsoleScreenBufferSize(screen, COORD{160, 400});
    CONSOLE_SCREEN_BUFFER_INFO before{};
    ::GetConsoleScreenBufferInfo(screen, &before);
    DWORD cleared = 0;
    ::FillConsoleOutputCharacterW(screen, L' ', static_cast<DWORD>(before.dwSize.X * before.dwSize.Y), COORD{0, 0},
                                  &cleared);
    ::SetConsoleCursorPosition(screen, COORD{0, 0});
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process) ==
        FALSE) {
        Say(out, "console_screen: cannot start the program (error " + std::to_string(::GetLastError()) + ")\n");
        return 3;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    ::GetExitCodeProcess(process.hProcess, &status);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    ::GetConsoleScreenBufferInfo(screen, &info);
    const SHORT rows = static_cast<SHORT>(info.dwCursorPosition.Y + (info.dwCursorPosition.X > 0 ? 1 : 0));
    std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
    for (SHORT y = 0; y < rows; ++y) {
        DWORD read = 0;
        ::ReadConsoleOutputCharacterW(screen, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read);
        std::wstring line = row.substr(0, read);
        line.erase(line.find_last_not_of(L' ') + 1);
        Say(out, Utf8Of(line) + "\n");
    }
    return static_cast<int>(status);
}
