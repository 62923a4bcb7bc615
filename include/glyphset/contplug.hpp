// Our own declarations of the file manager's content-plugin interface:
// the result codes, the request flag, the calling convention and the
// entry points' signatures.  Shared by the module and by our hosts.
#pragma once

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
// 32-bit hosts call every entry point with the callee-cleans convention.
#define GLYPHSET_CALL __stdcall
#else
#define GLYPHSET_CALL
#endif

namespace glyphset::contplug {

inline constexpr std::int32_t ft_nomorefields = 0;
inline constexpr std::int32_t ft_delayed = 0;
inline constexpr std::int32_t ft_numeric_32 = 1;
inline constexpr std::int32_t ft_string = 8;
inline constexpr std::int32_t ft_nosuchfield = -1;

inline constexpr std::int32_t CONTENT_DELAYIFSLOW = 1;

// The entry points as a host sees them.
using ContentGetValueFn = std::int32_t(GLYPHSET_CALL*)(const char* FileName, std::int32_t FieldIndex,
                                                       std::int32_t UnitIndex, void* FieldValue, std::int32_t maxlen,
                                                       std::int32_t flags);
using ContentGetSupportedFieldFn = std::int32_t(GLYPHSET_CALL*)(std::int32_t FieldIndex, char* FieldName, char* Units,
                                                                std::int32_t maxlen);
using ContentGetDetectStringFn = void(GLYPHSET_CALL*)(char* DetectString, std::int32_t maxlen);
using ContentPluginUnloadingFn = void(GLYPHSET_CALL*)();

}  // namespace glyphset::contplug
