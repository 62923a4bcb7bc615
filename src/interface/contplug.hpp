// Our own declarations of the file manager's content-plugin interface:
// the result codes, the request flag and the calling convention.
#pragma once

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
// 32-bit hosts call every entry point with the callee-cleans convention.
#define GLYPHSET_CALL __stdcall
#else
#define GLYPHSET_CALL
#endif

#if defined(_WIN32)
// Exports come from the module-definition file, which fixes names and
// ordinals; marking functions here as well would export decorated twins.
#define GLYPHSET_EXPORT
#else
#define GLYPHSET_EXPORT __attribute__((visibility("default")))
#endif

namespace glyphset::contplug {

inline constexpr std::int32_t ft_nomorefields = 0;
inline constexpr std::int32_t ft_delayed = 0;
inline constexpr std::int32_t ft_numeric_32 = 1;
inline constexpr std::int32_t ft_string = 8;
inline constexpr std::int32_t ft_nosuchfield = -1;

inline constexpr std::int32_t CONTENT_DELAYIFSLOW = 1;

}  // namespace glyphset::contplug

extern "C" {
GLYPHSET_EXPORT std::int32_t GLYPHSET_CALL ContentGetValue(const char* FileName, std::int32_t FieldIndex,
                                                           std::int32_t UnitIndex, void* FieldValue,
                                                           std::int32_t maxlen, std::int32_t flags) noexcept;
GLYPHSET_EXPORT std::int32_t GLYPHSET_CALL ContentGetSupportedField(std::int32_t FieldIndex, char* FieldName,
                                                                    char* Units, std::int32_t maxlen) noexcept;
GLYPHSET_EXPORT void GLYPHSET_CALL ContentGetDetectString(char* DetectString, std::int32_t maxlen) noexcept;
GLYPHSET_EXPORT void GLYPHSET_CALL ContentPluginUnloading() noexcept;
}
