#include <algorithm>
#include <array>
#include <cstddef>

#include "classify.hpp"

namespace glyphset {
namespace {

// The capital and small letters A, I, O and T of each code page.  The three
// sets are disjoint, so every byte feeds at most one counter.
constexpr std::array<std::uint8_t, 8> Win1251Markers{0xC0, 0xC8, 0xCE, 0xD2, 0xE0, 0xE8, 0xEE, 0xF2};
constexpr std::array<std::uint8_t, 8> Koi8rMarkers{0xC1, 0xC9, 0xCF, 0xD4, 0xE1, 0xE9, 0xEF, 0xF4};
constexpr std::array<std::uint8_t, 8> Cp866Markers{0x80, 0x88, 0x8E, 0x92, 0xA0, 0xA8, 0xAE, 0xE2};

// The three counters travel packed in one 64-bit sum, a 21-bit field each,
// so that counting is one table lookup and one addition per byte with no
// branch.  A field cannot overflow within one chunk of CountsPerChunk bytes.
constexpr unsigned FieldBits = 21;
constexpr std::uint64_t FieldMask = (std::uint64_t{1} << FieldBits) - 1;
constexpr std::size_t CountsPerChunk = FieldMask;
constexpr unsigned Win1251Shift = 0;
constexpr unsigned Koi8rShift = FieldBits;
constexpr unsigned Cp866Shift = 2 * FieldBits;

constexpr std::array<std::uint64_t, 256> BuildIncrementTable() noexcept {
    std::array<std::uint64_t, 256> table{};
    for (const std::uint8_t byte : Win1251Markers) {
        table[byte] = std::uint64_t{1} << Win1251Shift;
    }
    for (const std::uint8_t byte : Koi8rMarkers) {
        table[byte] = std::uint64_t{1} << Koi8rShift;
    }
    for (const std::uint8_t byte : Cp866Markers) {
        table[byte] = std::uint64_t{1} << Cp866Shift;
    }
    return table;
}

constexpr std::array<std::uint64_t, 256> IncrementOf = BuildIncrementTable();

constexpr std::uint32_t Field(std::uint64_t packed, unsigned shift) noexcept {
    return static_cast<std::uint32_t>((packed >> shift) & FieldMask);
}

}  // namespace

CyrillicVote VoteCyrillicEncoding(SampleView sample) noexcept {
    std::uint32_t win1251Count = 0;
    std::uint32_t koi8rCount = 0;
    std::uint32_t cp866Count = 0;
    while (!sample.empty()) {
        const SampleView chunk = sample.first(std::min(sample.size(), CountsPerChunk));
        std::uint64_t packed = 0;
        for (const std::uint8_t byte : chunk) {
            packed += IncrementOf[byte];
        }
        win1251Count += Field(packed, Win1251Shift);
        koi8rCount += Field(packed, Koi8rShift);
        cp866Count += Field(packed, Cp866Shift);
        sample = sample.subspan(chunk.size());
    }
    // Ties favour Win1251 over both others, and Cp866 over Koi8r.
    if (cp866Count > win1251Count) {
        return cp866Count >= koi8rCount ? CyrillicVote::Cp866 : CyrillicVote::Koi8r;
    }
    return win1251Count >= koi8rCount ? CyrillicVote::Win1251 : CyrillicVote::Koi8r;
}

}  // namespace glyphset
