/*
 * Converts Cyrillic text files from an 8-bit code page to UTF-8, or puts the originals back, one
 * found file at a time. File sends each to Convert or Restore by settings_.undo. Convert picks
 * candidates by their label, then hands ConvertFile a judge that checks the whole text before
 * decoding it; files may gather in pending_ until CommitPending puts them in place. Counts of
 * done, skipped and problem files build up in the Converter, and Finish commits what still waits
 * and turns them into the summary, so it comes after the last File.
 */
#include "convert.hpp"

#include <array>
#include <charconv>
#include <cstdio>
#include <new>
#include <utility>

#include "classify/classify.hpp"
#include "glyphset/labels.hpp"
#include "records.hpp"

namespace glyphset::tool {
namespace {

constexpr std::uint8_t Tab = 0x09;
constexpr std::uint8_t LineFeed = 0x0A;
constexpr std::uint8_t FormFeed = 0x0C;
constexpr std::uint8_t CarriageReturn = 0x0D;
constexpr std::uint8_t CtrlZ = 0x1A;
constexpr std::uint8_t Delete = 0x7F;

// The 64-bit FNV-1a parameters. Tags made with them end up in backup names on disk, so other
// values would give the same file a different tag.
constexpr std::uint64_t FnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t FnvPrime = 0x100000001b3ULL;

// A 64-bit tag in hexadecimal, four bits a digit.
constexpr std::size_t TagDigits = 16;

constexpr bool IsCyrillicUtf8Lead(std::uint8_t byte) noexcept {
    return byte == 0xD0U || byte == 0xD1U;  // U+0400..U+047F
}

SampleView Bytes(std::string_view text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// FNV-1a over the eight bytes of the value, lowest first. Shifting instead of reading memory gives
// the same hash on machines of either byte order.
std::uint64_t Mix(std::uint64_t hash, std::uint64_t value) noexcept {
    for (int shift = 0; shift < 64; shift += 8) {
        hash = (hash ^ ((value >> shift) & 0xFFU)) * FnvPrime;
    }
    return hash;
}

// A line as labelling prints it: the label in its column, then the path.
std::string Listed(CodePage page, const std::string& path) {
    const std::string_view label = VoteLabel(page);
    // Pads to the column width plus two spaces. The subtraction is unsigned, so a label must not
    // be longer than LabelColumnWidth.
    return std::string(label).append(LabelColumnWidth - label.size() + 2, ' ').append(path);
}

// The code page that goes by this label, if one does.
bool CodePageLabelled(std::string_view label, CodePage& page) noexcept {
    // These three are the code pages a label can select for conversion; for any other label `page`
    // keeps its value.
    for (const CodePage candidate : {CodePage::Win1251, CodePage::Koi8r, CodePage::Cp866}) {
        if (VoteLabel(candidate) == label) {
            page = candidate;
            return true;
        }
    }
    return false;
}

// A count of 1 gives "1 file"; 0 and 2 give "0 files" and "2 files".
std::string Plural(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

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
    {"the whole file reads as another code page", "another code page"},
    {"a byte the code page does not define", "undefined byte"},
    {"too large", "too large"},
    {"a symbolic link", "symbolic link"},
    {"has more than one name (hard links)", "hard-linked"},
    {"cannot be replaced", "not replaceable"},
    {"changed while being converted", "changed meanwhile"},
    {"its backup name is taken", "backup name taken"},
    {"name too long for a backup name", "name too long"},
    {"failed", "failed"},
    {"the converted file is not the one glyphset wrote", "converted file changed"},
    {"the converted file is gone", "converted file gone"},
}};
// This ties the row count to the last kind, not the rows to their kinds: a new kind needs its row
// at the same position, and a row left out at the end would compile as empty words.
static_assert(static_cast<std::size_t>(Skip::NoConverted) + 1 == SkipKinds, "one row per kind of skip");

const SkipWords& WordsOf(Skip skip) noexcept {
    const auto index = static_cast<std::size_t>(skip);
    // A value outside the table gets the words of Failed instead of a read past the end.
    return SkipTable[index < SkipTable.size() ? index : static_cast<std::size_t>(Skip::Failed)];
}

// The protocol's Content over a whole-buffer Judge: the bytes are kept
// until the judge has seen them all, and its text is handed on at the
// first piece of the second read.
class JudgeContent final : public Content {
public:
    explicit JudgeContent(const Judge& judge) : judge_(judge) {}
    void Feed(std::string_view chunk) override { bytes_.append(chunk); }
    bool Decide(Skip& skip, std::string& /*detail*/) override {
        // The judge's own explanation does not pass through `detail`: the lambda in
        // Converter::Convert leaves it in a local variable there.
        const bool convert = judge_(bytes_, converted_, skip);
        bytes_ = std::string();
        return convert;
    }
    bool Convert(std::string_view /*chunk*/, std::string& out) override {
        // The whole text goes out on the first call; later calls find converted_ empty and append
        // nothing, so the number of chunks does not matter.
        out.append(converted_);
        converted_ = std::string();
        return true;
    }

private:
    // Held by reference: the Judge must outlive this object, so pass a named one, not a lambda
    // that would become a temporary.
    const Judge& judge_;
    std::string bytes_;
    std::string converted_;
};

}  // namespace

std::string_view SkipReason(Skip skip) noexcept {
    return WordsOf(skip).reason;
}

std::string_view SkipCounted(Skip skip) noexcept {
    return WordsOf(skip).counted;
}

bool SkipIsFailure(Skip skip) noexcept {
    // Rests on the order of Skip: kinds up to and including Link leave the run a success, later
    // ones make it fail. A new kind has to go on the right side of Link.
    return skip > Skip::Link;
}

// Bytes from 0x80 up pass, since the code pages put letters there. Ctrl-Z passes as the very last
// byte, the old DOS end-of-file mark; one followed by anything, even a line feed, makes the file
// not text. Empty input is text.
bool IsWholeText(std::string_view bytes) noexcept {
    const SampleView view = Bytes(bytes);
    for (std::size_t i = 0; i < view.size(); ++i) {
        const std::uint8_t byte = view[i];
        if (byte >= 0x20U && byte != Delete) {
            continue;
        }
        const bool kept = byte == Tab || byte == LineFeed || byte == CarriageReturn || byte == FormFeed ||
                          (byte == CtrlZ && i + 1 == view.size());
        if (!kept) {
            return false;
        }
    }
    return true;
}

// True for text that is UTF-8 throughout, plain ASCII included, and also for broken or mixed text
// with two Cyrillic letters in a row: D0 9F D1 80 is enough, whatever surrounds it.
bool HoldsUtf8Text(std::string_view bytes) noexcept {
    const SampleView view = Bytes(bytes);
    if (IsWellFormedUtf8(view)) {
        return true;
    }
    // Two UTF-8 Cyrillic letters in a row: lead, continuation, lead,
    // continuation.  Each index is checked against the size before reading.
    for (std::size_t i = 0; i + 3 < view.size(); ++i) {
        if (IsCyrillicUtf8Lead(view[i]) && IsUtf8Continuation(view[i + 1]) && IsCyrillicUtf8Lead(view[i + 2]) &&
            IsUtf8Continuation(view[i + 3])) {
            return true;
        }
    }
    return false;
}

// A word is a run of ASCII letters and 8-bit bytes. One with both kinds is mixed, as "caf" plus
// E9; one of 8-bit bytes alone speaks for Cyrillic; pure ASCII words count for neither. Two mixed
// words against one 8-bit word give true, a tie gives false.
bool ReadsAsWesternText(std::string_view bytes) noexcept {
    std::size_t mixedWords = 0;
    std::size_t eightBitWords = 0;
    bool latin = false;
    bool eightBit = false;
    auto endWord = [&] {
        mixedWords += latin && eightBit ? 1U : 0U;
        eightBitWords += !latin && eightBit ? 1U : 0U;
        latin = false;
        eightBit = false;
    };
    for (const std::uint8_t byte : Bytes(bytes)) {
        if (byte >= 0x80U) {
            // Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 0x61, while '['
            // (0x5B) becomes 0x7B, just past 'z'.
            eightBit = true;
        } else if ((byte | 0x20U) >= 'a' && (byte | 0x20U) <= 'z') {
            latin = true;
        } else {
            endWord();
        }
    }
    // Counts a word that runs up to the end of the text with no separator after it.
    endWord();
    return mixedWords > eightBitWords;
}

CodePage WholeFileVote(std::string_view bytes) noexcept {
    // The vote counts in 32 bits; LargestConverted keeps them from overflowing.
    return VoteCyrillicEncoding(Bytes(bytes));
}

// Looks past the first SampleSize bytes, so text no longer than that gives false whatever it
// holds.
bool HasEightBitBody(std::string_view bytes) noexcept {
    const SampleView view = Bytes(bytes);
    for (std::size_t i = SampleSize; i < view.size(); ++i) {
        if (view[i] >= 0x80U) {
            return true;
        }
    }
    return false;
}

// Size goes in first, then time; swapping them would change the tag. A negative time is hashed as
// its 64-bit two's complement pattern.
std::uint64_t Tag(std::uint64_t size, std::int64_t modifiedSeconds) noexcept {
    return Mix(Mix(FnvOffset, size), static_cast<std::uint64_t>(modifiedSeconds));
}

// The digits are zero-padded to a fixed width, which lets ParseBackupName cut them off by count:
// tag 0xab becomes 00000000000000ab. The array has one more char for the terminator snprintf
// writes, which is not appended.
std::string BackupName(std::string_view name, std::uint64_t tag) {
    std::array<char, TagDigits + 1> digits{};
    std::snprintf(digits.data(), digits.size(), "%016llx", static_cast<unsigned long long>(tag));
    return std::string(name).append(BackupMark).append(digits.data(), TagDigits);
}

bool ParseBackupName(std::string_view name, std::string& original, std::uint64_t& tag) {
    // With equality refused too, at least one character is left for the original name.
    if (name.size() <= BackupMark.size() + TagDigits) {
        return false;
    }
    const std::string_view digits = name.substr(name.size() - TagDigits);
    const std::string_view stem = name.substr(0, name.size() - TagDigits);
    if (!stem.ends_with(BackupMark)) {
        return false;
    }
    // from_chars would also take upper-case digits, but BackupName writes lower case, so a name
    // with 'A' to 'F' here is not one of its own.
    for (const char c : digits) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), tag, 16);
    if (ec != std::errc{} || end != digits.data() + digits.size()) {
        return false;
    }
    // Takes off one mark and tag, the last; a name that carries two keeps the first pair as part
    // of the original.
    original = std::string(stem.substr(0, stem.size() - BackupMark.size()));
    return true;
}

