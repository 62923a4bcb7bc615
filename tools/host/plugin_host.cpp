#include "plugin_host.hpp"

#include "module_file.hpp"
#include "program_file.hpp"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace glyphset::host {
namespace {

#if defined(_WIN32)
// Hosts keep names in UTF-8; Windows loads them by their UTF-16 name, so a
// folder named in any script works.
std::wstring Widen(const std::string& utf8) {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}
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
#else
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
#endif

template <typename Fn>
bool Resolve(void* handle, const char* name, Fn& slot, const std::string& path, std::string& error) {
    void* symbol = FindSymbol(handle, name);
    if (symbol == nullptr) {
        error = "module " + path + " is not a content plug-in: entry point " + name + " is missing";
        return false;
    }
    slot = reinterpret_cast<Fn>(symbol);
    return true;
}

}  // namespace

PluginModule::~PluginModule() {
    Unload();
}

bool PluginModule::Load(const std::string& path) {
    Unload();
    error_.clear();
    if (const std::string problem = ModuleFileProblem(path); !problem.empty()) {
        error_ = "module " + path + " " + problem;
        return false;
    }
    handle_ = OpenLibrary(path, error_);
    if (handle_ == nullptr) {
        return false;
    }
    if (!Resolve(handle_, "ContentGetValue", GetValue, path, error_) ||
        !Resolve(handle_, "ContentGetSupportedField", GetSupportedField, path, error_) ||
        !Resolve(handle_, "ContentGetDetectString", GetDetectString, path, error_) ||
        !Resolve(handle_, "ContentPluginUnloading", PluginUnloading, path, error_)) {
        CloseLibrary(handle_);
        Forget();
        return false;
    }
    return true;
}

void PluginModule::Unload() noexcept {
    if (handle_ == nullptr) {
        return;
    }
    PluginUnloading();
    CloseLibrary(handle_);
    Forget();
}

void PluginModule::Forget() noexcept {
    handle_ = nullptr;
    GetValue = nullptr;
    GetSupportedField = nullptr;
    GetDetectString = nullptr;
    PluginUnloading = nullptr;
}

// The build names the module's file (GLYPHSET_MODULE_FILE in CMakeLists.txt).
const char* ModuleFileName() noexcept {
    return GLYPHSET_MODULE_FILE;
}

std::string DefaultModulePath() {
    const std::string self = ProgramFile(nullptr);
    return self.empty() ? ModuleFileName() : BesideFile(self, ModuleFileName());
}

}  // namespace glyphset::host
