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

enum class MarkerOf : std::uint8_t { None, Win1251, Koi8r, Cp866 };

// Which code page's marker each byte value is, looked up once per byte.
constexpr std::array<MarkerOf, 256> MarkerTable = [] {
    std::array<MarkerOf, 256> table{};
    for (const std::uint8_t byte : Win1251Markers) {
        table[byte] = MarkerOf::Win1251;
    }
    for (const std::uint8_t byte : Koi8rMarkers) {
        table[byte] = MarkerOf::Koi8r;
    }
    for (const std::uint8_t byte : Cp866Markers) {
        table[byte] = MarkerOf::Cp866;
    }
    return table;
}();

}  // namespace

CyrillicVote VoteCyrillicEncoding(SampleView sample) noexcept {
    std::uint32_t win1251Count = 0;
    std::uint32_t koi8rCount = 0;
    std::uint32_t cp866Count = 0;
    for (const std::uint8_t byte : sample) {
        switch (MarkerTable[byte]) {
            case MarkerOf::Win1251:
                ++win1251Count;
                break;
            case MarkerOf::Koi8r:
                ++koi8rCount;
                break;
            case MarkerOf::Cp866:
                ++cp866Count;
                break;
            case MarkerOf::None:
                break;
        }
    }
    // Ties favour Win1251 over both others, and Cp866 over Koi8r.
    if (cp866Count > win1251Count) {
        return cp866Count >= koi8rCount ? CyrillicVote::Cp866 : CyrillicVote::Koi8r;
    }
    return win1251Count >= koi8rCount ? CyrillicVote::Win1251 : CyrillicVote::Koi8r;
}

}  // namespace glyphset