Converter::Converter(ConvertSettings settings, Labeler label, ConvertReport& report)
    : settings_(settings), label_(std::move(label)), report_(report) {}

void Converter::File(const Found& found) {
    ++seen_;
    report_.Progress(seen_);
    // Comes before the choice of direction, so that a leftover temporary file is neither converted
    // nor looked at as a backup. It has already been counted in seen_.
    if (SweepTemporary(found, settings_.dryRun)) {
        return;  // a file of the tool's own, left by a run that was killed
    }
    if (settings_.undo) {
        Restore(found);
    } else {
        Convert(found);
    }
}

// Kept apart from skipped_: these names have a total of their own in the summary, and each one
// makes the run fail. Convert also comes here when labelling a file reports a problem.
void Converter::Problem(std::string path, std::string reason) {
    ++problems_;
    failed_ = true;
    report_.Skipped(path, reason);
}

// Builds one line from the verb, the reason and any detail in brackets, such as "not converted:
// not text". Whether the run fails depends on the kind of skip.
void Converter::Count(const std::string& path, Skip skip, const std::string& detail) {
    skipped_[static_cast<std::size_t>(skip)] += 1;
    failed_ = failed_ || SkipIsFailure(skip);
    const std::string verb = settings_.undo ? "not restored: " : "not converted: ";
    report_.Skipped(path, verb + std::string(SkipReason(skip)) + (detail.empty() ? "" : " (" + detail + ")"));
}

