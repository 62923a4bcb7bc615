// The steps that write users' files: one conversion and one undo, the
// same on every system, over the file primitives of file_ops.hpp.  What
// decides a file's fate is fed to a Content as the steps read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "convert/skip.hpp"
#include "walk/walk.hpp"

namespace glyphset::tool {

// The judge of one file.  The conversion reads the file twice: first every
// byte in order to Feed, then, when Decide says yes, again to Convert, so
// that no file needs to fit in memory.
class Content {
public:
    Content() = default;
    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;
    virtual ~Content() = default;
    virtual void Feed(std::string_view chunk) = 0;
    // False, with the skip and its detail, when the file is not converted.
    virtual bool Decide(Skip& skip, std::string& detail) = 0;
    // Appends the UTF-8 of `chunk` to `out`; false when it cannot be.
    virtual bool Convert(std::string_view chunk, std::string& out) = 0;
};

// The moments at which what another program does to a name matters most:
// the protocol tells a Watch of each, with the name, so that a test can do
// then, at will, what another program may do at any moment.
enum class Moment : std::uint8_t {
    BeforeExchange,      // the new file is about to take the name
    BeforeExchangeBack,  // what came out of the exchange was not the file held
    BeforePutBack,       // undo: the original is about to take an empty name
    BeforeBackupGoes,    // undo: the original took the name; its backup name is about to go
};
class Watch {
public:
    Watch() = default;
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    virtual ~Watch() = default;
    virtual void At(Moment moment, const std::string& name) = 0;
};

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

// For a file that no read of this process can leave its access time alone
// (another user's, on Linux): true, with the skip in `outcome`, when what
// the conversion knows before reading it (its links, the right to replace
// it) already keeps it from being converted, so that nothing of it, not even
// its label, is read.  Nothing is locked or written.
[[nodiscard]] bool RefusedUnread(const Found& found, Outcome& outcome);

}  // namespace glyphset::tool
