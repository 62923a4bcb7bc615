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
#include "judge.hpp"
#include "label/labeller.hpp"
#include "walk/walk.hpp"

namespace glyphset::tool {

// The code pages of the module's vote, which DecodeToUtf8 takes.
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
    TooLarge,     // larger than the tool reads into memory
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
inline constexpr std::size_t SkipKinds = 17;

// A text file larger than this is not read into memory.
inline constexpr std::uint64_t LargestConverted = std::uint64_t{256} << 20;

// Files written before one flush to disk puts them all in place, and the
// folders they are in (each held open meanwhile).
inline constexpr std::size_t CommitBatch = 4096;
inline constexpr std::size_t CommitBatchFolders = 256;

// The reason on standard error, and the few words that count it in the summary.
[[nodiscard]] std::string_view SkipReason(Skip skip) noexcept;
[[nodiscard]] std::string_view SkipCounted(Skip skip) noexcept;
// True for the skips that make the exit status 1.
[[nodiscard]] bool SkipIsFailure(Skip skip) noexcept;

// The skip for what the whole-file judge says no for.
[[nodiscard]] Skip SkipOf(Verdict::No no) noexcept;

// ---- Backups ----

// What the backup's tag binds: the original's identity and the converted
// file as written.  On POSIX `id` is the inode, `time` the modification time
// in nanoseconds; on Windows the file index and last-write time.
struct Written {
    std::uint64_t originalId = 0;
    std::uint64_t convertedId = 0;
    std::uint64_t convertedSize = 0;
    std::int64_t convertedTime = 0;
    std::uint64_t convertedHash = 0;
};

[[nodiscard]] std::uint64_t ContentHash(std::string_view bytes) noexcept;
[[nodiscard]] std::uint64_t Tag(const Written& written) noexcept;

// "NAME.before-utf8.0123456789abcdef": the tag makes the name one no user
// file has by chance, and lets undo tell that the converted file is still
// the one written.
inline constexpr std::string_view BackupMark = ".before-utf8.";
[[nodiscard]] std::string BackupName(std::string_view name, std::uint64_t tag);
// True, with the converted file's name and the tag, when `name` has the
// backup form.
[[nodiscard]] bool ParseBackupName(std::string_view name, std::string& original, std::uint64_t& tag);

// ---- What the system does (convert_posix.cpp, convert_windows.cpp) ----

// The text in UTF-8 through the system's converter (no longer used: the
// judge's own tables decode, AppendUtf8).  False when a byte is
// not defined in the code page, or with the reason in `problem` when the
// system cannot convert from the code page at all (a C library without its
// converter modules).
[[nodiscard]] bool DecodeToUtf8(CodePage page, std::string_view bytes, std::string& utf8, std::string& problem);

// A file the system opened for the conversion, and what it was then.
struct Outcome {
    bool done = false;
    Skip skip = Skip::Failed;
    std::string detail;  // for Failed: the call and the system's message
};

// One pass over one file.  `judge` gets the bytes read and decides: it
// returns the converted text, or false with the skip.  On a dry run nothing
// is written; otherwise the converted text is written beside the original
// and added to `batch`, for CommitFiles to put in place.
using Judge = std::function<bool(std::string_view bytes, std::string& converted, Skip& skip)>;
struct Prepared;
struct PreparedDeleter {
    void operator()(Prepared* prepared) const noexcept;
};
using PreparedFile = std::unique_ptr<Prepared, PreparedDeleter>;
[[nodiscard]] Outcome ConvertFile(const Found& found, bool dryRun, const Judge& judge,
                                  std::vector<PreparedFile>& batch);

// True when the batch should be put in place before it grows: it holds a
// descriptor for each folder it touches.
[[nodiscard]] bool BatchFull(const std::vector<PreparedFile>& batch) noexcept;

// Flushes the prepared files to disk, then puts each in its original's
// place atomically, keeping the original under its backup name: one outcome
// per file, in order.  Empties `files`.
[[nodiscard]] std::vector<Outcome> CommitFiles(std::vector<PreparedFile>& files);

// Puts the original kept in `found` (a backup) back under `original`, when
// the converted file there still matches `tag`.
[[nodiscard]] Outcome RestoreFile(const Found& found, const std::string& original, std::uint64_t tag, bool dryRun);

// ---- The action ----

struct ConvertSettings {
    bool undo = false;
    bool dryRun = false;
    bool quiet = false;
};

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
