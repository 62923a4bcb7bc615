/*
 * Maps a verdict to a kind of skip, and a kind to its words and its effect on the exit status. The
 * words are found by position and failure is decided by order, so moving or adding a `Skip` value
 * means revisiting both the table and the comparison.
 */
#include "convert/skip.hpp"

#include <array>

namespace glyphset::tool {
namespace {

// What each skip says on standard error, and the few words that count it
// in the summary, in the order of `Skip`.
struct SkipWords {
    std::string_view reason;
    std::string_view counted;
};
constexpr std::array<SkipWords, SkipKinds> SkipTable{{
    {"not a regular file", "not a regular file"},
    {"not text", "not text"},
    {"already holds UTF-8 text", "already UTF-8"},
    {"reads as Western text (8-bit letters inside Latin words)", "Western text"},
    {"does not read as Cyrillic text", "other script"},
    {"no Cyrillic code page reads the whole file clearly", "unclear text"},
    {"a byte the code page does not define", "undefined byte"},
    {"a symbolic link", "symbolic link"},
    {"has more than one name (hard links)", "hard-linked"},
    {"cannot be replaced", "not replaceable"},
    {"changed while being converted", "changed meanwhile"},
    {"its backup name is taken", "backup name taken"},
    {"name too long for a backup name", "name too long"},
    {"failed", "failed"},
    {"the converted file is not the one glyphset wrote", "converted file changed"},
}};
// Ties the count to the last value of `Skip`, not to the rows' order: two swapped rows still
// compile and give the wrong words.
static_assert(static_cast<std::size_t>(Skip::NotOurs) + 1 == SkipKinds, "one row per kind of skip");

const SkipWords& WordsOf(Skip skip) noexcept {
    const auto index = static_cast<std::size_t>(skip);
    // A value outside the table gets the words of `Failed` instead of an index past the end.
    return SkipTable[index < SkipTable.size() ? index : static_cast<std::size_t>(Skip::Failed)];
}

}  // namespace

std::string_view SkipReason(Skip skip) noexcept {
    return WordsOf(skip).reason;
}

std::string_view SkipCounted(Skip skip) noexcept {
    return WordsOf(skip).counted;
}

bool SkipIsFailure(Skip skip) noexcept {
    // `Link` is the last kind that is no failure: it has value 7, so 8 (`HardLinked`) to 14
    // (`NotOurs`) return true.
    return skip > Skip::Link;
}

Skip SkipOf(Verdict::No no) noexcept {
    switch (no) {
        case Verdict::No::NotText:
            return Skip::NotText;
        case Verdict::No::AlreadyUtf8:
            return Skip::AlreadyUtf8;
        case Verdict::No::Western:
            return Skip::NotCyrillic;
        case Verdict::No::OtherScript:
            return Skip::OtherScript;
        case Verdict::No::Undefined:
            return Skip::Undefined;
        // `None` is no refusal and has no skip of its own, so it shares the result of `Unclear`,
        // as does a value outside the enum.
        case Verdict::No::None:
        case Verdict::No::Unclear:
            break;
    }
    return Skip::Unclear;
}

}  // namespace glyphset::tool
