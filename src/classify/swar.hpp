// Eight bytes at a time in a plain 64-bit word: lets the scans skip the
// long runs of ordinary text quickly, without platform intrinsics.
#pragma once

#include <cstdint>
#include <cstring>

namespace glyphset::swar {

inline constexpr std::size_t WordSize = sizeof(std::uint64_t);
inline constexpr std::uint64_t EveryByte = 0x0101010101010101ULL;
inline constexpr std::uint64_t HighBits = 0x8080808080808080ULL;

// The caller guarantees eight readable bytes at `bytes`.
[[nodiscard]] inline std::uint64_t LoadWord(const std::uint8_t* bytes) noexcept {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, WordSize);
    return word;
}

[[nodiscard]] constexpr bool IsAscii(std::uint64_t word) noexcept {
    return (word & HighBits) == 0;
}

// True when some byte of the word is below `limit` (limit at most 0x80).
[[nodiscard]] constexpr bool HasByteBelow(std::uint64_t word, std::uint8_t limit) noexcept {
    return ((word - EveryByte * limit) & ~word & HighBits) != 0;
}

}  // namespace glyphset::swar
