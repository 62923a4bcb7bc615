#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "classify/classify.hpp"
#include "support/bytes.hpp"

namespace glyphset::test {
namespace {

using namespace glyphset::testing;

struct VoteCase {
    const char* why;
    Bytes sample;
    CyrillicVote vote;
};

std::ostream& operator<<(std::ostream& out, const VoteCase& c) {
    return out << c.why;
}

class VoteTest : public ::testing::TestWithParam<VoteCase> {};

TEST_P(VoteTest, PicksEncoding) {
    const VoteCase& c = GetParam();
    EXPECT_EQ(VoteCyrillicEncoding(c.sample), c.vote) << c.why;
}

TEST_P(VoteTest, IgnoresByteOrder) {
    Bytes shuffled = GetParam().sample;
    std::reverse(shuffled.begin(), shuffled.end());
    EXPECT_EQ(VoteCyrillicEncoding(shuffled), GetParam().vote);
    std::rotate(shuffled.begin(), shuffled.begin() + static_cast<std::ptrdiff_t>(shuffled.size() / 2), shuffled.end());
    EXPECT_EQ(VoteCyrillicEncoding(shuffled), GetParam().vote);
}

INSTANTIATE_TEST_SUITE_P(
    Votes, VoteTest,
    ::testing::Values(VoteCase{"empty sample", {}, CyrillicVote::Win1251},
                      VoteCase{"7-bit text", Text("plain text"), CyrillicVote::Win1251},
                      VoteCase{"high bytes outside every set", Raw({0xB8, 0xC2, 0xF5, 0xFF}), CyrillicVote::Win1251},
                      VoteCase{"one 866 marker", Cat({Text("ab"), Raw({0x80})}), CyrillicVote::Cp866},
                      VoteCase{"one KOI8-R marker", Cat({Text("ab"), Raw({0xC1})}), CyrillicVote::Koi8r},
                      VoteCase{"one Windows-1251 marker", Cat({Text("ab"), Raw({0xC0})}), CyrillicVote::Win1251},
                      VoteCase{"tie WIN-KOI", Raw({0xC0, 0xC1}), CyrillicVote::Win1251},
                      VoteCase{"tie WIN-DOS", Raw({0xC0, 0x80}), CyrillicVote::Win1251},
                      VoteCase{"tie KOI-DOS", Raw({0xC1, 0x80}), CyrillicVote::Cp866},
                      VoteCase{"three-way tie", Raw({0xC0, 0xC1, 0x80}), CyrillicVote::Win1251},
                      VoteCase{"KOI strictly highest", Raw({0xC0, 0xC1, 0xC1, 0x80}), CyrillicVote::Koi8r},
                      VoteCase{"DOS above both", Raw({0xC0, 0x80, 0x88}), CyrillicVote::Cp866},
                      VoteCase{"KOI above a DOS lead over WIN", Raw({0x80, 0xC1, 0xC9}), CyrillicVote::Koi8r},
                      VoteCase{"capital and small count alike", Raw({0xC0, 0xE0, 0xC1}), CyrillicVote::Win1251},
                      VoteCase{"Windows-1251 v counts for 866", Repeat(Raw({0xE2}), 5), CyrillicVote::Cp866},
                      VoteCase{"markers after a NUL count", Cat({Raw({0x00}), Raw({0xC1, 0xC9})}), CyrillicVote::Koi8r},
                      VoteCase{"first and last byte count", Raw({0xC1, 0x41, 0x41, 0xC9}), CyrillicVote::Koi8r}));

// Each marker byte must count for its own code page, and only for it: a
// byte that counted nowhere would leave the default, so each one is put up
// against a marker of another code page that would otherwise win.
TEST(VoteTable, EveryMarkerByteDecidesAgainstAnotherCodePage) {
    constexpr std::uint8_t Win = 0xC0;
    constexpr std::uint8_t Koi = 0xC1;
    const struct {
        CyrillicVote vote;
        Bytes markers;
        Bytes opponent;  // what wins if the marker counted nowhere
    } sets[] = {
        {CyrillicVote::Win1251, Raw({0xC0, 0xC8, 0xCE, 0xD2, 0xE0, 0xE8, 0xEE, 0xF2}), Raw({Koi})},
        {CyrillicVote::Koi8r, Raw({0xC1, 0xC9, 0xCF, 0xD4, 0xE1, 0xE9, 0xEF, 0xF4}), Raw({Win})},
        {CyrillicVote::Cp866, Raw({0x80, 0x88, 0x8E, 0x92, 0xA0, 0xA8, 0xAE, 0xE2}), Raw({Koi})},
    };
    for (const auto& set : sets) {
        for (const std::uint8_t marker : set.markers) {
            // KOI8-R wins only with a count strictly above the others.
            const Bytes sample = set.vote == CyrillicVote::Koi8r ? Cat({Raw({marker, marker}), set.opponent})
                                                                 : Cat({Raw({marker}), set.opponent});
            EXPECT_EQ(VoteCyrillicEncoding(sample), set.vote) << "marker byte " << int{marker};
        }
    }
}

// The vote of each byte alone, written out: K for KOI8-R, D for code page
// 866, W for Windows-1251.  A Windows-1251 marker and a byte of no set alike
// leave the default.
TEST(VoteTable, ALoneByteVotesForItsOwnEncoding) {
    constexpr std::string_view Votes =
        "WWWWWWWWWWWWWWWW"   // 0x00
        "WWWWWWWWWWWWWWWW"   // 0x10
        "WWWWWWWWWWWWWWWW"   // 0x20
        "WWWWWWWWWWWWWWWW"   // 0x30
        "WWWWWWWWWWWWWWWW"   // 0x40
        "WWWWWWWWWWWWWWWW"   // 0x50
        "WWWWWWWWWWWWWWWW"   // 0x60
        "WWWWWWWWWWWWWWWW"   // 0x70
        "DWWWWWWWDWWWWWDW"   // 0x80
        "WWDWWWWWWWWWWWWW"   // 0x90
        "DWWWWWWWDWWWWWDW"   // 0xA0
        "WWWWWWWWWWWWWWWW"   // 0xB0
        "WKWWWWWWWKWWWWWK"   // 0xC0
        "WWWWKWWWWWWWWWWW"   // 0xD0
        "WKDWWWWWWKWWWWWK"   // 0xE0
        "WWWWKWWWWWWWWWWW";  // 0xF0
    static_assert(Votes.size() == 256);
    for (int byte = 0; byte < 256; ++byte) {
        const std::uint8_t one[] = {static_cast<std::uint8_t>(byte)};
        const char vote = Votes[static_cast<std::size_t>(byte)];
        const CyrillicVote expected = vote == 'K'   ? CyrillicVote::Koi8r
                                      : vote == 'D' ? CyrillicVote::Cp866
                                                    : CyrillicVote::Win1251;
        EXPECT_EQ(VoteCyrillicEncoding(one), expected) << "byte 0x" << std::hex << byte;
    }
}

}  // namespace
}  // namespace glyphset::test
