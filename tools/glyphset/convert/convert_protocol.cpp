// The conversion and its undo as ordered steps, the same on every system
// (the system's part is file_ops_*.cpp).  What makes them safe:
//
//  - Every glyphset run locks a folder before it writes in it, so two runs
//    never interleave their steps on one name.
//  - A file is read through one descriptor opened on what was looked at,
//    never a FIFO or a device; it is read twice (judged, then converted),
//    so no file needs to fit in memory.  What is known before a read (its
//    links, the right to replace it) decides before it: another user's
//    file, whose access time any read moves, is not read in vain.
//  - The original is never written: it keeps its inode under its backup
//    name, made with a link, which never replaces a name.
//  - The new file takes the name in one exchange, while the tool proves
//    that no other program has the old one open; what came out of the
//    exchange is checked to be the original before anything else happens,
//    and an exchange that gave back something else is exchanged back.  A
//    program that only opened the file meanwhile gets it exchanged back
//    too, and the steps are taken again a few times before the file is
//    said to be in use.
//  - A name is removed only when, at that moment, it holds the tool's own
//    file and that file has another name, or is the tool's converted copy.
//    Whatever cannot be checked is left under both names, and said.
//  - Undo gives an original back only when converting it again gives
//    exactly the file under its name, byte for byte, so an edit is kept
//    and a copy (cp -a, rsync) undoes; or when nothing is under the name,
//    by a link, which never replaces what appeared there meanwhile.
#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "convert/convert.hpp"
#include "convert/file_ops.hpp"
#include "convert/own_names.hpp"

