#include <dlfcn.h>

#include <string>

#include "library.hpp"

namespace glyphset::host {

void* OpenLibrary(const std::string& path, std::string& error) {
    // A bare name would send dlopen searching the library path; a file
    // manager loads the file it was pointed at.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        error = "cannot load module " + path + ": " + (why != nullptr ? why : "unknown error");
    }
    return handle;
}

void* FindSymbol(void* handle, const char* name) {
    return ::dlsym(handle, name);
}

void CloseLibrary(void* handle) {
    ::dlclose(handle);
}

}  // namespace glyphset::host
