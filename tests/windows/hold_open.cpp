// Holds a file open as another Windows program would, until its standard
// input ends:
//
//   hold_open.exe [--share-nothing] FILE
//
// Opened for reading and writing, sharing reads only (as most editors and
// Office hold a document): no one else may write, rename or delete it.
// With --share-nothing no one else may even read it, as some programs
// hold their files.
// Prints "held" once the file is open, or the error and exits 1.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstdio>

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    const bool shareNothing = argv != nullptr && argc == 3 && ::lstrcmpW(argv[1], L"--share-nothing") == 0;
    if (argv == nullptr || argc != (shareNothing ? 3 : 2)) {
        std::fputs("usage: hold_open.exe [--share-nothing] FILE\n", stderr);
        return 2;
    }
    HANDLE file = ::CreateFileW(argv[argc - 1], GENERIC_READ | GENERIC_WRITE, shareNothing ? 0 : FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open: error %lu\n", ::GetLastError());
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    ::CloseHandle(file);
    return 0;
}
