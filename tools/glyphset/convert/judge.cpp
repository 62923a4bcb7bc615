#include "convert/judge.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "classify/classify.hpp"
#include "convert/judge_tables.hpp"
#include "text/utf8.hpp"

namespace glyphset::tool {
namespace {

namespace t = tables;

constexpr std::uint8_t Tab = 0x09;
constexpr std::uint8_t LineFeed = 0x0A;
constexpr std::uint8_t FormFeed = 0x0C;
constexpr std::uint8_t CarriageReturn = 0x0D;
constexpr std::uint8_t CtrlZ = 0x1A;
constexpr std::uint8_t Delete = 0x7F;
constexpr std::size_t HeadSize = 64;  // what the module's label saw

constexpr std::uint16_t AsciiLower = 128;
constexpr std::uint16_t AsciiUpper = 129;
constexpr std::uint16_t AsciiOther = 130;

constexpr std::array<std::uint16_t, 256> MakeSymbols() noexcept {
    std::array<std::uint16_t, 256> symbols{};
    for (std::size_t byte = 0; byte < symbols.size(); ++byte) {
        if (byte >= 0x80) {
            symbols[byte] = static_cast<std::uint16_t>(byte - 0x80);
        } else if (byte >= 'a' && byte <= 'z') {
            symbols[byte] = AsciiLower;
        } else if (byte >= 'A' && byte <= 'Z') {
            symbols[byte] = AsciiUpper;
        } else {
            symbols[byte] = AsciiOther;
        }
    }
    return symbols;
}
constexpr std::array<std::uint16_t, 256> SymbolOf = MakeSymbols();

// The East Asian encodings, in the order of WholeFileJudge::Asian: the
// trail bytes each allows (bit N for encoding N), and for each byte past
// 7 bits how many trail bytes it leads (NoLead: none may start there).
constexpr std::uint8_t NoLead = 0xFF;
constexpr std::size_t AsianEncodings = 5;

constexpr std::array<std::uint8_t, 256> MakeAsianTrails() noexcept {
    std::array<std::uint8_t, 256> trails{};
    for (unsigned byte = 0; byte < trails.size(); ++byte) {
        auto in = [byte](unsigned low, unsigned high) { return byte >= low && byte <= high; };
        const bool gbk = in(0x40, 0xFE) && byte != 0x7F;
        const bool big5 = in(0x40, 0x7E) || in(0xA1, 0xFE);
        const bool shiftJis = in(0x40, 0x7E) || in(0x80, 0xFC);
        const bool euc = in(0xA1, 0xFE);
        trails[byte] = static_cast<std::uint8_t>((gbk ? 1U : 0U) | (big5 ? 2U : 0U) | (shiftJis ? 4U : 0U) |
                                                 (euc ? 8U : 0U) | (euc ? 16U : 0U));
    }
    return trails;
}
constexpr std::array<std::uint8_t, 256> AsianTrails = MakeAsianTrails();

constexpr std::array<std::array<std::uint8_t, 128>, AsianEncodings> MakeAsianLeads() noexcept {
    std::array<std::array<std::uint8_t, 128>, AsianEncodings> leads{};
    for (unsigned byte = 0x80; byte < 0x100; ++byte) {
        auto in = [byte](unsigned low, unsigned high) { return byte >= low && byte <= high; };
        const std::size_t at = byte - 0x80;
        leads[0][at] = in(0x81, 0xFE) ? 1 : NoLead;  // GBK
        leads[1][at] = in(0x81, 0xFE) ? 1 : NoLead;  // Big5
        leads[2][at] = in(0xA1, 0xDF)                     ? 0
                       : in(0x81, 0x9F) || in(0xE0, 0xFC) ? 1
                                                          : NoLead;  // Shift_JIS: half-width katakana stand alone
        leads[3][at] = byte == 0x8F ? 2 : in(0xA1, 0xFE) || byte == 0x8E ? 1 : NoLead;  // EUC-JP
        leads[4][at] = in(0xA1, 0xFE) ? 1 : NoLead;                                     // EUC-KR
    }
    return leads;
}
constexpr std::array<std::array<std::uint8_t, 128>, AsianEncodings> AsianLeads = MakeAsianLeads();

// One way to read the upper half: a page and its script's pair table.
struct Reading {
    const t::UpperHalf<std::uint8_t>& kinds;
    const std::int8_t* pairs;
    std::size_t size;  // letters of the script, and the boundary
    std::string_view readsAs;
};

// The six pages converted from, in the order of SourcePage (and of
// preference when two read a file alike), then the rivals.
const std::array<Reading, 9> Readings{{
    {t::Win1251Kinds, t::CyrillicPairs.data(), t::CyrillicSize, "Cyrillic text, Windows-1251"},
    {t::Koi8rKinds, t::CyrillicPairs.data(), t::CyrillicSize, "Cyrillic text, KOI8-R"},
    {t::Koi8uKinds, t::CyrillicPairs.data(), t::CyrillicSize, "Cyrillic text, KOI8-U"},
    {t::Cp866Kinds, t::CyrillicPairs.data(), t::CyrillicSize, "Cyrillic text, CP866"},
    {t::Iso8859_5Kinds, t::CyrillicPairs.data(), t::CyrillicSize, "Cyrillic text, ISO-8859-5"},
    {t::MacCyrillicKinds, t::CyrillicPairs.data(), t::CyrillicSize, "Cyrillic text, MacCyrillic"},
    {t::GreekKinds, t::GreekPairs.data(), t::GreekSize, "Greek text, ISO-8859-7 or Windows-1253"},
    {t::HebrewKinds, t::HebrewPairs.data(), t::HebrewSize, "Hebrew text, Windows-1255 or ISO-8859-8"},
    {t::ArabicKinds, t::ArabicPairs.data(), t::ArabicSize, "Arabic text, Windows-1256"},
}};

const std::array<const t::UpperHalf<std::uint16_t>*, SourcePages> Decodes{{
    &t::Win1251Decode,
    &t::Koi8rDecode,
    &t::Koi8uDecode,
    &t::Cp866Decode,
    &t::Iso8859_5Decode,
    &t::MacCyrillicDecode,
}};

constexpr std::array<std::string_view, SourcePages> PageNames{
    "WINDOWS-1251", "KOI8-R", "KOI8-U", "CP866", "ISO-8859-5", "MAC-CYRILLIC",
};

constexpr std::array<std::string_view, 5> AsianNames{
    "Chinese text, GBK",
    "Chinese text, Big5",
    "Japanese text, Shift_JIS",
    "Japanese text, EUC-JP",
    "Korean or Chinese text, EUC-KR or GB2312",
};

// What the counted pairs say about one reading.
struct Evidence {
    bool impossible = false;       // a byte the page does not define, or a C1 control
    std::int64_t score = 0;        // the pair scores of its letters, less the penalties
    std::uint64_t inWords = 0;     // pairs of two letters of the page's script
    std::uint64_t badPairs = 0;    // of those, pairs rarer than by chance
    std::uint64_t caseBreaks = 0;  // lower case then upper case inside a word
    std::uint64_t mixed = 0;       // such a letter beside a Latin letter
    std::uint64_t mixedOut = 0;    // of those, a Latin letter right after such a letter
    std::uint64_t boxTouch = 0;    // such a letter beside box drawing
    std::uint64_t misplaced = 0;   // a symbol beside such a letter, a closing mark before one, an opening one after
};

// What a case break, a mixed pair and box drawing beside a letter cost, in
// pair-score units (eighths of a bit).
constexpr std::int64_t CaseBreakCost = 64;
constexpr std::int64_t MixedCost = 64;
constexpr std::int64_t BoxTouchCost = 160;  // rules of a table stand apart from its words
constexpr std::int64_t MisplacedCost = 64;
constexpr int BadPair = -16;             // a pair four times rarer than chance
constexpr std::uint32_t AsianPairs = 4;  // two-byte characters that make a file East Asian text

std::uint8_t KindOf(const Reading& reading, std::size_t symbol) noexcept {
    if (symbol < 128) {
        return reading.kinds[symbol];
    }
    return symbol == AsciiOther ? t::KindBoundary : t::KindLatin;
}

bool IsLetter(std::uint8_t kind) noexcept {
    return kind < t::KindBoundary;
}

}  // namespace

std::string_view PageName(SourcePage page) noexcept {
    const auto index = static_cast<std::size_t>(page);
    return index < PageNames.size() ? PageNames[index] : PageNames[0];
}

std::uint32_t CodePointOf(SourcePage page, std::uint8_t byte) noexcept {
    if (byte < 0x80) {
        return byte;
    }
    const auto index = static_cast<std::size_t>(page);
    return (*Decodes[index < Decodes.size() ? index : 0])[byte - 0x80U];
}

bool AppendDecoded(SourcePage page, std::string_view chunk, std::string& out) {
    for (const char c : chunk) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            out.push_back(c);
            continue;
        }
        const std::uint32_t code = CodePointOf(page, byte);
        if (code == 0) {
            return false;
        }
        AppendUtf8(out, code);
    }
    return true;
}

