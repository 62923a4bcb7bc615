// A content plug-in whose every answer takes seconds, as one on a slow disk
// would: the desktop stage shows that a file manager's window keeps
// answering while the column waits for it.  Told it may put off a slow
// answer, it does so at once, as a well-behaved plug-in does; asked again,
// it sleeps, then answers "SLOW".
#include <chrono>
#include <cstdint>
#include <thread>

#include "interface/host_buffer.hpp"

using glyphset::CopyToHostBuffer;

namespace {

constexpr std::int32_t ft_nomorefields = 0;
constexpr std::int32_t ft_delayed = 0;
constexpr std::int32_t ft_string = 8;
constexpr std::int32_t ft_nosuchfield = -1;
constexpr std::int32_t CONTENT_DELAYIFSLOW = 1;
constexpr auto Delay = std::chrono::seconds(GLYPHSET_TEST_DELAY_SECONDS);

}  // namespace

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT std::int32_t ContentGetSupportedField(std::int32_t index, char* name, char* units, std::int32_t size) {
    CopyToHostBuffer(units, "", size);
    if (index != 0) {
        return ft_nomorefields;
    }
    CopyToHostBuffer(name, "Glyphset", size);
    return ft_string;
}

EXPORT std::int32_t ContentGetValue(const char*, std::int32_t field, std::int32_t, void* value, std::int32_t size,
                                    std::int32_t flags) {
    if (field != 0) {
        return ft_nosuchfield;
    }
    if ((flags & CONTENT_DELAYIFSLOW) != 0) {
        return ft_delayed;
    }
    std::this_thread::sleep_for(Delay);
    CopyToHostBuffer(static_cast<char*>(value), "SLOW", size);
    return ft_string;
}

EXPORT void ContentGetDetectString(char*, std::int32_t) {}

EXPORT void ContentPluginUnloading() {}