void Converter::Convert(const Found& found) {
    std::string original;
    std::uint64_t tag = 0;
    // The name alone is not enough: a file that merely looks like a backup, and that
    // KeptByEarlierRun does not confirm, goes on to be labelled like any other.
    if (ParseBackupName(found.name, original, tag) && KeptByEarlierRun(found, tag)) {
        ++keptEarlier_;  // an original kept by an earlier run: never converted itself
        return;
    }
    const Answer answer = label_(found.path);
    if (!answer.problem.empty()) {
        Problem(found.path, answer.problem);
        return;
    }
    const std::string& label = answer.label;
    // For a LAT file this is just a starting value; the judge replaces it with the vote of the
    // whole file.
    CodePage page = CodePage::Win1251;
    const bool latin = label == label::Latin;
    if (!latin && !CodePageLabelled(label, page)) {
        return;  // UTF-8, binary, too short...: not a candidate
    }
    bool candidate = true;
    std::string detail;
    bool judged = false;
    // Runs inside ConvertFile, and can run again on a retry. It reports through the locals it
    // captures: `page` for the listing, `detail` for the skip message, `candidate` and `judged`
    // for the silent return below.
    const Judge judge = [&](std::string_view bytes, std::string& converted, Skip& skip) {
        judged = true;
        // A LAT head with UTF-8 after it is simply UTF-8 text.
        if (latin && (!HasEightBitBody(bytes) || IsWellFormedUtf8(Bytes(bytes)))) {
            // No skip is set, because the file is passed over without being counted or mentioned.
            candidate = false;
            return false;
        }
        if (!IsWholeText(bytes)) {
            skip = Skip::NotText;
            return false;
        }
        // Decoding such bytes as a code page would encode them twice: D0 9F, one letter in UTF-8,
        // would be read as two Windows-1251 letters.
        if (HoldsUtf8Text(bytes)) {
            skip = Skip::AlreadyUtf8;
            return false;
        }
        if (ReadsAsWesternText(bytes)) {
            skip = Skip::NotCyrillic;
            return false;
        }
        const CodePage vote = WholeFileVote(bytes);
        // A LAT head names no code page, so the vote supplies it. Otherwise the vote has to
        // confirm the label, since a wrong code page would still decode, into the wrong letters.
        if (latin) {
            page = vote;
        } else if (vote != page) {
            skip = Skip::VoteDisagrees;
            // Appended piece by piece: GCC 12 for 32-bit Windows falsely
            // warns (-Wrestrict) of "..." + std::string&& here.
            detail = "labelled ";
            detail.append(VoteLabel(page)).append(" by its head, ");
            detail.append(VoteLabel(vote)).append(" by the whole file");
            return false;
        }
        std::string problem;
        if (!DecodeToUtf8(page, bytes, converted, problem)) {
            // A false return with an empty problem means a byte without a meaning in the code
            // page; the detail then names the charset.
            skip = problem.empty() ? Skip::Undefined : Skip::Failed;
            detail = problem.empty() ? std::string(CharsetOf(VoteLabel(page))) : problem;
            return false;
        }
        return true;
    };
    const std::size_t waiting = pending_.size();
    Outcome outcome;
    try {
        JudgeContent content(judge);
        outcome = ConvertFile(found, settings_.dryRun, content, pending_);
        if (outcome.retry) {
            // Another run holds the folder: the waiting files go in place
            // first, so that this run waits holding no folder.
            CommitPending();
            // A fresh content, as the first may already hold bytes, and Feed would append the
            // second reading to them.
            JudgeContent again(judge);
            outcome = ConvertFile(found, settings_.dryRun, again, pending_);
        }
    } catch (const std::bad_alloc&) {
        outcome = {false, Skip::Failed, "not enough memory to convert it"};
    }
    // A LAT file is a candidate only for what its body holds: one whose body
    // was not judged (a link, a file the user may not replace, whose access
    // time the read would move, one too large to read) is none.
    if (!candidate || (latin && !judged)) {
        return;
    }
    if (!outcome.done) {
        // What the judge said comes first, as it is more exact about the text; ConvertFile's
        // detail fills in when the judge gave none.
        Count(found.path, outcome.skip, detail.empty() ? outcome.detail : detail);
        return;
    }
    if (pending_.size() > waiting) {
        pendingLines_.emplace_back(found.path, Listed(page, found.path));
        if (BatchFull(pending_)) {
            CommitPending();
        }
        return;
    }
    ++done_;
    if (latin) {
        // Held back for Finish, which prints these under their own heading even when quiet is set.
        bodyOnly_.push_back(Listed(page, found.path));
    } else if (!settings_.quiet) {
        report_.Line(Listed(page, found.path));
    }
}