WholeFileJudge::WholeFileJudge() noexcept {
    // The file starts after a boundary.
    Occurs(previous_);
}

void WholeFileJudge::Occurs(std::size_t symbol) noexcept {
    present_[symbol] = true;
    std::fill_n(pairs_.begin() + static_cast<std::ptrdiff_t>(symbol * Symbols), Symbols, 0U);
}

void WholeFileJudge::Count(std::size_t pair) noexcept {
    // Halving every count keeps each ratio when one would overflow (a file
    // of gigabytes of one letter).
    if (++pairs_[pair] == std::numeric_limits<std::uint32_t>::max()) {
        for (std::size_t row = 0; row < Symbols; ++row) {
            for (std::size_t column = 0; present_[row] && column < Symbols; ++column) {
                pairs_[row * Symbols + column] /= 2;
            }
        }
    }
}

void WholeFileJudge::Feed(std::string_view chunk) noexcept {
    // One pass, every byte through every count: no state depends on where
    // a chunk ends.
    for (const char c : chunk) {
        const auto byte = static_cast<std::uint8_t>(c);
        const std::uint16_t symbol = SymbolOf[byte];
        if (!present_[symbol]) {
            Occurs(symbol);
        }
        Count(std::size_t{previous_} * Symbols + symbol);
        previous_ = symbol;

        if (ctrlZ_) {
            control_ = true;  // Ctrl-Z ends a DOS file: nothing may follow it
        }
        ctrlZ_ = false;
        if (byte < 0x20U || byte == Delete) {
            if (byte == CtrlZ) {
                ctrlZ_ = true;
            } else if (byte != Tab && byte != LineFeed && byte != CarriageReturn && byte != FormFeed) {
                control_ = true;
            }
        }

        last4_ = (last4_ << 8U) | byte;
        // Lead D0 or D1 (U+0400..U+047F), continuation, twice.
        if ((last4_ & 0xFEC0FEC0U) == 0xD080D080U) {
            utf8Cyrillic_ = true;
        }
        if (utf8Broken_) {
            // Nothing more to learn: it is not well-formed UTF-8.
        } else if (utf8Need_ > 0) {
            if (IsUtf8Continuation(byte)) {
                --utf8Need_;
            } else {
                utf8Broken_ = true;
                utf8Need_ = 0;
            }
        } else if (byte >= 0x80U) {
            const std::int32_t length = Utf8SequenceLength(byte);
            if (length < 2) {
                utf8Broken_ = true;
            } else {
                utf8Need_ = static_cast<std::uint8_t>(length - 1);
            }
        }

        if (byte >= 0x80U) {
            wordEightBit_ = true;
            eightBitBody_ = eightBitBody_ || size_ >= HeadSize;
        } else if ((byte | 0x20U) >= 'a' && (byte | 0x20U) <= 'z') {
            wordLatin_ = true;
        } else {
            mixedWords_ += wordLatin_ && wordEightBit_ ? 1U : 0U;
            eightBitWords_ += !wordLatin_ && wordEightBit_ ? 1U : 0U;
            wordLatin_ = false;
            wordEightBit_ = false;
        }
        // The East Asian readings, while one is still whole; each waits for a
        // trail byte only after a lead byte, which is not 7-bit.
        if (asianWhole_ > 0 && (byte >= 0x80U || asianPending_)) {
            FeedAsian(byte);
        }
        ++size_;
    }
}

