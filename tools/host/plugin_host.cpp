/*
 * Loading goes in a fixed order: drop the old module, judge the file, open it, resolve the entry
 * points. Between calls, either handle_ and all four pointers are set or all are null. Unload
 * relies on this when it calls through PluginUnloading after checking handle_ alone.
 */
#include "plugin_host.hpp"

#include "library.hpp"
#include "module_file.hpp"

namespace glyphset::host {
namespace {

// Fn is deduced from the slot, so the cast yields that slot's own function type.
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
        // Closed without calling PluginUnloading, which may be the entry point that is missing.
        // Forget clears the slots already filled and keeps the destructor from closing the handle
        // again.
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
    // Must precede CloseLibrary: the pointer leads into code that closing may unmap.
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

}  // namespace glyphset::host
