#include <array>

#include "classify.hpp"

namespace glyphset {
namespace {

enum class Marker : std::uint8_t { None, Win1251, Koi8r, Cp866 };

// The capital and small letters A, I, O and T of each code page.  The three
// sets are disjoint, so one lookup per byte tells which counter it feeds.
constexpr std::array<std::uint8_t, 8> Win1251Markers{0xC0, 0xC8, 0xCE, 0xD2, 0xE0, 0xE8, 0xEE, 0xF2};
constexpr std::array<std::uint8_t, 8> Koi8rMarkers{0xC1, 0xC9, 0xCF, 0xD4, 0xE1, 0xE9, 0xEF, 0xF4};
constexpr std::array<std::uint8_t, 8> Cp866Markers{0x80, 0x88, 0x8E, 0x92, 0xA0, 0xA8, 0xAE, 0xE2};

constexpr std::array<Marker, 256> BuildMarkerTable() noexcept {
    std::array<Marker, 256> table{};
    for (const std::uint8_t byte : Win1251Markers) {
        table[byte] = Marker::Win1251;
    }
    for (const std::uint8_t byte : Koi8rMarkers) {
        table[byte] = Marker::Koi8r;
    }
    for (const std::uint8_t byte : Cp866Markers) {
        table[byte] = Marker::Cp866;
    }
    return table;
}

constexpr std::array<Marker, 256> MarkerOf = BuildMarkerTable();

}  // namespace

CyrillicVote VoteCyrillicEncoding(SampleView sample) noexcept {
    std::uint32_t win1251Count = 0;
    std::uint32_t koi8rCount = 0;
    std::uint32_t cp866Count = 0;
    for (const std::uint8_t byte : sample) {
        switch (MarkerOf[byte]) {
            case Marker::Win1251:
                ++win1251Count;
                break;
            case Marker::Koi8r:
                ++koi8rCount;
                break;
            case Marker::Cp866:
                ++cp866Count;
                break;
            case Marker::None:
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
