// The conversion's primitives on Linux (and the POSIX systems that have
// what it needs): every name is reached relative to a folder descriptor of
// the tool's own, a file is opened only after what the name holds was
// looked at without opening it, new files are born without a name
// (O_TMPFILE), and names are exchanged with renameat2(RENAME_EXCHANGE).
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "convert/file_ops.hpp"

namespace glyphset::tool::ops {
namespace {

#if defined(__linux__) && !defined(RENAME_EXCHANGE)
constexpr unsigned RENAME_EXCHANGE = 2U;
#endif
#if defined(__linux__) && !defined(O_TMPFILE)
constexpr int O_TMPFILE = 020000000 | O_DIRECTORY;
#endif

constexpr std::int64_t Billion = 1000000000LL;

std::int64_t Nanoseconds(const timespec& time) noexcept {
    return static_cast<std::int64_t>(time.tv_sec) * Billion + time.tv_nsec;
}

Status StatusOf(const struct stat& st) noexcept {
    return {static_cast<std::uint64_t>(st.st_dev),
            static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            Nanoseconds(st.st_mtim),
            Nanoseconds(st.st_ctim),
            static_cast<std::uint32_t>(st.st_nlink)};
}

// The errors the protocol tells apart (file_ops.hpp).
constexpr std::array<ErrorMeaning, 6> Meanings{{
    {ENOENT, Fault::Missing, {}},
    {EEXIST, Fault::Exists, {}},
    {EACCES, Fault::Denied, {}},
    {EPERM, Fault::Denied, {}},
    {EROFS, Fault::Denied, "a read-only file system"},
    {EFBIG, Fault::Failed, "larger than the file size limit (ulimit -f)"},
}};

// The call and the reason, with the fault it is decided by.
bool Fail(Problem& problem, const std::string& what, int error = errno) {
    return Failed(problem, Meanings, what, static_cast<std::uint32_t>(error), std::strerror(error));
}

std::string ProcPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

std::vector<std::string> AttributeNames(int fd) {
    std::vector<char> list(4096);
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::flistxattr(fd, list.data(), list.size());
        if (size >= 0) {
            std::vector<std::string> names;
            for (std::size_t at = 0; at < static_cast<std::size_t>(size);) {
                names.emplace_back(list.data() + at);
                at += names.back().size() + 1;
            }
            return names;
        }
        if (errno != ERANGE) {
            break;
        }
        list.resize(list.size() * 4);
    }
    return {};
}

bool CopyAttribute(int from, int to, const std::string& name) {
    const ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
    if (size < 0) {
        return false;
    }
    std::vector<char> value(static_cast<std::size_t>(size) + 1);
    const ssize_t got = ::fgetxattr(from, name.c_str(), value.data(), value.size());
    return got >= 0 && ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) == 0;
}

}  // namespace

struct Folder::State {
    int native = -1;  // a descriptor of the tool's own
};

struct Held::State {
    int native = -1;
    bool leased = false;
    bool noAtime = false;  // opened with O_NOATIME
};

std::int64_t ModifiedSeconds(const Status& status) noexcept {
    return status.modified / Billion - (status.modified % Billion < 0 ? 1 : 0);
}

Folder::Folder() : state_(std::make_unique<State>()) {}

Folder::~Folder() {
    if (state_->native >= 0) {
        ::close(state_->native);  // and with it the lock
    }
}

