// Loads a content plug-in module the way a file manager does: by file name,
// resolving the four entry points by name.  Shared by the command-line host
// and the tests that talk to a built module.
#pragma once

#include <cstdint>
#include <string>

#include "glyphset/contplug.hpp"

namespace glyphset::host {

class PluginModule {
public:
    PluginModule() = default;
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;
    ~PluginModule();

    // Loads the module and resolves all four entry points.  The path is
    // UTF-8 on Windows (the tool keeps names so), bytes elsewhere.  A file
    // that is no module for this system, or whose headers point past its
    // end, is refused before the system's loader sees it.  On failure
    // returns false and leaves a message naming the file and why, or the
    // missing entry point, in Error().
    bool Load(const std::string& path);
    // Unloads the module (after telling it so); safe to call twice.
    void Unload() noexcept;

    [[nodiscard]] const std::string& Error() const noexcept { return error_; }

    contplug::ContentGetValueFn GetValue = nullptr;
    contplug::ContentGetSupportedFieldFn GetSupportedField = nullptr;
    contplug::ContentGetDetectStringFn GetDetectString = nullptr;
    contplug::ContentPluginUnloadingFn PluginUnloading = nullptr;

private:
    void Forget() noexcept;

    void* handle_ = nullptr;
    std::string error_;
};

// The file name of the module built for this platform.
[[nodiscard]] const char* ModuleFileName() noexcept;

}  // namespace glyphset::host
