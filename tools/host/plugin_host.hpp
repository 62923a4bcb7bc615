// Loads a content plug-in module the way a file manager does: by file name,
// resolving the four entry points by name.  Shared by the command-line host
// and the tests that talk to a built module.
#pragma once

#include <cstdint>
#include <string>

#if defined(_WIN32) && !defined(_WIN64)
#define GLYPHSET_HOST_CALL __stdcall
#else
#define GLYPHSET_HOST_CALL
#endif

namespace glyphset::host {

inline constexpr std::int32_t ft_nomorefields = 0;
inline constexpr std::int32_t ft_delayed = 0;
inline constexpr std::int32_t ft_numeric_32 = 1;
inline constexpr std::int32_t ft_string = 8;
inline constexpr std::int32_t ft_nosuchfield = -1;
inline constexpr std::int32_t CONTENT_DELAYIFSLOW = 1;

using ContentGetValueFn = std::int32_t(GLYPHSET_HOST_CALL*)(const char*, std::int32_t, std::int32_t, void*,
                                                            std::int32_t, std::int32_t);
using ContentGetSupportedFieldFn = std::int32_t(GLYPHSET_HOST_CALL*)(std::int32_t, char*, char*, std::int32_t);
using ContentGetDetectStringFn = void(GLYPHSET_HOST_CALL*)(char*, std::int32_t);
using ContentPluginUnloadingFn = void(GLYPHSET_HOST_CALL*)();

class PluginModule {
public:
    PluginModule() = default;
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;
    ~PluginModule();

    // Loads the module and resolves all four entry points.  On failure
    // returns false and leaves a message naming the file or the missing
    // entry point in Error().
    bool Load(const std::string& path);
    // Unloads the module (after telling it so); safe to call twice.
    void Unload() noexcept;

    [[nodiscard]] const std::string& Error() const noexcept { return error_; }

    ContentGetValueFn GetValue = nullptr;
    ContentGetSupportedFieldFn GetSupportedField = nullptr;
    ContentGetDetectStringFn GetDetectString = nullptr;
    ContentPluginUnloadingFn PluginUnloading = nullptr;

private:
    void Forget() noexcept;

    void* handle_ = nullptr;
    std::string error_;
};

// The module that sits in the same folder as the running program.
[[nodiscard]] std::string DefaultModulePath();

// The file name of the module built for this platform.
[[nodiscard]] const char* ModuleFileName() noexcept;

}  // namespace glyphset::host
