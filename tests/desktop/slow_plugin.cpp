// A content plug-in whose every answer takes seconds, as one on a slow disk
// would: the desktop stage shows that a file manager's window keeps
// answering while the column waits for it.  Told it may put off a slow
// answer, it does so at once, as a well-behaved plug-in does; asked again,
// it sleeps, then answers "SLOW".
#include <chrono>
#include <cstdint>
#include <thread>

#include "glyphset/contplug.hpp"
#include "interface/host_buffer.hpp"

using glyphset::CopyToHostBuffer;
namespace contplug = glyphset::contplug;

namespace {

constexpr auto Delay = std::chrono::seconds(GLYPHSET_TEST_DELAY_SECONDS);

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT std::int32_t ContentGetSupportedField(std::int32_t index, char* name, char* units, std::int32_t size) {
    CopyToHostBuffer(units, "", size);
    if (index != 0) {
        return contplug::ft_nomorefields;
    }
    CopyToHostBuffer(name, "Glyphset", size);
    return contplug::ft_string;
}

EXPORT std::int32_t ContentGetValue(const char*, std::int32_t field, std::int32_t, void* value, std::int32_t size,
                                    std::int32_t flags) {
    if (field != 0) {
        return contplug::ft_nosuchfield;
    }
    if ((flags & contplug::CONTENT_DELAYIFSLOW) != 0) {
        return contplug::ft_delayed;
    }
    std::this_thread::sleep_for(Delay);
    CopyToHostBuffer(static_cast<char*>(value), "SLOW", size);
    return contplug::ft_string;
}

EXPORT void ContentGetDetectString(char*, std::int32_t) {}

EXPORT void ContentPluginUnloading() {}
