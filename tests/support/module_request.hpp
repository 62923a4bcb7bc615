// How the host tests put a value request to the loaded module and read the
// answer back.  The portable cases and the Windows-only ones run in one test
// program and share these, so that both judge an answer the same way.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/plugin_host.hpp"

namespace glyphset::testing {

// The module the program was started for: its argument, else
// GLYPHSET_MODULE.
[[nodiscard]] const std::string& ModuleUnderTest();

// The 32-bit Wine stage cannot run many threads into Wine at once on the
// emulated machine we test on; it runs the same requests one after another.
[[nodiscard]] inline bool SequentialThreads() {
    const char* value = std::getenv("GLYPHSET_TEST_SEQUENTIAL_THREADS");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// The host buffer starts filled, so that a write the module should not make
// shows.
inline constexpr char Fill = '#';
inline constexpr std::int32_t BufferSize = 64;
using Buffer = std::array<char, BufferSize>;

[[nodiscard]] inline Buffer FilledBuffer() {
    Buffer buffer;
    buffer.fill(Fill);
    return buffer;
}

[[nodiscard]] inline bool Untouched(const Buffer& buffer) {
    for (const char c : buffer) {
        if (c != Fill) {
            return false;
        }
    }
    return true;
}

struct Answer {
    std::int32_t code;
    std::string text;  // the buffer up to its first NUL
};

[[nodiscard]] inline Answer Ask(const host::PluginModule& module, const char* name, std::int32_t maxlen = BufferSize,
                                std::int32_t flags = 0, std::int32_t field = 0, std::int32_t unit = 0) {
    Buffer buffer = FilledBuffer();
    const std::int32_t code = module.GetValue(name, field, unit, buffer.data(), maxlen, flags);
    return {code, std::string(buffer.data(), ::strnlen(buffer.data(), buffer.size()))};
}

}  // namespace glyphset::testing
