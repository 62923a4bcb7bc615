// Windows: one exclusive read-only open, one read, one close.
#include <windows.h>

#include "file_head.hpp"

namespace glyphset {

Sample ReadFileHead(const char* fileName) noexcept {
    Sample sample;
    // A null name is the empty name, which the open rejects like any other
    // name that names no file.  Every other name goes over byte for byte,
    // an ANSI text in the system code page.
    const char* name = fileName != nullptr ? fileName : "";

    // Read only, never create, and share with nobody while it is open: the
    // open fails with a sharing violation while any other handle to the file
    // is open, and while it is open nobody else gets the file.
    const HANDLE file =
        ::CreateFileA(name, GENERIC_READ, 0 /* share nobody */, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
