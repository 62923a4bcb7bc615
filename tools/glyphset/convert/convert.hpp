// Converting Cyrillic code-page text to UTF-8 in place, and back.
//
// The module's label saw 64 bytes; a file is rewritten only when the whole
// of it reads as text in one Cyrillic code page (judge.hpp), and from that
// page, whatever its head was labelled.  The original is never copied or rewritten:
// its inode is kept whole under a backup name whose tag records the
// converted file as it was written, so that undo gives it back only while
// the converted file is still the tool's own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classify/classify.hpp"
#include "convert/convert_protocol.hpp"
#include "convert/convert_settings.hpp"
#include "convert/judge.hpp"
#include "label/labeller.hpp"
#include "walk/walk.hpp"

namespace glyphset::tool {

// The code pages of the module's vote, which a label names.
using CodePage = CyrillicVote;

// Why a file was not converted (or not restored).  The order is the order
// of the summary.
enum class Skip : std::uint8_t {
    // The content says no: not counted as a failure.
    NotRegular,   // a device, a FIFO, a socket: not a file to rewrite
    NotText,      // a control byte (other than TAB, LF, CR, FF and one final Ctrl-Z)
    AlreadyUtf8,  // the file already holds UTF-8 text
    NotCyrillic,  // 8-bit letters inside Latin words: a Western code page
    OtherScript,  // reads as another script's text (Greek, Hebrew, Arabic, East Asian)
    Unclear,      // no Cyrillic code page reads it clearly (pages mixed in one file)
    Undefined,    // a byte the code page that reads it best does not define
    Link,         // a symbolic link (never followed; its target is converted by its own name)
    // The file is a candidate, but could not be converted: exit status 1.
    HardLinked,     // more than one name: converting one would leave the others behind
    CannotReplace,  // no write right on the file or on its folder
    Changed,        // changed while it was being converted (or swapped under its name)
    BackupTaken,    // the backup name is taken by a file the tool did not make
    NameTooLong,    // no room for the backup name
    Failed,         // a system call failed (the reason says which)
    // Undo only.
    NotOurs,      // the converted file changed since the tool wrote it
    NoConverted,  // the converted file is gone
};
inline constexpr std::size_t SkipKinds = 16;

// The reason on standard error, and the few words that count it in the summary.
[[nodiscard]] std::string_view SkipReason(Skip skip) noexcept;
[[nodiscard]] std::string_view SkipCounted(Skip skip) noexcept;
// True for the skips that make the exit status 1.
[[nodiscard]] bool SkipIsFailure(Skip skip) noexcept;

// The skip for what the whole-file judge says no for.
[[nodiscard]] Skip SkipOf(Verdict::No no) noexcept;

// ---- Backups ----

// "NAME.before-utf8.0123456789abcdef": the tag is the original's size and
// modification second, which a copy (cp -a, rsync -a) keeps, so that a name
// of the form whose file does not match it is a user's own, not a backup.
// Whether the converted file is still the one written is judged by its
// content when it is undone, never by the tag.
[[nodiscard]] std::uint64_t Tag(std::uint64_t size, std::int64_t modifiedSeconds) noexcept;
inline constexpr std::string_view BackupMark = ".before-utf8.";
[[nodiscard]] std::string BackupName(std::string_view name, std::uint64_t tag);
// True, with the converted file's name and the tag, when `name` has the
// backup form.
[[nodiscard]] bool ParseBackupName(std::string_view name, std::string& original, std::uint64_t& tag);

// ---- The steps that write users' files (convert_protocol.cpp) ----

struct Outcome {
    bool done = false;
    Skip skip = Skip::Failed;
    std::string detail;  // for Failed: the call and the system's message
    // The folder is held by another glyphset run: put the waiting files in
    // place (which lets go of their folders), then ask again.  Within the
    // protocol's own steps: another program had the file open for a moment
    // (every name is as it was), so the steps are taken again after a pause.
    bool retry = false;
    // Undo: the name only looks like a backup; nothing to say about it.
    bool ignored = false;
    // Another program holds the file (it could not be opened for that).
    bool inUse = false;

