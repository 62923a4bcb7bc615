#include <gtest/gtest.h>

#include <string>

#include "classify/classify.hpp"
#include "sample_bytes.hpp"

namespace glyphset::test {
namespace {

struct ChainCase {
    const char* why;
    Bytes sample;
    std::string_view label;
};

std::ostream& operator<<(std::ostream& out, const ChainCase& c) {
    return out << c.why;
}

const Bytes Letters7 = Text("abcdefg");
const Bytes Rtf = Text("{\\rtf1");
const Bytes Bom = Raw({0xEF, 0xBB, 0xBF});

class ChainTest : public testing::TestWithParam<ChainCase> {};

TEST_P(ChainTest, GivesLabel) {
    const ChainCase& c = GetParam();
    EXPECT_EQ(ClassifySample(c.sample), c.label) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Labels, ChainTest,
    testing::Values(
        // Length comes first.
        ChainCase{"empty sample", {}, label::Empty}, ChainCase{"one byte", Raw({0x00}), label::TooShort},
        ChainCase{"three bytes, even a whole byte order mark", Bom, label::TooShort},
        ChainCase{"three bytes of binary", Raw({0x01, 0x02, 0x03}), label::TooShort},
        ChainCase{"mark and one more byte", Cat({Bom, Text("a")}), label::Utf8Bom},
        // Signatures.
        ChainCase{"exact RTF signature", Rtf, label::Rtf},
        ChainCase{"RTF signature then control bytes", Cat({Rtf, Raw({0x00, 0x01, 0x02})}), label::Rtf},
        ChainCase{"first five signature bytes", Text("{\\rtf"), label::Latin},
        ChainCase{"signature in upper case", Text("{\\RTF1 hello"), label::Latin},
        ChainCase{"mark then RTF signature", Cat({Bom, Rtf}), label::Utf8Bom},
        ChainCase{"mark then control bytes", Cat({Bom, Raw({0, 0, 0, 0, 0, 0, 0})}), label::Utf8Bom},
        // Control bytes and the length threshold (strictly L > 7 x C).
        ChainCase{"seven bytes 0x00..0x06", Raw({0, 1, 2, 3, 4, 5, 6}), label::Latin},
        ChainCase{"eight bytes 0x00..0x07", Raw({0, 1, 2, 3, 4, 5, 6, 7}), label::Binary},
        ChainCase{"seven letters then NUL", Cat({Letters7, Raw({0x00})}), label::Binary},
        ChainCase{"control byte first in a long sample", Cat({Raw({0x1B}), Letters7}), label::Binary},
        ChainCase{"form feed counts as control", Cat({Letters7, Raw({0x0C})}), label::Binary},
        ChainCase{"0x1A counts as control", Cat({Letters7, Raw({0x1A})}), label::Binary},
        ChainCase{"seven letters then DEL", Cat({Letters7, Raw({0x7F})}), label::Latin},
        ChainCase{"eight letters", Text("abcdefgh"), label::Latin},
        ChainCase{"letters, TAB, CR and LF", Text("ab\tc\r\nde"), label::Latin},
        ChainCase{"UTF-16LE text with its mark", Cat({Raw({0xFF, 0xFE}), Repeat(Raw({'A', 0x00}), 4)}), label::Binary},
        ChainCase{"four UTF-16LE bytes go to the vote", Raw({0xFF, 0xFE, 0x41, 0x00}), label::Windows1251},
        ChainCase{"control bytes in Cyrillic text", Cat({Repeat(Raw({0xC1}), 8), Raw({0x00})}), label::Binary},
        // Well-formed UTF-8: LAT versus UTF8.
        ChainCase{"two letters and a two-byte character", Cat({Text("ab"), Raw({0xD0, 0xB0})}), label::Utf8},
        ChainCase{"three letters and a cut character", Cat({Text("abc"), Raw({0xD0})}), label::Windows1251},
        ChainCase{"character cut at byte 64", Cat({Repeat(Text("a"), 63), Raw({0xD0})}), label::Windows1251},
        ChainCase{"character ending at byte 64", Cat({Repeat(Text("a"), 62), Raw({0xD0, 0xB0})}), label::Utf8},
        ChainCase{"32 two-byte characters", Repeat(Raw({0xD0, 0xB0}), 32), label::Utf8},
        ChainCase{"overlong form is accepted", Cat({Raw({0xC0, 0x80}), Text("ab")}), label::Utf8},
        ChainCase{"four-byte form above U+10FFFF", Raw({0xF7, 0xBF, 0xBF, 0xBF}), label::Utf8},
        ChainCase{"encoded surrogate", Cat({Raw({0xED, 0xA0, 0x80}), Text("a")}), label::Utf8},
        ChainCase{"three-byte character", Cat({Text("x"), Raw({0xE2, 0x82, 0xAC})}), label::Utf8},
        ChainCase{"lead byte 0xF8 goes to the vote", Raw({0xF8, 0x80, 0x80, 0x80}), label::Cp866},
        ChainCase{"stray continuation byte first", Cat({Raw({0xBF}), Text("abc")}), label::Windows1251},
        ChainCase{"lead byte with too few continuations", Cat({Raw({0xE0, 0x80}), Text("ab")}), label::Windows1251},
        // Single-byte text: the vote decides.
        ChainCase{"Windows-1251 Russian", Raw({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2, 0x20, 0xEC, 0xE8, 0xF0}),
                  label::Windows1251},
        ChainCase{"KOI8-R Russian", Raw({0xF0, 0xD2, 0xC9, 0xD7, 0xC5, 0xD4, 0x20, 0xCD, 0xC9, 0xD2}), label::Koi8r},
        ChainCase{"code page 866 Russian", Raw({0x8F, 0xE0, 0xA8, 0xA2, 0xA5, 0xE2, 0x20, 0xAC, 0xA8, 0xE0}),
                  label::Cp866},
        ChainCase{"high bytes without markers", Raw({0xB8, 0xC2, 0xF5, 0xFF}), label::Windows1251},
        ChainCase{"Latin-1 e-acute", Repeat(Raw({0xE9}), 64), label::Koi8r}));

TEST(Utf8SequenceLength, EdgesOfEachClass) {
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
    for (int byte = 0; byte < 256; ++byte) {
        EXPECT_EQ(IsUtf8Continuation(static_cast<std::uint8_t>(byte)), byte >= 0x80 && byte <= 0xBF) << byte;
    }
}

TEST(IsWellFormedUtf8, RangeBoundaries) {
    const Bytes cut = Raw({0xE2, 0x82, 0xAC});
    EXPECT_TRUE(IsWellFormedUtf8(nullptr, 0));
    EXPECT_TRUE(IsWellFormedUtf8(cut.data(), 3));
    // A range that stops inside a sequence must fail without reading on.
    EXPECT_FALSE(IsWellFormedUtf8(cut.data(), 2));
    EXPECT_FALSE(IsWellFormedUtf8(cut.data(), 1));
}

TEST(IsPlainLatin, RejectsExactlyTheWindows1251Letters) {
    EXPECT_TRUE(IsPlainLatin({}));
    for (int byte = 0; byte < 256; ++byte) {
        const std::uint8_t one[] = {static_cast<std::uint8_t>(byte)};
        const bool letter = byte == 0xA8 || byte == 0xB8 || byte >= 0xC0;
        EXPECT_EQ(IsPlainLatin(one), !letter) << byte;
    }
}

}  // namespace
}  // namespace glyphset::test
