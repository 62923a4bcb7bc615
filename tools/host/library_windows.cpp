#include <windows.h>

#include <string>

#include "library.hpp"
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

}  // namespace glyphset::host
