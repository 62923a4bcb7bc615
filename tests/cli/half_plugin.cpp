// A shared library that offers only some of a content plug-in's entry
// points: the command-line host must refuse it and name what is missing.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::int32_t ContentGetValue(const char*, std::int32_t, std::int32_t,
                                                                               void*, std::int32_t, std::int32_t) {
    return 0;
}

extern "C" __attribute__((visibility("default"))) void ContentGetDetectString(char*, std::int32_t) {}