    // The file is converted (or restored; on a dry run: it would be).
    [[nodiscard]] static Outcome Done() {
        Outcome outcome;
        outcome.done = true;
        return outcome;
    }
};

// One file: judged by `content` over every byte, then, unless this is a
// dry run, converted into a new file beside the original and added to
// `batch`, for CommitFiles to put in place.
struct Prepared;
struct PreparedDeleter {
    void operator()(Prepared* prepared) const noexcept;
};
using PreparedFile = std::unique_ptr<Prepared, PreparedDeleter>;
[[nodiscard]] Outcome ConvertFile(const Found& found, bool dryRun, Content& content, std::vector<PreparedFile>& batch);

// True when the batch should be put in place before it grows: it holds a
// locked folder for each folder it touches, `folderBudget` at most.
[[nodiscard]] bool BatchFull(const std::vector<PreparedFile>& batch, std::size_t folderBudget) noexcept;

// Flushes the prepared files to disk, then puts each in its original's
// place, keeping the original under its backup name: one outcome per file,
// in order.  Empties `files`.  `watch`, when given, is told of each moment
// that matters between the steps.
[[nodiscard]] std::vector<Outcome> CommitFiles(std::vector<PreparedFile>& files, Watch* watch = nullptr);

// Puts the original kept in `found` (a backup) back under `original`, when
// converting it again gives exactly the file there now, or when no file is
// there at all (a run killed between the two renames of a Windows exchange).
[[nodiscard]] Outcome RestoreFile(const Found& found, const std::string& original, std::uint64_t tag, bool dryRun,
                                  Watch* watch = nullptr);

// True when `found`, named like a backup, is one: its tag is its own.
[[nodiscard]] bool KeptByEarlierRun(const Found& found, std::uint64_t tag);

// True when `found` is a file the tool made in an earlier run that was
// killed: removed (unless on a dry run) when what it holds proves it is the
// tool's own.
[[nodiscard]] bool SweepTemporary(const Found& found, bool dryRun);

// ---- The action ----

// What the conversion tells the user; main writes it to the console.
class ConvertReport {
public:
    ConvertReport() = default;
    ConvertReport(const ConvertReport&) = delete;
    ConvertReport& operator=(const ConvertReport&) = delete;
    virtual ~ConvertReport() = default;
    virtual void Line(const std::string& text) = 0;                             // standard output
    virtual void Skipped(const std::string& path, const std::string& why) = 0;  // standard error
    virtual void Progress(std::size_t done) = 0;
};

// Takes the walk's files and converts (or restores) each.  `label` asks
// the module, as labelling does; an answer that cannot be trusted (the
// process ran out of descriptors) fails the run, as it does there.
class Converter final : public WalkSink {
public:
    using Labeler = Labeller::Ask;
    Converter(ConvertSettings settings, Labeler label, ConvertReport& report);

    void File(const Found& found) override;
    void Problem(std::string path, std::string reason) override;
    // Names from a pipe wait for more: what is written is put in place now.
    void Pause() override { CommitPending(); }
    void NotEntered(const std::string& /*path*/) override { ++notEntered_; }

    // The last lines: the body-only candidates of a dry run, then the summary.
    void Finish();
    [[nodiscard]] bool Failed() const noexcept { return failed_; }

private:
    void Convert(const Found& found);
    void Restore(const Found& found);
    void Count(const std::string& path, Skip skip, const std::string& detail);
    void CommitPending();

    ConvertSettings settings_;
    Labeler label_;
    ConvertReport& report_;
    std::size_t seen_ = 0;
    std::size_t done_ = 0;
    std::size_t keptEarlier_ = 0;  // originals of an earlier conversion, left alone
    std::size_t notRead_ = 0;      // other users' files in the folders, decided unread
    std::size_t problems_ = 0;
    std::size_t notEntered_ = 0;  // subfolders of a named folder, without -r
    std::vector<std::size_t> skipped_ = std::vector<std::size_t>(SkipKinds);
    std::vector<std::string> bodyOnly_;  // dry run: LAT heads with a code-page body
    // Written beside their originals, waiting for one flush to disk.
    std::vector<PreparedFile> pending_;
    std::vector<std::pair<std::string, std::string>> pendingLines_;  // path, line
    bool failed_ = false;
};

}  // namespace glyphset::tool
