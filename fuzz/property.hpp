// What every fuzz target does when a property breaks: names it and the
// input that broke it, byte by byte, and aborts, so that libFuzzer keeps
// the input as a crash to replay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

namespace glyphset::fuzz {

// `input` says what the bytes are ("sample", "file") and anything else a
// replay needs to know.
[[noreturn]] inline void PropertyBroken(const char* property, std::string_view input,
                                        std::span<const std::uint8_t> bytes) {
    std::fprintf(stderr, "property broken: %s\n%.*s (%zu bytes):", property, static_cast<int>(input.size()),
                 input.data(), bytes.size());
    for (const std::uint8_t byte : bytes) {
        std::fprintf(stderr, " %02X", byte);
    }
    std::fprintf(stderr, "\n");
    std::abort();
}

}  // namespace glyphset::fuzz