namespace glyphset::tool {

bool ops::SameFile(const Status& a, const Status& b) noexcept {
    return a.device == b.device && a.id == b.id;
}

bool ops::Unchanged(const Status& before, const Status& now) noexcept {
    return SameFile(before, now) && before.size == now.size && before.modified == now.modified &&
           before.changed == now.changed;
}

bool ops::Failed(Problem& problem, std::span<const ErrorMeaning> meanings, const std::string& what, std::uint32_t code,
                 std::string_view reason) {
    const auto meaning =
        std::find_if(meanings.begin(), meanings.end(), [code](const ErrorMeaning& row) { return row.code == code; });
    const bool known = meaning != meanings.end();
    problem.fault = known ? meaning->fault : Fault::Failed;
    problem.text = what + ": " + std::string(known && !meaning->words.empty() ? meaning->words : reason);
    return false;
}

namespace {

// Read a piece at a time: memory stays this size whatever the file's.
constexpr std::size_t Piece = std::size_t{1} << 20;
constexpr std::size_t NameMax = 255;
// A program that opens a file for a moment while the tool replaces it (a
// second run labelling it, an indexer) breaks the lease, and the exchange
// is undone: the steps are taken again a few times, a pause apart, before
// the file is said to be in use.
constexpr int InUseTries = 3;
constexpr std::chrono::milliseconds InUsePause{20};

Outcome Skipped(Skip skip, std::string detail = {}) {
    return {false, skip, std::move(detail)};
}

Outcome Done() {
    return Outcome::Done();
}

Outcome InUse() {
    Outcome outcome = Skipped(Skip::CannotReplace, std::string(ops::InUseReason));
    outcome.inUse = true;
    return outcome;
}

// Every name is as it was: the steps are to be taken again (Outcome::retry).
Outcome Retry() {
    Outcome outcome;
    outcome.retry = true;
    return outcome;
}

// Undo: a name that only looks like a backup.
Outcome Ignored() {
    Outcome outcome;
    outcome.ignored = true;
    return outcome;
}

void Tell(Watch* watch, Moment moment, const std::string& name) {
    if (watch != nullptr) {
        watch->At(moment, name);
    }
}

// `step` taken again while it says that another program had the file
// open for a moment, and at most InUseTries times.
template <typename Step>
Outcome TriedAgainWhileInUse(Step step) {
    for (int tried = 1;; ++tried) {
        Outcome outcome = step();
        if (!outcome.retry) {
            return outcome;
        }
        if (tried == InUseTries) {
            return InUse();
        }
        std::this_thread::sleep_for(InUsePause);
    }
}

// What a file that could not be opened as a regular file is skipped as.
Outcome NotOpened(const ops::Problem& problem) {
    switch (problem.fault) {
        case ops::Fault::Link:
            return Skipped(Skip::Link);
        case ops::Fault::NotRegular:
            return Skipped(Skip::NotRegular);
        case ops::Fault::InUse:
            return InUse();
        default:
            return Skipped(Skip::Failed, problem.text);
    }
}

// Every byte of the file, a piece at a time, to `take` (false stops).
// `size` is what the caller last saw of it: a small file gets a buffer of
// its size (most are, and a piece cleared for each would cost more than the
// file), and one that grew since is still read to its end.
template <typename Take>
bool ReadThrough(const ops::Held& file, std::uint64_t size, ops::Problem& problem, Take take) {
    std::string piece(static_cast<std::size_t>(std::clamp<std::uint64_t>(size + 1, 4096, Piece)), '\0');
    std::uint64_t offset = 0;
    for (;;) {
        std::size_t got = 0;
        if (!file.Read(offset, piece.data(), piece.size(), got, problem)) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        if (!take(std::string_view(piece.data(), got))) {
            return false;
        }
        offset += got;
    }
}

// True when `name` names the file the tool holds, as the tool described it
// (which file a descriptor is never changes).
bool Holds(const ops::Folder& folder, const std::string& name, const ops::Status& held) {
    ops::Status there;
    ops::Problem ignored;
    return folder.Look(name, there, ignored) && ops::SameFile(there, held);
}

// True when converting `original` in one of the code pages gives exactly
// `converted`: the page need not be recorded, and every page but the right
// one fails within the first bytes that differ.
bool ConvertsTo(const ops::Held& original, std::uint64_t size, const ops::Held& converted, ops::Problem& problem) {
    constexpr std::array<SourcePage, SourcePages> Pages{SourcePage::Win1251,   SourcePage::Koi8r,
                                                        SourcePage::Koi8u,     SourcePage::Cp866,
                                                        SourcePage::Iso8859_5, SourcePage::MacCyrillic};
    std::array<bool, Pages.size()> alive{};
    alive.fill(true);
    std::array<std::uint64_t, Pages.size()> at{};
    std::string utf8;
    std::string there;
    // The stretch of `converted` last read: pages whose reading of a piece
    // has the same length compare against one read of it.
    std::uint64_t thereAt = 0;
    bool thereRead = false;
    const bool read = ReadThrough(original, size, problem, [&](std::string_view piece) {
        thereRead = false;
        for (std::size_t page = 0; page < Pages.size(); ++page) {
            if (!alive[page]) {
                continue;
            }
            utf8.clear();
            if (!AppendDecoded(Pages[page], piece, utf8)) {
                alive[page] = false;
                continue;
            }
            if (!thereRead || thereAt != at[page] || there.size() != utf8.size()) {
                std::size_t got = 0;
                there.resize(utf8.size());
                thereRead = converted.Read(at[page], there.data(), utf8.size(), got, problem);
                there.resize(thereRead ? got : 0);
                thereAt = at[page];
            }
            alive[page] = thereRead && there == utf8;
            at[page] += utf8.size();
        }
        return std::find(alive.begin(), alive.end(), true) != alive.end();
    });
    ops::Status end;
    if (!read || !converted.Describe(end, problem)) {
        return false;
    }
    for (std::size_t page = 0; page < Pages.size(); ++page) {
        if (alive[page] && at[page] == end.size) {
            return true;
        }
    }
    return false;
}

// An undo killed after its exchange leaves the converted file under the
// backup's name, and the original back under its own: that copy is the
// tool's own when converting the original gives it exactly.
bool RemoveKilledUndoCopy(ops::Folder& folder, const std::string& backupLeaf, const ops::Held& original) {
    ops::Held copy;
    ops::Status status;
    ops::Status self;
    ops::Problem problem;
    // Another user's files are read only when the copy may go: a read of
    // them moves their access time.
    return copy.Open(folder, backupLeaf, problem) && copy.Describe(status, problem) &&
           original.Describe(self, problem) && status.links == 1 && !ops::SameFile(status, self) &&
           ((copy.KeepsAccessTime() && original.KeepsAccessTime()) || folder.MayReplace(backupLeaf, status, problem)) &&
           ConvertsTo(original, self.size, copy, problem) && folder.Remove(backupLeaf, copy, problem);
}

// What is known of a file before it is read, and decides whether it can
// be converted at all: a read by someone other than its owner moves its
// access time, so nothing is read that would not be converted anyway.
// Done() when nothing decides.  `names` counts the file's names but the
// tool's own second name left by a killed run.
Outcome KnownBeforeReading(const ops::Folder& folder, const std::string& leaf, const ops::Status& before,
                           std::uint32_t names, const std::string& backup) {
    ops::Problem problem;
    if (names > 1) {
        return Skipped(Skip::HardLinked);
    }
    if (backup.size() > NameMax) {
        return Skipped(Skip::NameTooLong);
    }
    if (!folder.MayReplace(leaf, before, problem)) {
        return Skipped(Skip::CannotReplace, problem.text);
    }
    return Done();
}

}  // namespace

// A converted file written beside its original, waiting for the batch's
// one flush to disk before it takes the original's place.  It holds its
// folder, locked, and no descriptor of its own.
struct Prepared {
    std::shared_ptr<ops::Folder> folder;
    std::size_t folders = 0;  // folders held by the batch up to this file
    std::string leaf;
    ops::Status original;
    ops::Status converted;
    std::string temporary;  // names the converted file while `own`
    bool own = false;
    std::string backup;

