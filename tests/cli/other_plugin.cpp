// A complete content plug-in that is not Glyphset.  Built twice: with
// GLYPHSET_TEST_OFFERS_GLYPHSET its second field is named "Glyphset" and
// answers labels that Glyphset never gives (a host must ask that field, by
// its enumerated index); without it, no field of that name exists at all.
#include <cstdint>
#include <cstring>

#include "glyphset/contplug.hpp"
#include "interface/host_buffer.hpp"

using glyphset::CopyToHostBuffer;
namespace contplug = glyphset::contplug;

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT std::int32_t ContentGetSupportedField(std::int32_t index, char* name, char* units, std::int32_t size) {
    CopyToHostBuffer(units, "", size);
    if (index == 0) {
        CopyToHostBuffer(name, "Words", size);
        return contplug::ft_numeric_32;
    }
#if defined(GLYPHSET_TEST_OFFERS_GLYPHSET)
    if (index == 1) {
        CopyToHostBuffer(name, "Glyphset", size);
        return contplug::ft_string;
    }
#endif
    return contplug::ft_nomorefields;
}

// Field 1 answers "ODD" for a name ending in ".odd", a number (no label at
// all) for one ending in ".num", and "LAT" otherwise; any other field a
// text that shows it was asked.
EXPORT std::int32_t ContentGetValue(const char* file, std::int32_t field, std::int32_t, void* value, std::int32_t size,
                                    std::int32_t) {
    if (field != 1) {
        CopyToHostBuffer(static_cast<char*>(value), "WRONG-FIELD", size);
        return field == 0 ? contplug::ft_string : contplug::ft_nosuchfield;
    }
    const std::size_t length = std::strlen(file);
    if (length >= 4 && std::strcmp(file + length - 4, ".num") == 0) {
        *static_cast<std::int32_t*>(value) = 7;
        return contplug::ft_numeric_32;
    }
    const bool odd = length >= 4 && std::strcmp(file + length - 4, ".odd") == 0;
    CopyToHostBuffer(static_cast<char*>(value), odd ? "ODD" : "LAT", size);
    return contplug::ft_string;
}

EXPORT void ContentGetDetectString(char*, std::int32_t) {}

EXPORT void ContentPluginUnloading() {}
