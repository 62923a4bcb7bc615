// The module's whole export surface: exactly these four functions.
#pragma once

#include <cstdint>

#include "glyphset/contplug.hpp"

#if defined(_WIN32)
// Exports come from the module-definition file, which fixes names and
// ordinals; marking functions here as well would export decorated twins.
#define GLYPHSET_EXPORT
#else
#define GLYPHSET_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
GLYPHSET_EXPORT std::int32_t GLYPHSET_CALL ContentGetValue(const char* FileName, std::int32_t FieldIndex,
                                                           std::int32_t UnitIndex, void* FieldValue,
                                                           std::int32_t maxlen, std::int32_t flags) noexcept;
GLYPHSET_EXPORT std::int32_t GLYPHSET_CALL ContentGetSupportedField(std::int32_t FieldIndex, char* FieldName,
                                                                    char* Units, std::int32_t maxlen) noexcept;
GLYPHSET_EXPORT void GLYPHSET_CALL ContentGetDetectString(char* DetectString, std::int32_t maxlen) noexcept;
GLYPHSET_EXPORT void GLYPHSET_CALL ContentPluginUnloading() noexcept;
}
