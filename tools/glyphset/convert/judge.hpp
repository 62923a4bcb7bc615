// The whole-file judge of --to-utf8: does a file read as Cyrillic text, and
// in which code page?
//
// The module's label saw 64 bytes; a file is converted only when all of it
// reads as text in one Cyrillic code page, clearly better than in any
// other.  Every byte is fed once, in order, in chunks of any size; the
// judge keeps fixed-size counts (no heap), so a file of any length is
// judged in one pass, and the verdict never depends on the chunking.  It
// reads the bytes under each page of the family and under the rivals that
// share their bytes (Greek, Hebrew, Arabic, the Latin-script pages, the East
// Asian multi-byte encodings) and weighs each reading as language: how
// plausible its letter pairs are, whether case changes inside words, whether
// scripts mix inside a word, whether box drawing touches letters.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace glyphset::tool {

// The code pages a file is converted from.
enum class SourcePage : std::uint8_t { Win1251, Koi8r, Koi8u, Cp866, Iso8859_5, MacCyrillic };
inline constexpr std::size_t SourcePages = 6;

// The name iconv knows the page by (and the listing shows).
[[nodiscard]] std::string_view PageName(SourcePage page) noexcept;

// What the judge says about a whole file.
struct Verdict {
    enum class No : std::uint8_t {
        None,         // convert
        NotText,      // a control byte (other than TAB, LF, CR, FF and one final Ctrl-Z)
        AlreadyUtf8,  // the file already holds UTF-8 text
        Western,      // 8-bit letters inside Latin words: a Latin-script code page
        OtherScript,  // reads better as another script (`readsAs` says which)
        Unclear,      // no Cyrillic page reads it clearly (mixed pages, noise)
        Undefined,    // the page that reads it best meets a byte it does not define (`page`)
    };
    bool convert = false;
    SourcePage page = SourcePage::Win1251;
    No no = No::Unclear;
    std::string_view readsAs;  // for OtherScript: "Greek text, ISO-8859-7 or Windows-1253"
};

class WholeFileJudge {
public:
    WholeFileJudge() noexcept;

    // Every byte of the file, in order, in any chunks.
    void Feed(std::string_view chunk) noexcept;
    [[nodiscard]] Verdict Finish() const noexcept;

    // What the LAT-head rule asks: a byte past the first 64 that is not
    // 7-bit, and whether the whole file is well-formed UTF-8.
    [[nodiscard]] bool EightBitBody() const noexcept { return eightBitBody_; }
    [[nodiscard]] bool WellFormedUtf8() const noexcept { return !utf8Broken_ && utf8Need_ == 0; }

    // The symbols pairs are counted over: the 128 upper bytes, then ASCII
    // lower-case letters, upper-case letters, everything else.
    static constexpr std::size_t Symbols = 131;

private:
    struct Multibyte {
        std::uint8_t need = 0;  // trail bytes still to come
        std::uint8_t lead = 0;
        bool broken = false;
        std::uint32_t pairs = 0;        // sequences of two bytes or more, saturating
        std::uint32_t asciiTrails = 0;  // of those, ending in a 7-bit byte (as a Latin-1 "ä" and a letter do)
    };
    enum Asian : std::uint8_t { Gbk, Big5, ShiftJis, EucJp, EucKr, Asians };

    void Occurs(std::size_t symbol) noexcept;
    void Count(std::size_t pair) noexcept;
    void FeedAsian(std::uint8_t byte) noexcept;
    static void StepAsian(std::size_t which, Multibyte& state, std::uint8_t byte) noexcept;
    [[nodiscard]] bool Western() const noexcept;

    // Byte pairs by symbol, previous * Symbols + next.  Only the rows of
    // the symbols that occur are counted and read: each is zeroed when its
    // symbol first occurs, so that a short file pays for the few it has
    // (the table is 68 KB).
    std::array<std::uint32_t, Symbols * Symbols> pairs_;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    std::array<bool, Symbols> present_{};                 // the symbols that occur
    std::uint64_t size_ = 0;
    std::uint16_t previous_ = Symbols - 1;  // the file starts after a boundary
    bool control_ = false;                  // a control byte that text does not hold
    bool ctrlZ_ = false;                    // the last byte so far was Ctrl-Z
    bool eightBitBody_ = false;
    // UTF-8, structurally, as the module checks it.
    std::uint8_t utf8Need_ = 0;
    bool utf8Broken_ = false;
    std::uint32_t last4_ = 0;  // the last four bytes, for two UTF-8 Cyrillic letters in a row
    bool utf8Cyrillic_ = false;
    // Western words: 8-bit bytes inside Latin words against 8-bit words.
    bool wordLatin_ = false;
    bool wordEightBit_ = false;
    std::uint64_t mixedWords_ = 0;
    std::uint64_t eightBitWords_ = 0;
    std::array<Multibyte, Asians> asian_{};
    std::uint8_t asianWhole_ = Asians;  // readings not broken yet
    bool asianPending_ = false;         // one waits for a trail byte
};

// Decodes `chunk` from `page` and appends it to `out` as UTF-8.  Each byte
// is decoded on its own, so chunks may be cut anywhere.  False when a byte
// is not defined in the page (what was before it is appended).
[[nodiscard]] bool AppendDecoded(SourcePage page, std::string_view chunk, std::string& out);

// The code point `byte` stands for in `page`, 0 for an undefined byte.
[[nodiscard]] std::uint32_t CodePointOf(SourcePage page, std::uint8_t byte) noexcept;

}  // namespace glyphset::tool
