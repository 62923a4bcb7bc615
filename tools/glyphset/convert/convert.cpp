#include "convert/convert.hpp"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "classify/classify.hpp"
#include "convert/own_names.hpp"
#include "glyphset/labels.hpp"
#include "label/asking.hpp"
#include "output/records.hpp"
#include "walk/folders.hpp"

namespace glyphset::tool {
namespace {

// The widest code-page name (MAC-CYRILLIC, WINDOWS-1251).
constexpr std::size_t PageColumnWidth = 12;

// A line as labelling prints it, the label in its column, with the code
// page converted from in a column of its own before the path.
std::string Listed(std::string_view label, SourcePage page, const std::string& path) {
    const std::string_view name = PageName(page);
    return std::string(label)
        .append(LabelColumnWidth - std::min(label.size(), LabelColumnWidth) + 2, ' ')
        .append(name)
        .append(PageColumnWidth - std::min(name.size(), PageColumnWidth) + 2, ' ')
        .append(path);
}

// The code page that goes by this label, if one does.
bool CodePageLabelled(std::string_view label, CodePage& page) noexcept {
    for (const CodePage candidate : {CodePage::Win1251, CodePage::Koi8r, CodePage::Cp866}) {
        if (VoteLabel(candidate) == label) {
            page = candidate;
            return true;
        }
    }
    return false;
}

std::string Plural(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The protocol's Content for --to-utf8: the whole-file judge over the
// first read, then the code page it picked over the second, so that no file
// needs to fit in memory.  A LAT head is a candidate only for its body: one
// whose body is 7-bit or UTF-8 is simply not a candidate.
class JudgedContent final : public Content {
public:
    // What the module's label said of the head: a code page, LAT, or
    // nothing (it could not read the file).
    enum class Head : std::uint8_t { CodePage, Latin, Unread };
    explicit JudgedContent(Head head) : head_(head), judge_(std::make_unique<WholeFileJudge>()) {}
    void Feed(std::string_view chunk) override { judge_->Feed(chunk); }
    bool Decide(Skip& skip, std::string& detail) override;
    bool Convert(std::string_view chunk, std::string& out) override { return AppendDecoded(page_, chunk, out); }

    // Whether the judge saw the file at all, and whether it was one to
    // count; the page converted from.
    [[nodiscard]] bool Judged() const noexcept { return judged_; }
    [[nodiscard]] bool Candidate() const noexcept { return candidate_; }
    [[nodiscard]] SourcePage Page() const noexcept { return page_; }

private:
    Head head_;
    std::unique_ptr<WholeFileJudge> judge_;  // 68 KB of counts: not on the stack
    bool judged_ = false;
    bool candidate_ = true;
    SourcePage page_ = SourcePage::Win1251;
};

}  // namespace

bool JudgedContent::Decide(Skip& skip, std::string& detail) {
    judged_ = true;
    if (head_ == Head::Latin && (!judge_->EightBitBody() || judge_->WellFormedUtf8())) {
        candidate_ = false;
        skip = Skip::AlreadyUtf8;
        return false;
    }
    const Verdict verdict = judge_->Finish();
    page_ = verdict.page;
    if (verdict.convert) {
        return true;
    }
    // A file the module could not read is a candidate only for a verdict
    // to convert it: what else it is was never the conversion's business.
    candidate_ = head_ != Head::Unread;
    skip = SkipOf(verdict.no);
    if (!verdict.readsAs.empty()) {
        detail = "reads as ";
        detail.append(verdict.readsAs);
    } else if (skip == Skip::Undefined) {
        detail = PageName(verdict.page);
    }
    return false;
}

Converter::Converter(ConvertSettings settings, Labeler label, ConvertReport& report)
    : settings_(settings), label_(std::move(label)), report_(report) {}

void Converter::File(const Found& found) {
    ++seen_;
    report_.Progress(seen_);
    if (SweepTemporary(found, settings_.dryRun)) {
        return;  // a file of the tool's own, left by a run that was killed
    }
    if (settings_.undo) {
        Restore(found);
    } else {
        Convert(found);
    }
}

void Converter::Problem(std::string path, std::string reason) {
    ++problems_;
    failed_ = true;
    report_.Skipped(path, reason);
}

void Converter::Count(const std::string& path, Skip skip, const std::string& detail) {
    skipped_[static_cast<std::size_t>(skip)] += 1;
    failed_ = failed_ || SkipIsFailure(skip);
    const std::string verb = settings_.undo ? "not restored: " : "not converted: ";
    report_.Skipped(path, verb + std::string(SkipReason(skip)) + (detail.empty() ? "" : " (" + detail + ")"));
}

void Converter::Convert(const Found& found) {
    std::string original;
    std::uint64_t tag = 0;
    if (ParseBackupName(found.name, original, tag) && KeptByEarlierRun(found, tag)) {
        ++keptEarlier_;  // an original kept by an earlier run: never converted itself
        return;
    }
    // Another user's file, whose access time no read of the user's keeps: one
    // the user may not replace is not read at all, not even for its label.
    // Whether it is a candidate is not known, so only one the user named is
    // said apart; those in a folder are counted.
    Outcome refused;
    if (RefusedUnread(found, refused)) {
        if (found.folder == WholeNameFolder()) {
            Count(found.path, refused.skip, refused.detail);
        } else {
            ++notRead_;
        }
        return;
    }
    // Asked through the folder the walk holds open, never by a path that a
    // link swapped in above the file could lead elsewhere.
    const Answer answer = label_(NameWithin(place_, found.folder, found.name, found.path));
    if (!answer.problem.empty()) {
        Problem(found.path, answer.problem);
        return;
    }
    const std::string& label = answer.label;
    if (answer.leftOut) {
        return;  // left out by --only
    }
    CodePage labelled = CodePage::Win1251;
    const bool latin = label == label::Latin;
    // The module answers "" for a file it could not read: on Windows one
    // another program holds without sharing reads.  The conversion looks
    // at it itself, so that such a file is reported, never skipped in silence.
    const bool unread = label == label::Empty;
    if (!latin && !unread && !CodePageLabelled(label, labelled)) {
        return;  // UTF-8, binary, too short...: not a candidate
    }
    const JudgedContent::Head head = latin    ? JudgedContent::Head::Latin
                                     : unread ? JudgedContent::Head::Unread
                                              : JudgedContent::Head::CodePage;
    const std::size_t waiting = pending_.size();
    Outcome outcome;
    std::unique_ptr<JudgedContent> content;
    try {
        content = std::make_unique<JudgedContent>(head);
        outcome = ConvertFile(found, settings_.dryRun, *content, pending_);
        if (outcome.retry) {
            // Another run holds the folder: the waiting files go in place
            // first, so that this run waits holding no folder.
            CommitPending();
            content = std::make_unique<JudgedContent>(head);
            outcome = ConvertFile(found, settings_.dryRun, *content, pending_);
        }
    } catch (const std::bad_alloc&) {
        if (!content) {
            Count(found.path, Skip::Failed, "not enough memory to convert it");
            return;
        }
        outcome = {false, Skip::Failed, "not enough memory to convert it"};
    }
    // A LAT file is a candidate only for what its body holds: one whose body
    // was not judged (a link, a file the user may not replace, whose access
    // time the read would move) is none.
    if (unread && !content->Judged() && !outcome.inUse) {
        return;  // nothing read: an empty file, one the user may not read
    }
    if (!content->Candidate() || (latin && !content->Judged())) {
        return;
    }
    if (!outcome.done) {
        Count(found.path, outcome.skip, outcome.detail);
        return;
    }
    const SourcePage page = content->Page();
    if (pending_.size() > waiting) {
        pendingLines_.emplace_back(found.path, Listed(label, page, found.path));
        if (BatchFull(pending_, settings_.folderBudget)) {
            CommitPending();
        }
        return;
    }
    ++done_;
    if (latin) {
        bodyOnly_.push_back(Listed(label, page, found.path));
    } else if (!settings_.quiet) {
        report_.Line(Listed(label, page, found.path));
    }
}

void Converter::CommitPending() {
    const std::vector<Outcome> outcomes = CommitFiles(pending_);
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const auto& [path, line] = pendingLines_[i];
        if (!outcomes[i].done) {
            Count(path, outcomes[i].skip, outcomes[i].detail);
        } else {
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
        report_.Line(path.substr(0, path.size() - (std::string_view(found.name).size() - original.size())));
    }
}

void Converter::Finish() {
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
    // What was left alone for its content apart from what made the exit status 1.
    std::string skips;
    std::string failures;
    for (std::size_t kind = 0; kind < SkipKinds; ++kind) {
        if (skipped_[kind] > 0) {
            std::string& list = SkipIsFailure(static_cast<Skip>(kind)) ? failures : skips;
            list.append(list.empty() ? "" : ", ")
                .append(std::to_string(skipped_[kind]))
                .append(" ")
                .append(SkipCounted(static_cast<Skip>(kind)));
        }
    }
    if (!skips.empty()) {
        summary += (settings_.dryRun ? "; would leave alone: " : "; left alone: ") + skips;
    }
    if (!failures.empty()) {
        const std::string verb = settings_.undo ? "restore" : "convert";
        summary += (settings_.dryRun ? "; cannot " : "; could not ") + verb + " (exit status 1): " + failures;
    }
    if (keptEarlier_ > 0) {
        summary += "; " + Plural(keptEarlier_, "original", "originals") + " kept by an earlier conversion";
    }
    if (notRead_ > 0) {
        summary += "; " + Plural(notRead_, "file", "files") + " of other users that could not be converted " +
                   (notRead_ == 1 ? "was" : "were") + " not read";
    }
    if (problems_ > 0) {
        summary += "; " + Plural(problems_, "name", "names") + " could not be walked";
    }
    if (notEntered_ > 0) {
        summary += "; " + Plural(notEntered_, "subfolder", "subfolders") + " not entered (-r enters them)";
    }
    report_.Line(summary);
}

}  // namespace glyphset::tool
