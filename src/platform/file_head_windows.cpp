// Windows: one read-only open that shares the file, one read, one close.
#include <windows.h>

#include "file_head.hpp"

namespace glyphset {

Sample ReadFileHead(const char* fileName) noexcept {
    Sample sample;
    // A null name is the empty name, which the open rejects like any other
    // name that names no file.  Every other name goes over byte for byte,
    // an ANSI text in the system code page.
    const char* name = fileName != nullptr ? fileName : "";

    // Read only and never create.  The open shares reading, writing and
    // deleting: a column that looks at a file must not lock anyone out of
    // it.  Sharing with nobody would make a program appending to a log, the
    // file manager's own delete or move, and a second panel asking about the
    // same file fail with a sharing violation for as long as we hold it.
    constexpr DWORD ShareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE file =
        ::CreateFileA(name, GENERIC_READ, ShareEverything, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Nothing was opened, so there is nothing to close: closing the
        // invalid-handle value would close the process's pseudo-handle.
        return sample;
    }

    // Only files on disk are read.  A named pipe, a console or a serial port
    // (reachable through names such as COM1) would hold a synchronous read
    // until someone writes to it, and the host with it.
    // One read, without an overlapped structure, no retry.
    DWORD got = 0;
    if (::GetFileType(file) == FILE_TYPE_DISK &&
        ::ReadFile(file, sample.bytes.data(), static_cast<DWORD>(sample.bytes.size()), &got, nullptr) != FALSE &&
        got <= sample.bytes.size()) {
        sample.size = got;
    }
    ::CloseHandle(file);
    return sample;
}

}  // namespace glyphset
