#include <windows.h>

#include <cstdint>
#include <string>

#include "library.hpp"
#include "opened_file.hpp"
#include "text_windows.hpp"

namespace glyphset::host {

// Hosts keep names in UTF-8; Windows loads a module by its UTF-16 name, so
// a folder named in any script works.
void* OpenLibrary(const std::string& path, std::string& error) {
    HMODULE module = ::LoadLibraryW(Widen(path).c_str());
    if (module == nullptr) {
        error = "cannot load module " + path + " (Windows error " + std::to_string(::GetLastError()) + ")";
    }
    return reinterpret_cast<void*>(module);
}

void* FindSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle), name));
}

void CloseLibrary(void* handle) {
    ::FreeLibrary(static_cast<HMODULE>(handle));
}

OpenedFile::OpenedFile(const std::string& path) noexcept {
    // Opened once, by its UTF-16 name as the loader will open it; backup
    // semantics let a folder be opened, to be told apart.  Reading a pipe
    // could wait, so what the handle holds is asked before any read.
    constexpr DWORD Share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file = ::CreateFileW(Widen(path).c_str(), GENERIC_READ, Share, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    const DWORD type = ::GetFileType(file);
    BY_HANDLE_FILE_INFORMATION info{};
    if (type == FILE_TYPE_PIPE) {
        kind_ = FileKind::Fifo;
    } else if (type == FILE_TYPE_CHAR) {
        kind_ = FileKind::Device;
    } else if (type != FILE_TYPE_DISK || ::GetFileInformationByHandle(file, &info) == 0) {
        kind_ = FileKind::Other;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        kind_ = FileKind::Folder;
    } else {
        kind_ = FileKind::Regular;
    }
    if (kind_ != FileKind::Regular) {
        ::CloseHandle(file);
        return;
    }
    handle_ = file;
    size_ = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
}

OpenedFile::~OpenedFile() {
    if (handle_ != nullptr) {
        ::CloseHandle(handle_);
    }
}

bool OpenedFile::ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t length) const noexcept {
    if (handle_ == nullptr) {
        return false;
    }
    std::size_t done = 0;
    while (done < length) {
        OVERLAPPED at{};
        const std::uint64_t from = offset + done;
        if (from < offset) {
            return false;
        }
        at.Offset = static_cast<DWORD>(from);
        at.OffsetHigh = static_cast<DWORD>(from >> 32);
        const std::size_t left = length - done;
        const auto ask = static_cast<DWORD>(left < 0x40000000U ? left : 0x40000000U);
        DWORD got = 0;
        if (::ReadFile(handle_, into + done, ask, &got, &at) == 0 || got == 0) {
            return false;
        }
        done += got;
    }
    return true;
}

}  // namespace glyphset::host
