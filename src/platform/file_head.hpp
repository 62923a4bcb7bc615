// The one thing the plug-in asks of the operating system: the first bytes
// of a named file.  One implementation per operating system lives beside
// this header; the rest of the library sees only this.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "classify/classify.hpp"

namespace glyphset {

// The head of a file, held by value so that a request needs no heap.
struct Sample {
    std::array<std::uint8_t, SampleSize> bytes{};
    std::size_t size = 0;

    [[nodiscard]] SampleView View() const noexcept { return {bytes.data(), size}; }
};

// Opens the file read-only (never creating it), reads once up to
// SampleSize bytes and closes it again.  Whatever goes wrong yields an
// empty sample; nothing is reported.  A null name is the empty name.  What
// reading would harm is not opened at all and yields the empty sample too:
// anything but a regular file, a file that says it holds nothing, a file
// whose data is not on this machine.
[[nodiscard]] Sample ReadFileHead(const char* fileName) noexcept;

}  // namespace glyphset
