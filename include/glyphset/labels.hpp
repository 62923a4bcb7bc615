// The labels the Glyphset field can hold, in one place: the module returns
// these texts, and the tool, the tests, the benchmark and the fuzzers name
// them from here.  Beside each label, what it says about the text: the
// Cyrillic vote that gives it, the character set it names and that set's
// Windows code page, for a host that converts through the system (the
// tool's conversion decodes with its own tables).  The module's vote, the
// tool's --charset, --json and --help and the conversion's candidates all
// read this one table.  The README's label
// table is checked against it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace glyphset {

// The Cyrillic code page the module's vote picks.  One byte, so that the
// result can be stored and compared as the raw value.
enum class CyrillicVote : std::uint8_t { Win1251 = 0, Koi8r = 1, Cp866 = 2 };

namespace label {

// The empty label means "nothing could be read".
inline constexpr std::string_view Empty{};
inline constexpr std::string_view TooShort{"n/a"};
inline constexpr std::string_view Rtf{"RTF"};
inline constexpr std::string_view Utf8Bom{"UTF8BOM"};
inline constexpr std::string_view Binary{"BIN"};
inline constexpr std::string_view Latin{"LAT"};
inline constexpr std::string_view Utf8{"UTF8"};
inline constexpr std::string_view Windows1251{"WIN"};
inline constexpr std::string_view Koi8r{"KOI"};
inline constexpr std::string_view Cp866{"DOS"};

struct Row {
    std::optional<CyrillicVote> vote;  // the vote that gives this label, if one does
    std::string_view label;
    std::string_view charset;           // the name iconv and most libraries accept; empty: none
    std::uint16_t windowsCodePage = 0;  // that character set's number on Windows; 0: none
};

// Every label: those that judge the content in the order the decision
// chain tries them, then the two that say it could not be judged.
inline constexpr std::array<Row, 10> Table{{
    {{}, Rtf, {}, 0},
    {{}, Utf8Bom, "UTF-8", 65001},
    {{}, Binary, {}, 0},
    {{}, Latin, "US-ASCII", 20127},
    {{}, Utf8, "UTF-8", 65001},
    {CyrillicVote::Win1251, Windows1251, "WINDOWS-1251", 1251},
    {CyrillicVote::Koi8r, Koi8r, "KOI8-R", 20866},
    {CyrillicVote::Cp866, Cp866, "CP866", 866},
    {{}, TooShort, {}, 0},
    {{}, Empty, {}, 0},
}};

// The table's row for `label`, or nullptr for a label no row holds.
constexpr const Row* Find(std::string_view label) noexcept {
    for (const Row& row : Table) {
        if (row.label == label) {
            return &row;
        }
    }
    return nullptr;
}

// Every label, in the table's order.
inline constexpr std::array<std::string_view, Table.size()> All = [] {
    std::array<std::string_view, Table.size()> all{};
    for (std::size_t i = 0; i < Table.size(); ++i) {
        all[i] = Table[i].label;
    }
    return all;
}();

// Each vote names exactly one label, so that a vote reads as one label and
// back.
constexpr bool EachVoteHasOneLabel() noexcept {
    for (const CyrillicVote vote : {CyrillicVote::Win1251, CyrillicVote::Koi8r, CyrillicVote::Cp866}) {
        std::size_t rows = 0;
        for (const Row& row : Table) {
            rows += row.vote == vote ? 1U : 0U;
        }
        if (rows != 1) {
            return false;
        }
    }
    return true;
}
static_assert(EachVoteHasOneLabel());

}  // namespace label
}  // namespace glyphset