void WholeFileJudge::FeedAsian(std::uint8_t byte) noexcept {
    std::uint8_t whole = 0;
    bool pending = false;
    for (std::size_t which = 0; which < Asians; ++which) {
        Multibyte& state = asian_[which];
        if (!state.broken) {
            StepAsian(which, state, byte);
            whole = static_cast<std::uint8_t>(whole + (state.broken ? 0U : 1U));
            pending = pending || (!state.broken && state.need > 0);
        }
    }
    asianWhole_ = whole;
    asianPending_ = pending;
}

void WholeFileJudge::StepAsian(std::size_t which, Multibyte& state, std::uint8_t byte) noexcept {
    if (state.need > 0) {
        const bool trail = ((static_cast<unsigned>(AsianTrails[byte]) >> which) & 1U) != 0;
        state.broken = !trail;
        if (--state.need == 0 && trail && state.pairs < std::numeric_limits<std::uint32_t>::max()) {
            ++state.pairs;
            state.asciiTrails += byte < 0x80U ? 1U : 0U;
        }
        return;
    }
    if (byte >= 0x80U) {
        const std::uint8_t need = AsianLeads[which][byte - 0x80U];
        state.broken = need == NoLead;
        state.need = state.broken ? 0 : need;
    }
}

bool WholeFileJudge::Western() const noexcept {
    // The word still open at the end counts as if a boundary followed.
    const std::uint64_t mixed = mixedWords_ + (wordLatin_ && wordEightBit_ ? 1U : 0U);
    const std::uint64_t eightBit = eightBitWords_ + (!wordLatin_ && wordEightBit_ ? 1U : 0U);
    // A tie is not Western: Cyrillic text quoting Latin names in guillemets
    // («Settings», a Latin word holding two 8-bit bytes) may have as many of
    // those as words of its own.
    return mixed > eightBit;
}

