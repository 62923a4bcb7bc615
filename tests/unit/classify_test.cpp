/*
 * Runs a shared table of byte samples through ClassifySample, one test per entry, then pins the
 * byte-level helpers at the edges of their ranges. The helper tests carry their own values and
 * share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "classify/classify.hpp"
#include "support/bytes.hpp"
#include "support/label_cases.hpp"

namespace glyphset::test {
namespace {

using namespace glyphset::testing;

class ChainTest : public ::testing::TestWithParam<glyphset::testing::LabelCase> {};

TEST_P(ChainTest, GivesLabel) {
    const glyphset::testing::LabelCase& c = GetParam();
    // substr clamps its count, so a shorter case goes in whole, while a longer one loses
    // everything past SampleSize before it is classified.
    const std::string_view head = std::string_view(c.bytes).substr(0, SampleSize);
    const Bytes sample(head.begin(), head.end());
    EXPECT_EQ(ClassifySample(sample), c.label) << c.why;
}

INSTANTIATE_TEST_SUITE_P(Labels, ChainTest, ::testing::ValuesIn(glyphset::testing::LabelCases()));

TEST(Utf8SequenceLength, EdgesOfEachClass) {
    // The length follows from the lead byte alone: 0xC0 gives 2 although no well-formed UTF-8
    // contains it. Continuation bytes and 0xF8 upwards give -1.
    const struct {
        std::uint8_t lead;
        std::int32_t length;
    } cases[] = {{0x00, 1}, {0x7F, 1}, {0x80, -1}, {0xBF, -1}, {0xC0, 2},  {0xDF, 2},
                 {0xE0, 3}, {0xEF, 3}, {0xF0, 4},  {0xF7, 4},  {0xF8, -1}, {0xFF, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8SequenceLength(c.lead), c.length) << "lead byte " << int{c.lead};
    }
}

TEST(IsUtf8Continuation, ExactlyTheRange80ToBF) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
    // never end.
    for (int byte = 0; byte < 256; ++byte) {
        EXPECT_EQ(IsUtf8Continuation(static_cast<std::uint8_t>(byte)), byte >= 0x80 && byte <= 0xBF) << byte;
    }
}

TEST(IsWellFormedUtf8, RangeBoundaries) {
    const Bytes euro = Raw({0xE2, 0x82, 0xAC});
    const SampleView whole(euro);
    EXPECT_TRUE(IsWellFormedUtf8(SampleView{}));
    EXPECT_TRUE(IsWellFormedUtf8(whole));
    // A view that stops inside a sequence must fail without reading on.
    EXPECT_FALSE(IsWellFormedUtf8(whole.first(2)));
    EXPECT_FALSE(IsWellFormedUtf8(whole.first(1)));
}

// The Russian letters of Windows-1251 are 0xA8 (Yo), 0xB8 (yo) and 0xC0 to
// 0xFF; the bytes on either side of each edge are not.
TEST(IsPlainLatin, RejectsExactlyTheWindows1251Letters) {
    struct OneByte {
        std::uint8_t byte;
        bool plain;
    };
    constexpr OneByte bytes[] = {
        {0x00, true},  {0x41, true},  {0x7F, true},  {0x80, true},  {0xA7, true},  {0xA8, false},
        {0xA9, true},  {0xB7, true},  {0xB8, false}, {0xB9, true},  {0xBF, true},  {0xC0, false},
        {0xD2, false}, {0xE0, false}, {0xF2, false}, {0xFE, false}, {0xFF, false},
    };
    EXPECT_TRUE(IsPlainLatin({}));
    for (const OneByte& one : bytes) {
        EXPECT_EQ(IsPlainLatin(SampleView(&one.byte, 1)), one.plain) << int{one.byte};
    }
    // Three plain bytes come first, so a check that looked only at the start would miss the
    // letter.
    EXPECT_FALSE(IsPlainLatin(Raw({'a', 'b', 'c', 0xFF})));
}

}  // namespace
}  // namespace glyphset::test
