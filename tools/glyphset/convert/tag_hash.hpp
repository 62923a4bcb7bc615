// The hash and the written form of the tags in the names the tool gives
// files: a backup's (convert.cpp) and its own temporary ones'
// (convert_protocol.cpp).  A name written by one run is read back by a
// later one, so both sides use these alone.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace glyphset::tool {

// FNV-1a over the eight bytes of each value, low byte first: the same
// inputs give the same tag on every system and in every build.
inline constexpr std::uint64_t FnvOffset = 0xcbf29ce484222325ULL;
[[nodiscard]] constexpr std::uint64_t FnvMix(std::uint64_t hash, std::uint64_t value) noexcept {
    constexpr std::uint64_t FnvPrime = 0x100000001b3ULL;
    for (int shift = 0; shift < 64; shift += 8) {
        hash = (hash ^ ((value >> shift) & 0xFFU)) * FnvPrime;
    }
    return hash;
}

// A tag as a name holds it: 16 lower-case hex digits.
inline constexpr std::size_t TagDigits = 16;

[[nodiscard]] inline std::string TagHex(std::uint64_t value) {
    std::array<char, TagDigits + 1> digits{};
    std::snprintf(digits.data(), digits.size(), "%016llx", static_cast<unsigned long long>(value));
    return {digits.data(), TagDigits};
}

// True, with the value, when `digits` is a tag's form exactly (nothing
// else a user's name could hold: no upper case, no sign, no other length).
[[nodiscard]] inline bool ParseTagHex(std::string_view digits, std::uint64_t& value) noexcept {
    if (digits.size() != TagDigits || !std::all_of(digits.begin(), digits.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        })) {
        return false;
    }
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    return ec == std::errc{} && end == digits.data() + digits.size();
}

}  // namespace glyphset::tool