namespace {

// Pairs that occur, gathered a batch at a time so that each reading looks
// only at those (a short file has a few hundred of its 17,161).
struct Pair {
    std::uint8_t first;
    std::uint8_t second;
    std::uint32_t count;
};
constexpr std::size_t PairBatch = 1024;

void Weigh(const Reading& reading, const Pair* pairs, std::size_t count, Evidence& evidence) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t first = KindOf(reading, pairs[i].first);
        const std::uint64_t n = pairs[i].count;
        const std::uint8_t second = KindOf(reading, pairs[i].second);
        if (second == t::KindUndefined || second == t::KindControl) {
            evidence.impossible = true;
        }
        const bool letterA = IsLetter(first);
        const bool letterB = IsLetter(second);
        if (!letterA && !letterB) {
            continue;
        }
        if ((letterA || first == t::KindBoundary) && (letterB || second == t::KindBoundary)) {
            const std::size_t row = letterA ? (first & t::LetterMask) : 0U;
            const std::size_t column = letterB ? (second & t::LetterMask) : 0U;
            // The scores are signed numbers, not characters.
            const int score = reading.pairs[row * reading.size + column];  // NOLINT(bugprone-signed-char-misuse)
            evidence.score += static_cast<std::int64_t>(n) * score;
            if (letterA && letterB) {
                evidence.inWords += n;
                evidence.badPairs += score <= BadPair ? n : 0U;
                const bool breaks = (first & t::UpperCase) == 0 && (second & t::UpperCase) != 0;
                evidence.caseBreaks += breaks ? n : 0U;
            }
        }
        if (first == t::KindLatin || second == t::KindLatin) {
            evidence.mixed += n;
            evidence.mixedOut += second == t::KindLatin ? n : 0U;
        }
        if (first == t::KindSymbol || second == t::KindSymbol || first == t::KindClosing || second == t::KindOpening) {
            evidence.misplaced += n;
        }
        if (first == t::KindBox || second == t::KindBox) {
            evidence.boxTouch += n;
        }
    }
}

// What the weighed pairs cost the reading.
void Charge(Evidence& evidence) noexcept {
    evidence.score -= static_cast<std::int64_t>(evidence.caseBreaks) * CaseBreakCost +
                      static_cast<std::int64_t>(evidence.mixed) * MixedCost +
                      static_cast<std::int64_t>(evidence.boxTouch) * BoxTouchCost +
                      static_cast<std::int64_t>(evidence.misplaced) * MisplacedCost;
}

// Text in the reading's script: more likely pairs than chance overall, and
// few that are much rarer.
bool Plausible(const Evidence& evidence) noexcept {
    return evidence.score > 0 && evidence.badPairs * 5 < evidence.inWords;
}

}  // namespace

