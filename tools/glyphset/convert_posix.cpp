// The conversion's system calls on POSIX systems.  Every name is reached
// relative to its folder's descriptor and opened with O_NOFOLLOW; the
// original is kept by a second hard link made with linkat (which never
// replaces a name) and the converted file swapped in with one
// renameat2(RENAME_EXCHANGE), so that what is under the name is always
// either the original or the whole converted file, and a name swapped
// meanwhile is noticed and put back instead of being overwritten.
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "convert.hpp"
#include "label/charsets.hpp"

namespace glyphset::tool {
namespace {

#if defined(__linux__) && !defined(RENAME_EXCHANGE)
constexpr unsigned RENAME_EXCHANGE = 2U;
#endif

constexpr std::size_t NameMax = 255;
constexpr int TemporaryAttempts = 16;

std::string Failure(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Closes a descriptor the tool opened, once.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) noexcept : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    [[nodiscard]] int get() const noexcept { return fd_; }
    void reset(int fd) noexcept {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_;
};

// The folder that holds a found file, and its name there.  A name given as
// is (AT_FDCWD) has its folder opened here, so that every later call is
// relative to one folder that cannot change under it.
struct Place {
    Descriptor owned;
    int folder = AT_FDCWD;
    std::string leaf;
};

bool Locate(const Found& found, Place& place, std::string& error) {
    place.leaf = found.name;
    place.folder = found.folder;
    if (found.folder != AT_FDCWD) {
        return true;
    }
    const std::string whole = found.name;
    const std::size_t slash = whole.find_last_of('/');
    if (slash == std::string::npos) {
        return true;
    }
    const std::string parent = slash == 0 ? "/" : whole.substr(0, slash);
    place.leaf = whole.substr(slash + 1);
    place.owned.reset(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (place.owned.get() < 0) {
        error = Failure("cannot open its folder");
        return false;
    }
    place.folder = place.owned.get();
    return true;
}

bool ReadAll(int fd, std::uint64_t size, std::string& bytes) {
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            bytes.resize(got);  // shorter than it was: the change check notices
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteAll(int fd, std::string_view bytes) {
    std::size_t put = 0;
    while (put < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        put += static_cast<std::size_t>(n);
    }
    return true;
}

std::int64_t Nanoseconds(const timespec& time) noexcept {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

bool SameFile(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool Unchanged(const struct stat& before, const struct stat& now) noexcept {
    return SameFile(before, now) && before.st_size == now.st_size &&
           Nanoseconds(before.st_mtim) == Nanoseconds(now.st_mtim) &&
           Nanoseconds(before.st_ctim) == Nanoseconds(now.st_ctim);
}

// The file under `name` now, without following a link.
bool StatName(int folder, const std::string& name, struct stat& st) {
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

int Exchange(int folder, const std::string& a, const std::string& b) {
#if defined(__linux__) && defined(SYS_renameat2)
    // Called directly: glibc's wrapper is newer than the oldest system the
    // tool runs on.
    return static_cast<int>(::syscall(SYS_renameat2, folder, a.c_str(), folder, b.c_str(), RENAME_EXCHANGE));
#else
    errno = EINVAL;
    return -1;
#endif
}

// Puts `from` under `to`, where `to` must still hold `expected` (which
// another name keeps).  With an exchange nothing else can be overwritten:
// what came out is checked and put back when it is not `expected`; then
// `from` names `expected`, for the caller to remove.  Stuck: what came out
// could not be put back, so `from` now names someone else's file, which
// the caller must leave where it is.
enum class Swap { Exchanged, Renamed, Swapped, Stuck, Failed };

Swap SwapIn(int folder, const std::string& from, const std::string& to, const struct stat& expected,
            std::string& error) {
    if (Exchange(folder, from, to) == 0) {
        struct stat out {};
        if (StatName(folder, from, out) && SameFile(out, expected)) {
            return Swap::Exchanged;
        }
        if (Exchange(folder, from, to) != 0) {
            error = Failure(("the file put under its name meanwhile could not be put back, it is now " + from).c_str());
            return Swap::Stuck;
        }
        return Swap::Swapped;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        error = Failure("cannot swap the files");
        return Swap::Failed;
    }
    // A file system without exchange: check just before the rename.
    struct stat now {};
    if (!StatName(folder, to, now) || !SameFile(now, expected)) {
        return Swap::Swapped;
    }
    if (::renameat(folder, from.c_str(), folder, to.c_str()) != 0) {
        error = Failure("cannot rename");
        return Swap::Failed;
    }
    return Swap::Renamed;
}

// Makes the folder's new names last across a crash.
void SyncFolder(int folder) {
    const Descriptor opened(folder == AT_FDCWD ? ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
    static_cast<void>(::fsync(folder == AT_FDCWD ? opened.get() : folder));
}

std::string TemporaryName(int attempt) {
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return ".glyphset-utf8-" + std::to_string(::getpid()) + "-" + std::to_string(ticks % 1000000007) + "-" +
           std::to_string(attempt);
}

// Whether the user may replace the file: a write right on it (its mode
// must allow writing even for root, who reads a read-only file as the
// owner's "leave it"), and on its folder, which a sticky bit narrows.
// Leaves the folder's status in `dir`.
bool MayReplace(int folder, const std::string& leaf, const struct stat& st, struct stat& dir, std::string& why) {
    if ((st.st_mode & 0222U) == 0 || ::faccessat(folder, leaf.c_str(), W_OK, AT_EACCESS) != 0) {
        why = "no write right on the file";
        return false;
    }
    if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0 || ::fstatat(folder, ".", &dir, 0) != 0) {
        why = "no write right on its folder";
        return false;
    }
    if ((dir.st_mode & S_ISVTX) != 0 && ::geteuid() != 0 && ::geteuid() != st.st_uid && ::geteuid() != dir.st_uid) {
        why = "someone else's file in a folder with the sticky bit";
        return false;
    }
    return true;
}

Outcome Skipped(Skip skip, std::string detail = {}) {
    return {false, skip, std::move(detail)};
}

enum class Opened : std::uint8_t { File, Link, NotRegular, Changed, Failed };

// Opens a regular file for reading, without following a link and, where
// the process may, without moving the access time.  Nothing else is ever
// opened: even a non-blocking open of a FIFO releases a writer waiting in
// its own open, and a device's open acts on the device.  So the entry is
// looked at first, and what is opened must be what was looked at; `st` is
// its status.  Failed leaves errno set.
Opened OpenRegular(int folder, const std::string& name, Descriptor& file, struct stat& st) {
    struct stat look {};
    if (::fstatat(folder, name.c_str(), &look, AT_SYMLINK_NOFOLLOW) != 0) {
        return Opened::Failed;
    }
    if (S_ISLNK(look.st_mode)) {
        return Opened::Link;
    }
    if (!S_ISREG(look.st_mode)) {
        return Opened::NotRegular;
    }
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    file.reset(::openat(folder, name.c_str(), flags | O_NOATIME));
    if (file.get() < 0 && errno == EPERM) {
        file.reset(::openat(folder, name.c_str(), flags));
    }
    if (file.get() < 0) {
        return errno == ELOOP ? Opened::Link : Opened::Failed;
    }
    if (::fstat(file.get(), &st) != 0) {
        return Opened::Failed;
    }
    return SameFile(st, look) ? Opened::File : Opened::Changed;
}

// What a file that did not open as a regular file is skipped as.
Outcome NotOpened(Opened opened, const char* what) {
    switch (opened) {
        case Opened::Link:
            return Skipped(Skip::Link);
        case Opened::NotRegular:
            return Skipped(Skip::NotRegular);
        case Opened::Changed:
            return Skipped(Skip::Changed);
        case Opened::File:
        case Opened::Failed:
            break;
    }
    return Skipped(Skip::Failed, Failure(what));
}

}  // namespace

bool DecodeToUtf8(CodePage page, std::string_view bytes, std::string& utf8, std::string& problem) {
    const std::string charset(CharsetOf(VoteLabel(page)));
    iconv_t cd = ::iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr): iconv_open's failure value
        problem = "this system's iconv cannot convert from " + charset + ": " + std::strerror(errno);
        return false;
    }
    // Each byte of these code pages becomes at most three bytes of UTF-8.
    utf8.assign(bytes.size() * 3, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* out = utf8.data();
    std::size_t outLeft = utf8.size();
    const std::size_t result = ::iconv(cd, &in, &inLeft, &out, &outLeft);
    ::iconv_close(cd);
    if (result == static_cast<std::size_t>(-1) || inLeft != 0) {
        return false;
    }
    utf8.resize(utf8.size() - outLeft);
    return true;
}

// A converted file written beside its original, waiting for the batch's
// one flush to disk before it takes the original's place.
struct Prepared {
    // A descriptor of the tool's own for the folder, shared by the files of
    // one folder in a row.
    std::shared_ptr<const Descriptor> folderHeld;
    int folder = -1;
    struct stat folderStatus {};
    std::size_t folders = 0;  // folders held by the batch up to this file
    std::string leaf;
    std::string temporary;
    bool written = false;  // `temporary` names the tool's own file
    struct stat before {};
    std::string backup;

    Prepared() = default;
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    // A run that ends early (out of memory) leaves no file of its own behind.
    ~Prepared() { Forget(); }

    // Removes the temporary file the tool wrote.
    [[nodiscard]] Outcome Abandon(Skip kind, std::string detail) {
        Forget();
        return Skipped(kind, std::move(detail));
    }
    void Forget() noexcept {
        if (written) {
            ::unlinkat(folder, temporary.c_str(), 0);
            written = false;
        }
    }
};

void PreparedDeleter::operator()(Prepared* prepared) const noexcept {
    delete prepared;
}

bool BatchFull(const std::vector<PreparedFile>& batch) noexcept {
    return batch.size() >= CommitBatch || (!batch.empty() && batch.back()->folders >= CommitBatchFolders);
}

Outcome ConvertFile(const Found& found, bool dryRun, const Judge& judge, std::vector<PreparedFile>& batch) {
    Place place;
    std::string error;
    if (!Locate(found, place, error)) {
        return Skipped(Skip::Failed, error);
    }
    const int folder = place.folder;
    const std::string& leaf = place.leaf;
    Descriptor original;
    struct stat before {};
    if (const Opened opened = OpenRegular(folder, leaf, original, before); opened != Opened::File) {
        return NotOpened(opened, "cannot open");
    }
    if (static_cast<std::uint64_t>(before.st_size) > LargestConverted) {
        return Skipped(Skip::TooLarge);
    }
    // Before the file is read: a read by someone other than its owner moves
    // its access time.
    if (before.st_nlink > 1) {
        return Skipped(Skip::HardLinked);
    }
    // The backup's name is the name and a tag of fixed length: known before
    // anything is read, and the same for a dry run.
    if (BackupName(leaf, 0).size() > NameMax) {
        return Skipped(Skip::NameTooLong);
    }
    struct stat dir {};
    std::string why;
    if (!MayReplace(folder, leaf, before, dir, why)) {
        return Skipped(Skip::CannotReplace, why);
    }
    std::string bytes;
    if (!ReadAll(original.get(), static_cast<std::uint64_t>(before.st_size), bytes)) {
        return Skipped(Skip::Failed, Failure("cannot read"));
    }
    std::string converted;
    Skip skip = Skip::Failed;
    if (!judge(bytes, converted, skip)) {
        return Skipped(skip);
    }
    if (dryRun) {
        return {true, Skip::Failed, {}};
    }

    auto file = PreparedFile(new Prepared);
    // The previous file's folder is still held open, so its inode number
    // cannot have gone to another folder since it was looked at.
    const Prepared* previous = batch.empty() ? nullptr : batch.back().get();
    if (previous != nullptr && SameFile(dir, previous->folderStatus)) {
        file->folderHeld = previous->folderHeld;
        file->folders = previous->folders;
    } else {
        auto held = std::make_shared<Descriptor>(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
        if (held->get() < 0) {
            return Skipped(Skip::Failed, Failure("cannot keep its folder open"));
        }
        file->folderHeld = std::move(held);
        file->folders = (previous != nullptr ? previous->folders : 0) + 1;
    }
    file->folder = file->folderHeld->get();
    file->folderStatus = dir;
    file->leaf = leaf;
    file->before = before;
    Descriptor fresh;
    for (int attempt = 0; attempt < TemporaryAttempts && fresh.get() < 0; ++attempt) {
        file->temporary = TemporaryName(attempt);
        fresh.reset(
            ::openat(folder, file->temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fresh.get() < 0 && errno != EEXIST) {
            return Skipped(Skip::Failed, Failure("cannot create the converted file"));
        }
    }
    if (fresh.get() < 0) {
        return Skipped(Skip::Failed, "cannot create the converted file: every temporary name is taken");
    }
    file->written = true;
    // From here on the temporary file is the tool's own, removed on failure.
    if (!WriteAll(fresh.get(), converted)) {
        return file->Abandon(Skip::Failed, Failure("cannot write the converted file"));
    }
    // Owner first: a change of owner clears the set-user-ID bits that the
    // mode then sets again.  Owner and group only where the process may.
    if (::fchown(fresh.get(), before.st_uid, before.st_gid) != 0) {
        static_cast<void>(::fchown(fresh.get(), static_cast<uid_t>(-1), before.st_gid));
    }
    struct stat written {};
    if (::fchmod(fresh.get(), before.st_mode & 07777U) != 0 || ::fstat(fresh.get(), &written) != 0) {
        return file->Abandon(Skip::Failed, Failure("cannot finish the converted file"));
    }
    file->backup = BackupName(
        leaf, Tag({static_cast<std::uint64_t>(before.st_ino), static_cast<std::uint64_t>(written.st_ino),
                   static_cast<std::uint64_t>(written.st_size), Nanoseconds(written.st_mtim), ContentHash(converted)}));
    batch.push_back(std::move(file));
    return {true, Skip::Failed, {}};
}

// The file's data reaches the disk before any name changes: one sync of the
// file system for the whole batch costs what one fsync does, where an fsync
// per file would cost more than the conversion itself.
bool SyncBatch(const std::vector<PreparedFile>& files, std::string& error) {
    if (files.empty()) {
        return true;
    }
    if (::syncfs(files.front()->folder) != 0) {
        error = Failure("cannot flush the converted files");
        return false;
    }
    // Folders on other file systems (a tree with mount points in it), each
    // file system once.
    std::vector<dev_t> synced{files.front()->folderStatus.st_dev};
    for (const PreparedFile& file : files) {
        const dev_t device = file->folderStatus.st_dev;
        if (std::find(synced.begin(), synced.end(), device) != synced.end()) {
            continue;
        }
        if (::syncfs(file->folder) != 0) {
            error = Failure("cannot flush the converted files");
            return false;
        }
        synced.push_back(device);
    }
    return true;
}

Outcome PutInPlace(Prepared& file) {
    const int folder = file.folder;
    struct stat now {};
    if (!StatName(folder, file.leaf, now) || !Unchanged(file.before, now)) {
        return file.Abandon(Skip::Changed, "");
    }
    // The original keeps its inode under the backup name; linkat never
    // replaces a name that exists.
    if (::linkat(folder, file.leaf.c_str(), folder, file.backup.c_str(), 0) != 0) {
        if (errno == EEXIST) {
            return file.Abandon(Skip::BackupTaken, file.backup);
        }
        return file.Abandon(Skip::Failed, Failure("cannot keep the original"));
    }
    struct stat kept {};
    if (!StatName(folder, file.backup, kept) || !SameFile(kept, file.before)) {
        // The name led to another file meanwhile: that link is the tool's
        // own, the file behind it is left as it is.
        ::unlinkat(folder, file.backup.c_str(), 0);
        return file.Abandon(Skip::Changed, "swapped under its name");
    }
    std::string error;
    const Swap swap = SwapIn(folder, file.temporary, file.leaf, file.before, error);
    if (swap == Swap::Stuck) {
        file.written = false;  // the temporary name is someone else's file now: every name stays
        return Skipped(Skip::Failed, error);
    }
    if (swap == Swap::Swapped || swap == Swap::Failed) {
        ::unlinkat(folder, file.backup.c_str(), 0);
        return file.Abandon(swap == Swap::Swapped ? Skip::Changed : Skip::Failed,
                            swap == Swap::Swapped ? "swapped under its name" : error);
    }
    // Exchanged: the temporary name now holds the original, which the
    // backup keeps; renamed: the name is gone.
    file.written = swap == Swap::Exchanged;
    file.Forget();
    return {true, Skip::Failed, {}};
}

std::vector<Outcome> CommitFiles(std::vector<PreparedFile>& files) {
    std::vector<Outcome> outcomes;
    outcomes.reserve(files.size());
    std::string error;
    const bool synced = SyncBatch(files, error);
    for (const PreparedFile& file : files) {
        outcomes.push_back(synced ? PutInPlace(*file) : file->Abandon(Skip::Failed, error));
    }
    // The new names last too; without this a crash may only undo a rename,
    // which leaves the original under its name.
    if (synced) {
        static_cast<void>(SyncBatch(files, error));
    }
    files.clear();
    return outcomes;
}

Outcome RestoreFile(const Found& found, const std::string& original, std::uint64_t tag, bool dryRun) {
    Place place;
    std::string error;
    if (!Locate(found, place, error)) {
        return Skipped(Skip::Failed, error);
    }
    const int folder = place.folder;
    // A name given as is was split by Locate: the original is beside it.
    const std::string originalLeaf = original.substr(original.find_last_of('/') + 1);
    Descriptor backupFile;
    struct stat backup {};
    if (const Opened opened = OpenRegular(folder, place.leaf, backupFile, backup); opened != Opened::File) {
        return NotOpened(opened, "cannot open");
    }
    Descriptor convertedFile;
    struct stat converted {};
    const Opened opened = OpenRegular(folder, originalLeaf, convertedFile, converted);
    if (opened == Opened::Failed && errno == ENOENT) {
        return Skipped(Skip::NoConverted, originalLeaf);
    }
    if (opened == Opened::Link) {
        return Skipped(Skip::NotOurs, originalLeaf + " is a symbolic link now");
    }
    if (opened == Opened::Failed) {
        return Skipped(Skip::Failed, Failure(("cannot open " + originalLeaf).c_str()));
    }
    std::string bytes;
    const bool readable = opened == Opened::File && static_cast<std::uint64_t>(converted.st_size) <= LargestConverted &&
                          ReadAll(convertedFile.get(), static_cast<std::uint64_t>(converted.st_size), bytes);
    const Written written{static_cast<std::uint64_t>(backup.st_ino), static_cast<std::uint64_t>(converted.st_ino),
                          static_cast<std::uint64_t>(converted.st_size), Nanoseconds(converted.st_mtim),
                          ContentHash(bytes)};
    if (!readable || Tag(written) != tag) {
        return Skipped(Skip::NotOurs, originalLeaf + " changed since; both are left as they are");
    }
    if (converted.st_nlink > 1) {
        return Skipped(Skip::HardLinked, originalLeaf + " has other names now");
    }
    struct stat dir {};
    std::string why;
    if (!MayReplace(folder, originalLeaf, converted, dir, why)) {
        return Skipped(Skip::CannotReplace, why);
    }
    if (dryRun) {
        return {true, Skip::Failed, {}};
    }
    const Swap swap = SwapIn(folder, place.leaf, originalLeaf, converted, error);
    // Stuck leaves the original under the backup's name and the file that
    // came in under the original's: both stay, as the message says.
    if (swap == Swap::Swapped || swap == Swap::Stuck || swap == Swap::Failed) {
        return Skipped(swap == Swap::Swapped ? Skip::Changed : Skip::Failed,
                       swap == Swap::Swapped ? originalLeaf + " swapped meanwhile" : error);
    }
    // The backup's name now holds the converted file the tool wrote.
    if (swap == Swap::Exchanged && ::unlinkat(folder, place.leaf.c_str(), 0) != 0) {
        return Skipped(Skip::Failed, Failure("restored, but the converted file could not be removed"));
    }
    SyncFolder(folder);
    return {true, Skip::Failed, {}};
}

}  // namespace glyphset::tool