    Prepared() = default;
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    // A run that ends early (out of memory) leaves no file of its own behind.
    ~Prepared() { Forget(); }

    [[nodiscard]] Outcome Abandon(Skip kind, std::string detail) {
        Forget();
        return Skipped(kind, std::move(detail));
    }
    // Removes the converted file while its name still holds it.
    void Forget() noexcept {
        if (!own) {
            return;
        }
        own = false;
        ops::Held file;
        ops::Problem problem;
        ops::Status now;
        if (file.Open(*folder, temporary, problem) && file.Describe(now, problem) && ops::SameFile(now, converted)) {
            static_cast<void>(folder->Remove(temporary, file, problem));
        }
    }
};

void PreparedDeleter::operator()(Prepared* prepared) const noexcept {
    delete prepared;
}

bool BatchFull(const std::vector<PreparedFile>& batch, std::size_t folderBudget) noexcept {
    return batch.size() >= CommitBatch ||
           (!batch.empty() && batch.back()->folders >= std::min(CommitBatchFolders, folderBudget));
}

Outcome ConvertFile(const Found& found, bool dryRun, Content& content, std::vector<PreparedFile>& batch) {
    // 1. The folder, the tool's own descriptor of it, locked: the last
    //    file's when it is the same folder.  A lock not given at once while
    //    others are held is waited for only once they are let go, so that
    //    two runs never wait for each other.
    auto folder = std::make_shared<ops::Folder>();
    std::string leaf;
    ops::Problem problem;
    if (!folder->Open(found, leaf, problem)) {
        return Skipped(Skip::Failed, problem.text);
    }
    const Prepared* previous = batch.empty() ? nullptr : batch.back().get();
    std::size_t folders = previous != nullptr ? previous->folders : 0;
    if (previous != nullptr && ops::SameFile(previous->folder->Self(), folder->Self())) {
        folder = previous->folder;
    } else if (!dryRun) {
        if (!folder->Lock(batch.empty(), problem)) {
            return problem.fault == ops::Fault::Busy ? Retry() : Skipped(Skip::Failed, problem.text);
        }
        ++folders;
    }
    // 2. The file as it is now, through a descriptor on what was looked at.
    ops::Held original;
    ops::Status before;
    if (!original.Open(*folder, leaf, problem) || !original.Describe(before, problem)) {
        return NotOpened(problem);
    }
    // 3. What is known before the file is read decides before it is read
    //    (KnownBeforeReading).
    const std::string backup = BackupName(leaf, Tag(before.size, ops::ModifiedSeconds(before)));
    // A killed run's second name: the tool's own link to the very file,
    // removed (a dry run says what the run would do after removing it).
    const bool secondName = before.links == 2 && Holds(*folder, backup, before);
    if (secondName && !dryRun) {
        static_cast<void>(folder->Remove(backup, original, problem));
        original.Close();
        if (!original.Open(*folder, leaf, problem) || !original.Describe(before, problem)) {
            return NotOpened(problem);
        }
    }
    const std::uint32_t names = before.links - (secondName && dryRun ? 1U : 0U);
    if (Outcome known = KnownBeforeReading(*folder, leaf, before, names, backup); !known.done) {
        return known;
    }
    ops::Status taken;
    if (!dryRun && folder->Look(backup, taken, problem) && !ops::SameFile(taken, before)) {
        static_cast<void>(RemoveKilledUndoCopy(*folder, backup, original));
    }
    // 4. Judged over every byte.
    if (!ReadThrough(original, before.size, problem, [&](std::string_view piece) {
            content.Feed(piece);
            return true;
        })) {
        return Skipped(Skip::Failed, problem.text);
    }
    Skip skip = Skip::Failed;
    std::string detail;
    if (!content.Decide(skip, detail)) {
        return Skipped(skip, detail);
    }
    if (dryRun) {
        return Done();
    }
    // 5. Converted into a new file of the tool's own, with the original's
    //    access and never a wider one, read a second time.
    auto file = PreparedFile(new Prepared);
    file->folder = folder;
    file->folders = folders;
    file->leaf = leaf;
    file->original = before;
    file->backup = backup;
    ops::Held fresh;
    if (!fresh.Create(*folder, problem)) {
        return Skipped(problem.fault == ops::Fault::Unsupported ? Skip::CannotReplace : Skip::Failed, problem.text);
    }
    std::string utf8;
    bool undefined = false;
    const bool written = ReadThrough(original, before.size, problem, [&](std::string_view piece) {
        utf8.clear();
        undefined = !content.Convert(piece, utf8);
        return !undefined && fresh.Append(utf8, problem);
    });
    ops::Status after;
    if (undefined) {
        return Skipped(Skip::Undefined);
    }
    if (!written || !fresh.TakeAccess(original, problem) || !fresh.Flush(problem) ||
        !fresh.Describe(file->converted, problem) || !original.Describe(after, problem)) {
        return Skipped(Skip::Failed, problem.text);
    }
    if (!ops::Unchanged(before, after)) {
        return Skipped(Skip::Changed);
    }
    // 6. Named so that a later run knows it for the tool's own.
    file->temporary = TemporaryName(folder->Self().device, {file->converted.id, before.id, 'n'});
    if (!fresh.Name(*folder, file->temporary, problem)) {
        return Skipped(Skip::Failed, problem.text);
    }
    file->own = true;
    batch.push_back(std::move(file));
    return Done();
}

bool RefusedUnread(const Found& found, Outcome& outcome) {
    // ConvertFile's steps 1 to 3 as far as they only look: no lock, no
    // name removed.  Opening the file does not move its access time.  Where
    // no read moves it, nothing is opened: on Windows the open shares no
    // writes, which would keep other programs out of every file walked.
    if (!ops::ReadsMayMoveAccessTime()) {
        return false;
    }
    ops::Folder folder;
    std::string leaf;
    ops::Problem problem;
    ops::Held file;
    ops::Status before;
    if (!folder.Open(found, leaf, problem) || !file.Open(folder, leaf, problem) || !file.Describe(before, problem) ||
        file.KeepsAccessTime()) {
        return false;  // the conversion itself says what it is
    }
    const std::string backup = BackupName(leaf, Tag(before.size, ops::ModifiedSeconds(before)));
    // A killed run's second name is the tool's own, which the run removes.
    const bool secondName = before.links == 2 && Holds(folder, backup, before);
    outcome = KnownBeforeReading(folder, leaf, before, before.links - (secondName ? 1 : 0), backup);
    return !outcome.done;
}

namespace {

// One try at putting the file in place: Retry() when another program had
// the original open, with every name as it was before.
Outcome TryPutInPlace(Prepared& file, Watch* watch) {
    ops::Folder& folder = *file.folder;
    ops::Problem problem;
    // 1. The original, unchanged since it was judged, and no other program
    //    has it open (a lease held until the end tells if one opens it).
    ops::Held original;
    ops::Status now;
    if (!original.Open(folder, file.leaf, problem) && problem.fault == ops::Fault::InUse) {
        return Retry();
    }
    if (!original.IsOpen() || !original.Describe(now, problem) || !ops::Unchanged(file.original, now)) {
        return file.Abandon(Skip::Changed, {});
    }
    const bool leased = original.Exclusive(problem);
    if (!leased && problem.fault == ops::Fault::InUse) {
        return Retry();
    }
    // 2. The converted file is still the one written.
    ops::Held fresh;
    ops::Status written;
    if (!fresh.Open(folder, file.temporary, problem) && problem.fault == ops::Fault::Failed) {
        // Not known to be the tool's own now (out of descriptors, say): left
        // for the next run, which tells by what the name holds.
        file.own = false;
        return Skipped(Skip::Failed, problem.text + "; " + file.temporary + " is left as it is");
    }
    if (!fresh.IsOpen() || !fresh.Describe(written, problem) || !ops::SameFile(written, file.converted)) {
        file.own = false;  // someone else's file under that name now: left as it is
        return Skipped(Skip::Failed, file.temporary + " was replaced meanwhile; left as it is");
    }
    // 3. The original keeps its inode under the backup name.
    if (!folder.Link(file.leaf, file.backup, problem)) {
        return file.Abandon(problem.fault == ops::Fault::Exists ? Skip::BackupTaken : Skip::Failed,
                            problem.fault == ops::Fault::Exists ? file.backup : problem.text);
    }
    if (!Holds(folder, file.backup, now)) {
        // The name led to another file meanwhile: the link is the tool's
        // own second name for it, taken away again.
        ops::Held other;
        ops::Status status;
        if (other.Open(folder, file.backup, problem) && other.Describe(status, problem) && status.links > 1) {
            static_cast<void>(folder.Remove(file.backup, other, problem));
        }
        return file.Abandon(Skip::Changed, "swapped under its name");
    }
    // 4. The exchange, and a check of what came out of it.
    std::string aside = TemporaryName(folder.Self().device, {file.converted.id, file.original.id, 'a'});
    Tell(watch, Moment::BeforeExchange, file.leaf);
    if (!ops::Exchange(folder, original, file.leaf, fresh, file.temporary, aside, problem)) {
        // The backup is the original's second name.  It goes only while the
        // original still holds its own: an exchange of two steps (Windows)
        // that failed halfway may have left it under a name of the tool's
        // own alone, and then every name stays and the run says which.
        if (!Holds(folder, file.leaf, now)) {
            file.own = false;
            return Skipped(Skip::Failed, problem.text + "; every name is left: " + file.leaf + ", " + aside + ", " +
                                             file.temporary + ", " + file.backup);
        }
        ops::Problem unused;
        static_cast<void>(folder.Remove(file.backup, original, unused));
        return file.Abandon(problem.fault == ops::Fault::Unsupported ? Skip::CannotReplace : Skip::Failed,
                            problem.text);
    }
    const bool exchanged = Holds(folder, aside, now) && Holds(folder, file.leaf, written);
    if (!exchanged || (leased && !original.StillExclusive())) {
        // Something else came out, or the original was opened meanwhile:
        // exchanged back, and checked again.
        Tell(watch, Moment::BeforeExchangeBack, file.leaf);
        if (!ops::ExchangeBack(folder, original, file.leaf, fresh, file.temporary, aside, problem) ||
            !Holds(folder, file.temporary, written)) {
            file.own = false;
            return Skipped(Skip::Failed,
                           "what was put under its name meanwhile could not be put back; every name "
                           "is left: " +
                               file.leaf + ", " + file.temporary + ", " + file.backup);
        }
        ops::Status kept;
        const bool unlinked =
            original.Describe(kept, problem) && kept.links > 1 && folder.Remove(file.backup, original, problem);
        if (!exchanged || !unlinked || !original.Describe(kept, problem) || kept.size != file.original.size ||
            kept.modified != file.original.modified) {
            return file.Abandon(Skip::Changed, "swapped under its name");
        }
        // Only opened: every name is as it was, the converted file's too.
        // The backup name that came and went moved the original's change
        // time, and nothing else did: no one wrote it under the lease.
        file.original = kept;
        return Retry();
    }
    // 5. The original's second name from the exchange goes; its backup
    //    name keeps it.
    if (!folder.Remove(aside, original, problem)) {
        return Skipped(Skip::Failed, "converted, but " + problem.text);
    }
    file.own = false;
    return Done();
}

Outcome PutInPlace(Prepared& file, Watch* watch) {
    Outcome outcome = TriedAgainWhileInUse([&] { return TryPutInPlace(file, watch); });
    if (outcome.inUse) {
        file.Forget();
    }
    return outcome;
}

// Each file system the batch wrote on, once.
bool FlushBatch(const std::vector<PreparedFile>& files, std::string& error) {
    std::vector<std::uint64_t> flushed;
    for (const PreparedFile& file : files) {
        const std::uint64_t device = file->folder->Self().device;
        if (std::find(flushed.begin(), flushed.end(), device) != flushed.end()) {
            continue;
        }
        ops::Problem problem;
        if (!file->folder->Flush(problem)) {
            error = problem.text;
            return false;
        }
        flushed.push_back(device);
    }
    return true;
}

}  // namespace

std::vector<Outcome> CommitFiles(std::vector<PreparedFile>& files, Watch* watch) {
    std::vector<Outcome> outcomes;
    outcomes.reserve(files.size());
    // The files' data reaches the disk before any name changes: one flush
    // of a file system for the whole batch costs what one fsync does.
    std::string error;
    const bool flushed = FlushBatch(files, error);
    for (const PreparedFile& file : files) {
        outcomes.push_back(flushed ? PutInPlace(*file, watch) : file->Abandon(Skip::Failed, error));
    }
    // The new names last too.
    if (flushed) {
        static_cast<void>(FlushBatch(files, error));
    }
    files.clear();
    return outcomes;
}

namespace {

// The backup, with nothing under its original's name (a run killed between
// the two renames of a Windows exchange, or the converted file deleted),
// given that name again: by a link, which never replaces a file that
// appeared there meanwhile.  The backup name goes only once the name holds
// the very file.
Outcome PutBack(const ops::Folder& folder, const std::string& backupLeaf, ops::Held& backup, const ops::Status& kept,
                const std::string& leaf, Watch* watch) {
    ops::Problem problem;
    Tell(watch, Moment::BeforePutBack, leaf);
    if (!folder.Link(backupLeaf, leaf, problem)) {
        return problem.fault == ops::Fault::Exists
                   ? Skipped(Skip::Changed, leaf + " appeared meanwhile; both are left as they are")
                   : Skipped(Skip::Failed, problem.text);
    }
    Tell(watch, Moment::BeforeBackupGoes, leaf);
    if (!Holds(folder, leaf, kept)) {
        return Skipped(Skip::Changed, leaf + " was replaced meanwhile; the original is left under " + backupLeaf);
    }
    if (!folder.Remove(backupLeaf, backup, problem)) {
        return Skipped(Skip::Failed, "restored, but the original is left under " + backupLeaf + " too");
    }
    return Done();
}

Outcome TryRestore(const Found& found, const std::string& original, std::uint64_t tag, bool dryRun, Watch* watch) {
    // 1. The folder, locked: undo holds no other folder, so it may wait.
    ops::Folder folder;
    std::string backupLeaf;
    ops::Problem problem;
    if (!folder.Open(found, backupLeaf, problem) || (!dryRun && !folder.Lock(true, problem))) {
        return Skipped(Skip::Failed, problem.text);
    }
    const std::string leaf = original.substr(original.find_last_of("/\\") + 1);
    // 2. A backup is one whose tag is its own: anything else only looks
    //    like one.  Left by a killed run: the same file as under the name
    //    (a conversion stopped before its exchange), or the converted file
    //    with the original back under the name (an undo stopped before it
    //    removed it): the tool's own name, removed.
    ops::Status kept;
    if (!folder.Look(backupLeaf, kept, problem)) {
        return problem.fault == ops::Fault::Missing ? Ignored() : NotOpened(problem);
    }
    // From here on `kept` is what the held backup is, whatever the name
    // held when it was looked at.
    ops::Held backup;
    if (!backup.Open(folder, backupLeaf, problem) || !backup.Describe(kept, problem)) {
        return NotOpened(problem);
    }
    if (Tag(kept.size, ops::ModifiedSeconds(kept)) != tag) {
        ops::Held named;
        ops::Status there;
        backup.Close();
        const bool finished = !dryRun && named.Open(folder, leaf, problem) && named.Describe(there, problem) &&
                              Tag(there.size, ops::ModifiedSeconds(there)) == tag &&
                              RemoveKilledUndoCopy(folder, backupLeaf, named);
        return finished ? Done() : Ignored();
    }
    // 3. The file under the name: a regular file with no other name, which
    //    the user may replace (known before anything is read); or none.
    ops::Held converted;
    ops::Status now;
    if (!converted.Open(folder, leaf, problem) || !converted.Describe(now, problem)) {
        switch (problem.fault) {
            case ops::Fault::Missing:
                return dryRun ? Done() : PutBack(folder, backupLeaf, backup, kept, leaf, watch);
            case ops::Fault::Link:
            case ops::Fault::NotRegular:
                return Skipped(Skip::NotOurs, leaf + " is not a regular file now; both are left as they are");
            default:
                return NotOpened(problem);
        }
    }
    if (ops::SameFile(now, kept)) {
        // The very original under both names.
        return dryRun || folder.Remove(backupLeaf, backup, problem) ? Done() : Skipped(Skip::Failed, problem.text);
    }
    if (now.links > 1) {
        return Skipped(Skip::HardLinked, leaf + " has other names now");
    }
    if (!folder.MayReplace(leaf, now, problem)) {
        return Skipped(Skip::CannotReplace, problem.text);
    }
    // 4. No other program has it open (text appended meanwhile would be
    //    lost with it), and it is exactly the original converted again.
    // The lease's own problem (none where the user does not own the file)
    // is not the content's: the verdict below reads only its own.
    if (ops::Problem lease; !dryRun && !converted.Exclusive(lease) && lease.fault == ops::Fault::InUse) {
        return Retry();
    }
    if (!ConvertsTo(backup, kept.size, converted, problem)) {
        return problem.text.empty() ? Skipped(Skip::NotOurs, leaf + " changed since; both are left as they are")
                                    : Skipped(Skip::Failed, problem.text);
    }
    if (dryRun) {
        return Done();
    }
    // 5. The exchange, checked; exchanged back when it gave something else
    //    or someone opened the converted file meanwhile.
    std::string aside = TemporaryName(folder.Self().device, {now.id, kept.id, 'a'});
    const bool leased = converted.StillExclusive();
    Tell(watch, Moment::BeforeExchange, leaf);
    if (!ops::Exchange(folder, converted, leaf, backup, backupLeaf, aside, problem)) {
        return Skipped(problem.fault == ops::Fault::Unsupported ? Skip::CannotReplace : Skip::Failed, problem.text);
    }
    const bool exchanged = Holds(folder, leaf, kept) && Holds(folder, aside, now);
    if (!exchanged || (leased && !converted.StillExclusive())) {
        Tell(watch, Moment::BeforeExchangeBack, leaf);
        const bool back = ops::ExchangeBack(folder, converted, leaf, backup, backupLeaf, aside, problem) &&
                          Holds(folder, backupLeaf, kept);
        if (back && exchanged) {
            return Retry();  // only opened: every name is as it was
        }
        return Skipped(back ? Skip::Changed : Skip::Failed,
                       back ? leaf + " was swapped or opened meanwhile"
                            : "what was put under its name meanwhile could not be put back; every name is left: " +
                                  leaf + ", " + backupLeaf);
    }
    // 6. The converted file goes: the tool's own, judged a moment ago, open
    //    in no other program.
    if (!folder.Remove(aside, converted, problem)) {
        return Skipped(Skip::Failed, "restored, but " + problem.text);
    }
    return Done();
}

}  // namespace

Outcome RestoreFile(const Found& found, const std::string& original, std::uint64_t tag, bool dryRun, Watch* watch) {
    return TriedAgainWhileInUse([&] { return TryRestore(found, original, tag, dryRun, watch); });
}

bool KeptByEarlierRun(const Found& found, std::uint64_t tag) {
    ops::Folder folder;
    std::string backupLeaf;
    ops::Problem problem;
    ops::Status kept;
    if (!folder.Open(found, backupLeaf, problem)) {
        return false;
    }
    if (!folder.Look(backupLeaf, kept, problem)) {
        // Gone since it was listed (the clean-up of a killed run): nothing
        // to convert.
        return problem.fault == ops::Fault::Missing;
    }
    return Tag(kept.size, ops::ModifiedSeconds(kept)) == tag;
}

bool SweepTemporary(const Found& found, bool dryRun) {
    ops::Folder folder;
    std::string leaf;
    ops::Problem problem;
    TemporaryOf of;
    if (!std::string_view(found.name)
             .substr(std::string_view(found.name).find_last_of("/\\") + 1)
             .starts_with(TemporaryMark) ||
        !folder.Open(found, leaf, problem) || !ParseTemporaryName(leaf, folder.Self().device, of)) {
        return false;
    }
    // Only in a folder no other run works in: a run that holds it may be
    // using the name.  One that is busy is swept by a later run.
    ops::Held file;
    ops::Status status;
    if (dryRun || !folder.Lock(false, problem) || !file.Open(folder, leaf, problem) ||
        !file.Describe(status, problem)) {
        return true;
    }
    const bool converted = status.id == of.converted && status.links == 1;
    const bool original = status.id == of.original && status.links > 1;
    if (converted || original) {
        static_cast<void>(folder.Remove(leaf, file, problem));
    }
    return true;
}

}  // namespace glyphset::tool