void Converter::CommitPending() {
    const std::vector<Outcome> outcomes = CommitFiles(pending_);
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const auto& [path, line] = pendingLines_[i];
        if (!outcomes[i].done) {
            Count(path, outcomes[i].skip, outcomes[i].detail);
        } else {
            // Counted and listed here, after the commit, because until then a file can still end
            // as a skip.
            ++done_;
            if (!settings_.quiet) {
                report_.Line(line);
            }
        }
    }
    pendingLines_.clear();
}

void Converter::Restore(const Found& found) {
    std::string original;
    std::uint64_t tag = 0;
    if (!ParseBackupName(found.name, original, tag)) {
        return;  // only the tool's own backups are looked at
    }
    Outcome outcome;
    try {
        // Gets the name and tag read from the backup's own name; its outcome decides between
        // ignored, skipped and restored.
        outcome = RestoreFile(found, original, tag, settings_.dryRun);
    } catch (const std::bad_alloc&) {
        outcome = {false, Skip::Failed, "not enough memory to restore it"};
    }
    if (outcome.ignored) {
        return;  // a user's file that only looks like a backup
    }
    if (!outcome.done) {
        Count(found.path, outcome.skip, outcome.detail);
        return;
    }
    ++done_;
    if (!settings_.quiet) {
        // The name the original goes back to, in the folder of the backup.
        const std::string& path = found.path;
        // The sizes differ by the mark and its 16 digits, and that many characters come off the
        // end. This relies on the path ending in found.name.
        report_.Line(path.substr(0, path.size() - (std::string_view(found.name).size() - original.size())));
    }
}