bool Folder::Open(const Found& found, std::string& leaf, Problem& problem) {
    std::string parent = ".";
    leaf = found.name;
    int base = found.folder;
    if (found.folder == AT_FDCWD) {
        const std::size_t slash = leaf.find_last_of('/');
        if (slash != std::string::npos) {
            parent = slash == 0 ? "/" : leaf.substr(0, slash);
            leaf = leaf.substr(slash + 1);
        }
    }
    // A descriptor of the tool's own, never the walk's: the lock is on it.
    state_->native = ::openat(base, parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat st {};
    if (state_->native < 0 || ::fstat(state_->native, &st) != 0) {
        return Fail(problem, "cannot open its folder");
    }
    self_ = StatusOf(st);
    return true;
}

// Not const: on Windows the lock is a file the folder holds.
bool Folder::Lock(bool wait, Problem& problem) {  // NOLINT(readability-make-member-function-const)
    while (::flock(state_->native, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        if (errno == EWOULDBLOCK && !wait) {
            problem = {Fault::Busy, "another glyphset run works in its folder"};
            return false;
        }
        if (errno != EINTR) {
            return Fail(problem, "cannot lock its folder");
        }
    }
    return true;
}

bool Folder::Look(const std::string& name, Status& status, Problem& problem) const {
    struct stat st {};
    if (::fstatat(state_->native, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return Fail(problem, "cannot look at " + name);
    }
    status = StatusOf(st);
    if (S_ISLNK(st.st_mode)) {
        problem = {Fault::Link, name + " is a symbolic link"};
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        problem = {Fault::NotRegular, name + " is not a regular file"};
        return false;
    }
    return true;
}

bool Folder::MayReplace(const std::string& name, const Status& /*status*/, Problem& problem) const {
    // Root reads a mode without write bits as the owner's "leave it".
    struct stat st {};
    if (::fstatat(state_->native, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return Fail(problem, "cannot look at " + name);
    }
    if ((st.st_mode & 0222U) == 0 || ::faccessat(state_->native, name.c_str(), W_OK, AT_EACCESS) != 0) {
        if (errno == EROFS) {
            problem = {Fault::Denied, "a read-only file system"};
            return false;
        }
        problem = {Fault::Denied, "no write right on the file"};
        return false;
    }
    struct stat dir {};
    if (::faccessat(state_->native, ".", W_OK | X_OK, AT_EACCESS) != 0 || ::fstat(state_->native, &dir) != 0) {
        problem = {Fault::Denied, errno == EROFS ? "a read-only file system" : "no write right on its folder"};
        return false;
    }
    // A folder that only lets names be added (chattr +a) would keep the
    // tool's own names after a failed step: nothing is begun there.
    int flags = 0;
    if (::ioctl(state_->native, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0) {
        problem = {Fault::Denied, "its folder is append-only or immutable"};
        return false;
    }
    if ((dir.st_mode & S_ISVTX) != 0 && ::geteuid() != 0 && ::geteuid() != st.st_uid && ::geteuid() != dir.st_uid) {
        problem = {Fault::Denied, "someone else's file in a folder with the sticky bit"};
        return false;
    }
    return true;
}

bool Folder::Link(const std::string& from, const std::string& to, Problem& problem) const {
    if (::linkat(state_->native, from.c_str(), state_->native, to.c_str(), 0) != 0) {
        return Fail(problem, "cannot keep the original under " + to);
    }
    return true;
}

bool Folder::Remove(const std::string& name, Held& expected, Problem& problem) const {
    Status now;
    Status wanted;
    struct stat st {};
    if (::fstatat(state_->native, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !expected.Describe(wanted, problem) ||
        !SameFile(now = StatusOf(st), wanted)) {
        problem = {Fault::Failed, name + " is no longer the tool's own file; left as it is"};
        return false;
    }
    if (::unlinkat(state_->native, name.c_str(), 0) != 0) {
        return Fail(problem, "cannot remove " + name);
    }
    return true;
}

bool Folder::Flush(Problem& problem) const {
    if (::syncfs(state_->native) != 0) {
        return Fail(problem, "cannot flush to disk");
    }
    return true;
}

Held::Held() : state_(std::make_unique<State>()) {}

Held::~Held() {
    Close();
}

bool Held::Open(const Folder& folder, const std::string& name, Problem& problem) {
    Close();
    // O_PATH opens the entry without opening what it is: a FIFO's writer
    // is not released, a device not acted on.  Only a regular file is
    // then opened, through the descriptor, never again by the name.
    const int path = ::openat(folder.state_->native, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (path < 0) {
        return Fail(problem, "cannot open " + name);
    }
    struct stat looked {};
    if (::fstat(path, &looked) != 0) {
        Fail(problem, "cannot look at " + name);
        ::close(path);
        return false;
    }
    if (S_ISLNK(looked.st_mode) || !S_ISREG(looked.st_mode)) {
        ::close(path);
        problem = S_ISLNK(looked.st_mode) ? Problem{Fault::Link, name + " is a symbolic link"}
                                          : Problem{Fault::NotRegular, name + " is not a regular file"};
        return false;
    }
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
    const auto reopen = [&](int keep) {
        const int fd = ::open(ProcPath(path).c_str(), flags | keep);
        // No /proc: by the name again, never blocking, checked below to
        // be the file looked at.
        return fd >= 0 || errno != ENOENT
                   ? fd
                   : ::openat(folder.state_->native, name.c_str(), flags | keep | O_NOFOLLOW | O_NONBLOCK);
    };
    state_->native = reopen(O_NOATIME);
    state_->noAtime = state_->native >= 0;
    if (state_->native < 0 && errno == EPERM) {
        state_->native = reopen(0);  // someone else's file: only its owner and root may keep its access time
    }
    const int error = errno;
    ::close(path);
    struct stat st {};
    if (state_->native < 0 || ::fstat(state_->native, &st) != 0) {
        return Fail(problem, "cannot open " + name, state_->native < 0 ? error : errno);
    }
    if (SameFile(StatusOf(st), StatusOf(looked))) {
        return true;
    }
    Close();
    problem = {Fault::Failed, name + " was swapped while it was opened"};
    return false;
}

bool Held::Name(const Folder& folder, const std::string& name, Problem& problem) {
    if (::linkat(AT_FDCWD, ProcPath(state_->native).c_str(), folder.state_->native, name.c_str(), AT_SYMLINK_FOLLOW) !=
            0 &&
        (errno != ENOENT || ::linkat(state_->native, "", folder.state_->native, name.c_str(), AT_EMPTY_PATH) != 0)) {
        return Fail(problem, "cannot name the converted file");
    }
    return true;
}

bool Held::Describe(Status& status, Problem& problem) const {
    struct stat st {};
    if (::fstat(state_->native, &st) != 0) {
        return Fail(problem, "cannot look at it");
    }
    status = StatusOf(st);
    return true;
}

bool Held::Create(const Folder& folder, Problem& problem) {
    Close();
    // Past the file size limit a write fails with EFBIG, which is reported,
    // instead of killing the process midway.  Once a run: the disposition is
    // the process's, not the file's.
    [[maybe_unused]] static const bool ignored = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    state_->native = ::openat(folder.state_->native, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (state_->native < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            problem = {Fault::Unsupported,
                       "this file system cannot make a file before it names it, so it cannot replace one atomically"};
            return false;
        }
        return Fail(problem, "cannot create the converted file");
    }
    return true;
}

bool Held::Read(std::uint64_t offset, char* data, std::size_t size, std::size_t& got, Problem& problem) const {
    for (;;) {
        const ssize_t n = ::pread(state_->native, data, size, static_cast<off_t>(offset));
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return true;
        }
        if (errno != EINTR) {
            return Fail(problem, "cannot read");
        }
    }
}

bool Held::Append(std::string_view bytes, Problem& problem) const {
    while (!bytes.empty()) {
        const ssize_t n = ::write(state_->native, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return Fail(problem, "cannot write the converted file", n == 0 ? ENOSPC : errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool Held::TakeAccess(const Held& from, Problem& problem) const {
    struct stat st {};
    if (::fstat(from.state_->native, &st) != 0) {
        return Fail(problem, "cannot look at the original");
    }
    // Owner first: a change of owner clears the set-user-ID bits and some
    // attributes, which are set after it.  Owner and group where the
    // process may.
    if (::fchown(state_->native, st.st_uid, st.st_gid) != 0) {
        static_cast<void>(::fchown(state_->native, static_cast<uid_t>(-1), st.st_gid));
    }
    // What the folder's default ACL gave the new file goes first: it may
    // let in users the original kept out.
    const std::vector<std::string> theirs = AttributeNames(from.state_->native);
    for (const std::string& name : AttributeNames(state_->native)) {
        if (std::find(theirs.begin(), theirs.end(), name) == theirs.end() &&
            ::fremovexattr(state_->native, name.c_str()) != 0 && errno != ENODATA) {
            return Fail(problem, "cannot remove the access its folder gave the converted file");
        }
    }
    // The original's own, where the user may set them (security.* needs
    // rights a user may lack: narrower, never wider).
    for (const std::string& name : theirs) {
        static_cast<void>(CopyAttribute(from.state_->native, state_->native, name));
    }
    if (::fchmod(state_->native, st.st_mode & 07777U) != 0) {
        return Fail(problem, "cannot give the converted file the original's mode");
    }
    return true;
}

bool Held::Flush(Problem& /*problem*/) {
    return true;  // the batch flushes its whole file system at once (Folder::Flush)
}

bool Held::Exclusive(Problem& problem) {
    // The break is seen by asking (StillExclusive), not by a signal: the
    // one sent is one whose default is to be ignored, never SIGIO's
    // default, which ends the process.
    if (::fcntl(state_->native, F_SETSIG, SIGURG) != 0 || ::fcntl(state_->native, F_SETLEASE, F_WRLCK) != 0) {
        if (errno == EAGAIN) {
            problem = {Fault::InUse, std::string(InUseReason)};
            return false;
        }
        problem = {Fault::Unsupported, errno == EACCES ? "not its owner" : std::strerror(errno)};
        return false;
    }
    state_->leased = true;
    return true;
}

bool Held::StillExclusive() const noexcept {
    return state_->leased && ::fcntl(state_->native, F_GETLEASE) == F_WRLCK;
}

void Held::Close() noexcept {
    if (state_->native >= 0) {
        if (state_->leased) {
            static_cast<void>(::fcntl(state_->native, F_SETLEASE, F_UNLCK));
        }
        ::close(state_->native);
    }
    state_->native = -1;
    state_->leased = false;
    state_->noAtime = false;
}

bool Held::IsOpen() const noexcept {
    return state_->native >= 0;
}

bool ReadsMayMoveAccessTime() noexcept {
    return true;
}

bool Held::KeepsAccessTime() const noexcept {
    return state_->noAtime;
}

namespace {

bool ExchangeNames(int folder, const std::string& a, const std::string& b, Problem& problem) {
#if defined(__linux__) && defined(SYS_renameat2)
    // Called directly: glibc's wrapper is newer than the oldest system the
    // tool runs on.
    if (::syscall(SYS_renameat2, folder, a.c_str(), folder, b.c_str(), RENAME_EXCHANGE) == 0) {
        return true;
    }
    const int error = errno;
#else
    const int error = EINVAL;
#endif
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
        problem = {Fault::Unsupported, "this file system cannot exchange two names at once"};
        return false;
    }
    return Fail(problem, "cannot exchange the names", error);
}

}  // namespace

bool Exchange(Folder& folder, Held& /*out*/, const std::string& name, Held& /*in*/, const std::string& inName,
              std::string& aside, Problem& problem) {
    aside = inName;
    return ExchangeNames(folder.state_->native, inName, name, problem);
}

bool ExchangeBack(Folder& folder, Held& /*out*/, const std::string& name, Held& /*in*/, const std::string& inName,
                  const std::string& /*aside*/, Problem& problem) {
    return ExchangeNames(folder.state_->native, inName, name, problem);
}

}  // namespace glyphset::tool::ops