Verdict WholeFileJudge::Finish() const noexcept {
    Verdict verdict;
    if (control_) {
        verdict.no = Verdict::No::NotText;
        return verdict;
    }
    if (WellFormedUtf8()) {
        verdict.no = Verdict::No::AlreadyUtf8;
        return verdict;
    }
    // Only the symbols that occur: a short file has few.
    std::array<Evidence, Readings.size()> evidence{};
    std::array<Pair, PairBatch> batch;  // filled before it is read
    std::size_t waiting = 0;
    auto weighBatch = [&] {
        for (std::size_t i = 0; i < Readings.size(); ++i) {
            Weigh(Readings[i], batch.data(), waiting, evidence[i]);
        }
        waiting = 0;
    };
    std::array<std::uint8_t, Symbols> seen;  // the symbols that occur, the first `count` of them
    std::size_t count = 0;
    for (std::size_t symbol = 0; symbol < Symbols; ++symbol) {
        if (present_[symbol]) {
            seen[count++] = static_cast<std::uint8_t>(symbol);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = 0; j < count; ++j) {
            const std::uint32_t n = pairs_[std::size_t{seen[i]} * Symbols + seen[j]];
            if (n > 0) {
                batch[waiting++] = {seen[i], seen[j], n};
                if (waiting == batch.size()) {
                    weighBatch();
                }
            }
        }
    }
    weighBatch();
    for (Evidence& reading : evidence) {
        Charge(reading);
    }
    std::size_t best = SourcePages;
    for (std::size_t i = 0; i < SourcePages; ++i) {
        if (!evidence[i].impossible && (best == SourcePages || evidence[i].score > evidence[best].score)) {
            best = i;
        }
    }
    // A page that would read it best but for a byte it does not define:
    // that page's text with a stray byte, which no other page reads right.
    std::size_t bestAtAll = 0;
    for (std::size_t i = 1; i < SourcePages; ++i) {
        if (evidence[i].score > evidence[bestAtAll].score) {
            bestAtAll = i;
        }
    }
    if (evidence[bestAtAll].impossible && (best == SourcePages || evidence[bestAtAll].score > evidence[best].score) &&
        Plausible(evidence[bestAtAll]) && !utf8Cyrillic_ && !Western()) {
        verdict.no = Verdict::No::Undefined;
        verdict.page = static_cast<SourcePage>(bestAtAll);
        return verdict;
    }
    // No Cyrillic page reads every byte: only the rivals are left.
    const bool readable = best < SourcePages;
    const Evidence none{true};
    const Evidence& cyrillic = readable ? evidence[best] : none;
    verdict.page = readable ? static_cast<SourcePage>(best) : SourcePage::Win1251;
    // A file made of East Asian multi-byte sequences that no Cyrillic page
    // reads as text (a Cyrillic text can be valid Shift_JIS too).  Latin-1
    // text can be valid GBK too, its "ä" and the letter after it a pair:
    // then it reads as Western text.
    if (!readable || !Plausible(cyrillic)) {
        const bool western = Western();
        for (std::size_t i = 0; i < Asians; ++i) {
            const Multibyte& state = asian_[i];
            if (!state.broken && state.need == 0 && state.pairs >= AsianPairs &&
                (!western || state.asciiTrails * 2 < state.pairs)) {
                verdict.no = Verdict::No::OtherScript;
                verdict.readsAs = AsianNames[i];
                return verdict;
            }
        }
    }
    if (utf8Cyrillic_) {
        verdict.no = Verdict::No::AlreadyUtf8;
        return verdict;
    }
    if (Western()) {
        verdict.no = Verdict::No::Western;
        return verdict;
    }
    if (!readable) {
        verdict.no = Verdict::No::Undefined;
        return verdict;
    }
    // Cyrillic letters beside Latin ones, or standing alone among Latin
    // words: "Si è verificato" read as "Si и verificato".  A Latin letter
    // right after a Cyrillic one is what Latin-1 words make ("été" reads
    // "йtй"); Cyrillic text has it rarely (a formatting code before a word
    // comes before it), so a few of them in a long Cyrillic text are
    // Latin-1 parts pasted in.
    if (cyrillic.inWords == 0 || cyrillic.mixed * 8 > cyrillic.inWords ||
        (cyrillic.mixedOut >= 3 && cyrillic.mixedOut * 150 > cyrillic.inWords)) {
        verdict.no = Verdict::No::Western;
        return verdict;
    }
    // A rival script reads it better.
    for (std::size_t i = SourcePages; i < Readings.size(); ++i) {
        const Evidence& rival = evidence[i];
        if (!rival.impossible && rival.score >= cyrillic.score && (Plausible(rival) || !Plausible(cyrillic))) {
            verdict.no = Verdict::No::OtherScript;
            verdict.readsAs = Readings[i].readsAs;
            return verdict;
        }
    }
    if (!Plausible(cyrillic)) {
        verdict.no = Verdict::No::Unclear;
        return verdict;
    }
    verdict.convert = true;
    verdict.no = Verdict::No::None;
    return verdict;
}

}  // namespace glyphset::tool