void Converter::Finish() {
    // Has to precede the summary: files still waiting change done_ and skipped_ when they are
    // committed.
    CommitPending();
    if (!bodyOnly_.empty()) {
        report_.Line("Labelled LAT by their first 64 bytes, with a Cyrillic code page after them:");
        for (const std::string& line : bodyOnly_) {
            report_.Line(line);
        }
    }
    std::string summary;
    if (settings_.undo) {
        summary = (settings_.dryRun ? "would restore " : "restored ") + Plural(done_, "file", "files");
    } else {
        summary = (settings_.dryRun ? "would convert " : "converted ") + Plural(done_, "file", "files");
        if (settings_.dryRun && !bodyOnly_.empty()) {
            summary += " (" + std::to_string(bodyOnly_.size()) + " with a LAT head)";
        }
    }
    std::string skips;
    // Kinds appear in the order of Skip, those with a zero count left out. Three conversions and
    // two kinds of skip read "converted 3 files; left alone: 2 not text, 1 too large".
    for (std::size_t kind = 0; kind < SkipKinds; ++kind) {
        if (skipped_[kind] > 0) {
            skips.append(skips.empty() ? "" : ", ")
                .append(std::to_string(skipped_[kind]))
                .append(" ")
                .append(SkipCounted(static_cast<Skip>(kind)));
        }
    }
    if (!skips.empty()) {
        summary += (settings_.dryRun ? "; would leave alone: " : "; left alone: ") + skips;
    }
    if (keptEarlier_ > 0) {
        summary += "; " + Plural(keptEarlier_, "original", "originals") + " kept by an earlier conversion";
    }
    if (problems_ > 0) {
        summary += "; " + Plural(problems_, "name", "names") + " could not be walked";
    }
    report_.Line(summary);
}

}  // namespace glyphset::tool
