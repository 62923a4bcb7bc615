#include <windows.h>

#include <string>

#include "library.hpp"

namespace glyphset::host {
namespace {

// Hosts keep names in UTF-8; Windows loads them by their UTF-16 name, so a
// folder named in any script works.
std::wstring Widen(const std::string& utf8) {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

}  // namespace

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

}  // namespace glyphset::host
