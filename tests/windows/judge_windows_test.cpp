// The conversion's own code-page tables against Windows' converter: every
// byte of every page --to-utf8 converts from, as MultiByteToWideChar reads it.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

#include "convert/judge.hpp"

namespace tool = glyphset::tool;

namespace {

// Where Windows has the older page and iconv (whose tables the judge's are)
// the later one, both on every system: Windows' 21866 has Belarusian ў Ў
// where KOI8-U has box drawing, and its 10007 the Mac page before Ukrainian
// Ґ ґ were added.
bool Differs(UINT codePage, unsigned value) {
    return (codePage == 21866 && (value == 0xAE || value == 0xBE)) ||
           (codePage == 10007 && (value == 0xA2 || value == 0xB6));
}

}  // namespace

TEST(WindowsJudgeTables, DecodeEveryByteAsMultiByteToWideCharDoes) {
    const std::array<std::pair<tool::SourcePage, UINT>, tool::SourcePages> pages{{
        {tool::SourcePage::Win1251, 1251},
        {tool::SourcePage::Koi8r, 20866},
        {tool::SourcePage::Koi8u, 21866},
        {tool::SourcePage::Cp866, 866},
        {tool::SourcePage::Iso8859_5, 28595},
        {tool::SourcePage::MacCyrillic, 10007},
    }};
    for (const auto& [page, codePage] : pages) {
        for (unsigned value = 0x80; value < 0x100; ++value) {
            const char in = static_cast<char>(value);
            wchar_t wide = 0;
            // Strict: an undefined byte fails rather than becoming U+FFFD.
            const int got = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, &in, 1, &wide, 1);
            const std::uint32_t ours = tool::CodePointOf(page, static_cast<std::uint8_t>(value));
            if (Differs(codePage, value)) {
                continue;
            }
            if (got == 1 && ours != 0) {
                EXPECT_EQ(static_cast<std::uint32_t>(wide), ours) << "code page " << codePage << " byte " << value;
            } else if (got == 1) {
                // iconv leaves a few bytes undefined that Windows maps (to
                // C1 controls or private use): the judge refusing them is
                // the safe side.
                EXPECT_TRUE(wide < 0xA0 || (wide >= 0xE000 && wide < 0xF900))
                    << "code page " << codePage << " byte " << value << " is U+" << std::hex
                    << static_cast<unsigned>(wide);
            }
        }
    }
}
