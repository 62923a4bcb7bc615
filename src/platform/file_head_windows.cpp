// Windows: a look at the attributes by name, then one read-only open that
// shares the file and never recalls it, one read, one close.
#include <windows.h>

#include "file_head.hpp"

namespace glyphset {
namespace {

// Files whose data is not on this machine: a cloud-synced file that lives
// only online (OneDrive's Files On-Demand and its kin), an offline file of
// an older storage service or a tape.  Reading such a file, and for some
// merely opening it, downloads it; a column shown over a synced folder
// would fetch every file in it.  The newer bits are missing from mingw's
// headers, so their values are spelled out here.
constexpr DWORD RecallOnOpen = 0x00040000;        // FILE_ATTRIBUTE_RECALL_ON_OPEN
constexpr DWORD RecallOnDataAccess = 0x00400000;  // FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS
constexpr DWORD NotHere = FILE_ATTRIBUTE_OFFLINE | RecallOnOpen | RecallOnDataAccess;

// A name that names no file, a folder, or a file whose data is elsewhere:
// none is worth an open.  Links, sparse files and synced files whose data
// is here (pinned or not) are read like any other.
bool WorthOpening(const char* name) noexcept {
    const DWORD attributes = ::GetFileAttributesA(name);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | NotHere)) == 0;
}

}  // namespace

Sample ReadFileHead(const char* fileName) noexcept {
    Sample sample;
    // A null name is the empty name, which names no file.  Every other name
    // goes over byte for byte, an ANSI text in the system code page.
    const char* name = fileName != nullptr ? fileName : "";
    if (!WorthOpening(name)) {
        return sample;
    }

    // Read only and never create.  The open shares reading, writing and
    // deleting: a column that looks at a file must not lock anyone out of
    // it.  Sharing with nobody would make a program appending to a log, the
    // file manager's own delete or move, and a second panel asking about the
    // same file fail with a sharing violation for as long as we hold it.
    // No recall: a file that went online-only since the look stays where it
    // is (the open fails or reads nothing, and the label is empty).
    constexpr DWORD ShareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    auto* const file = ::CreateFileA(name, GENERIC_READ, ShareEverything, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_NO_RECALL, nullptr);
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
