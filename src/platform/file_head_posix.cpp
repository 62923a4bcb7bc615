#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "file_head.hpp"

namespace glyphset {
namespace {

// Opening is not harmless for anything but a regular file: opening a FIFO
// joins it as a reader (its writer is released, and dies of SIGPIPE or loses
// its data when we close), a serial port raises DTR and resets the board
// behind it, /dev/ptmx makes a pseudo-terminal, a tape rewinds.  And a name
// may be swapped for such a file at any moment by whoever can write to its
// folder.  So where the kernel can be told to, the one open refuses
// anything but a regular file (see OpenOnlyRegular).  Elsewhere the name is
// opened with O_PATH only, which follows links as a
// plain open does but calls no driver and joins no FIFO, and what that
// descriptor holds is looked at.  Only a regular file is then opened for
// reading, and through that very descriptor, never through the name again.
// O_NONBLOCK and O_NOCTTY are ignored beside O_PATH; they keep a kernel too
// old to know O_PATH from waiting on a FIFO or taking a terminal.
constexpr int LookFlags = O_PATH | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
constexpr int ReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Reading moves a file's access time, and on the usual relatime mounts the
// first read after a change does: mail readers take a mailbox whose access
// time is older than its modification time for one with new mail, and
// backup and clean-up tools read access times too.  The kernel keeps the
// time still only for the file's owner (or one who may act as the owner).
#if defined(O_NOATIME)
constexpr int KeepAccessTime = O_NOATIME;
#else
constexpr int KeepAccessTime = 0;
#endif

// The kernel is asked directly: since glibc 2.33 `stat` and `fstat` are
// symbols of their own at that version (before, inline wrappers around
// `__xstat`), so calling them would keep hosts on older systems from loading
// the module.  `syscall` is as old as glibc, and the kernel's struct stat is
// glibc's own on the Linux targets checked below.  An empty name with
// AT_EMPTY_PATH asks about the descriptor itself.
#if defined(__linux__)
#if !defined(__x86_64__) && !defined(__aarch64__)
#error "check that the kernel's struct stat is glibc's on this architecture"
#endif
int StatOf(int fd, struct stat* info) noexcept {
    return static_cast<int>(::syscall(SYS_newfstatat, fd, "", info, AT_EMPTY_PATH));
}
int StatOfNamed(const char* name, struct stat* info) noexcept {
    return static_cast<int>(::syscall(SYS_newfstatat, AT_FDCWD, name, info, 0));
}
#else
int StatOf(int fd, struct stat* info) noexcept {
    return ::fstatat(fd, "", info, AT_EMPTY_PATH);
}
int StatOfNamed(const char* name, struct stat* info) noexcept {
    return ::fstatat(AT_FDCWD, name, info, 0);
}
#endif

// The names under which the kernel reopens a descriptor's own file:
// /proc/thread-self/fd/N first.  thread-self, not self: /proc/self/fd lists
// the main thread's descriptors, and a host thread that keeps a table of
// its own would reopen whatever the main thread holds as N.  Kernels before
// 3.17 have no thread-self, only self, and what that gave is kept only when
// it is the file looked at.  Written by hand into the caller's buffer,
// since formatting functions may allocate.
constexpr std::string_view ThreadReopenPrefix = "/proc/thread-self/fd/";
constexpr std::string_view ProcessReopenPrefix = "/proc/self/fd/";
static_assert(ProcessReopenPrefix.size() <= ThreadReopenPrefix.size());
// The longer prefix, at most 10 digits and the terminating zero.
using ReopenName = std::array<char, ThreadReopenPrefix.size() + 11>;

void NameReopening(std::string_view prefix, int fd, ReopenName& name) noexcept {
    std::array<char, 10> digits{};
    std::size_t count = 0;
    auto rest = static_cast<unsigned>(fd);
    do {
        digits[count++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest != 0 && count < digits.size());
    std::size_t at = 0;
    for (; at < prefix.size(); ++at) {
        name[at] = prefix[at];
    }
    while (count > 0) {
        name[at++] = digits[--count];
    }
    name[at] = '\0';
}

// Whether the kernel lets the access time stay, which the look already
// tells: only for the file's owner (or one who may act as the owner).
bool MayKeepAccessTime(const struct stat& info) noexcept {
    if (KeepAccessTime == 0) {
        return false;
    }
    const uid_t self = ::geteuid();
    return info.st_uid == self || self == 0;
}

// Asks for the access time to stay where the kernel lets us; where it
// refuses all the same (EPERM: someone else's file), the file is still
// opened, so every readable file is labelled.
int OpenLeavingAccessTime(const char* name, bool keepAccessTime) noexcept {
    if (keepAccessTime) {
        const int fd = ::open(name, ReadFlags | KeepAccessTime);
        if (fd >= 0 || errno != EPERM) {
            return fd;
        }
    }
    return ::open(name, ReadFlags);
}

// `fd` when it holds the file looked at; otherwise it is closed and -1.
int KeptIfLookedAt(int fd, const struct stat& looked) noexcept {
    struct stat opened {};
    if (StatOf(fd, &opened) != 0 || opened.st_dev != looked.st_dev || opened.st_ino != looked.st_ino) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether `name` leads to the file looked at, asked before opening it: a
// name that now leads elsewhere may be a FIFO or a device.
bool LeadsToLookedAt(const char* name, const struct stat& looked) noexcept {
    struct stat there {};
    return StatOfNamed(name, &there) == 0 && there.st_dev == looked.st_dev && there.st_ino == looked.st_ino;
}

// Opens for reading the regular file that `look` holds.  Without
// /proc/thread-self (a kernel before 3.17) /proc/self is tried, which in a
// thread with a descriptor table of its own names the main thread's N, so
// it is asked where it leads first; without /proc at all (a chroot or
// container that does not mount it) the name is opened again instead.
// What either gave is kept only when it is the file looked at; a swap in
// the short time between the look and a by-name open can then still reach
// a FIFO or device, which the open does not wait for.
int OpenLookedAt(int look, const char* fileName, const struct stat& looked) noexcept {
    const bool keepAccessTime = MayKeepAccessTime(looked);
    ReopenName reopen{};
    NameReopening(ThreadReopenPrefix, look, reopen);
    const int fd = OpenLeavingAccessTime(reopen.data(), keepAccessTime);
    if (fd >= 0 || errno != ENOENT) {
        return fd;
    }
    NameReopening(ProcessReopenPrefix, look, reopen);
    if (LeadsToLookedAt(reopen.data(), looked)) {
        const int inProcess = OpenLeavingAccessTime(reopen.data(), keepAccessTime);
        if (inProcess >= 0) {
            return KeptIfLookedAt(inProcess, looked);
        }
        if (errno != ENOENT) {
            return -1;
        }
    }
    const int byName = OpenLeavingAccessTime(fileName, keepAccessTime);
    if (byName < 0) {
        return -1;
    }
    return KeptIfLookedAt(byName, looked);
}

// One read, no retry: a short or interrupted read is what the file gave
// us, and the label is judged from that.
void ReadOnce(int fd, Sample& sample) noexcept {
    const ssize_t got = ::read(fd, sample.bytes.data(), sample.bytes.size());
    if (got > 0) {
        sample.size = static_cast<std::size_t>(got);
    }
}

#if defined(__linux__) && !defined(GLYPHSET_REQUEST_LOOKS_FIRST)
// Where the kernel can be told to open nothing but a regular file, the
// look and the reopen through /proc are not needed: one open refuses a
// FIFO, a device, a socket or a folder before any driver is called, for
// whatever the name leads to at that moment.  Kernels that do not know the
// flag refuse the whole call with EINVAL, kernels before 5.6 have no
// openat2 (ENOSYS), and a kernel asked with a larger struct than it knows
// says E2BIG; then the request looks first, as below.  Trying costs such a
// kernel one failed system call per request, which is cheaper than
// anything that would remember the answer (no state may outlive a request).
//
// openat2 and its struct open_how are asked for directly: glibc has no
// wrapper, and the module must load on glibc 2.17, whose headers know
// neither.  The values are the kernel's ABI (include/uapi/linux/openat2.h
// for the struct and OPENAT2_REGULAR, bit 32 of its flags;
// include/uapi/asm-generic/errno.h for EFTYPE, 134, which the open gives
// for anything but a regular file; the call number 437 is the same on
// every architecture, from the table all of them share since Linux 5.1).
constexpr long OpenAt2Call = 437;
constexpr std::uint64_t OpenRegularOnly = std::uint64_t{1} << 32;
constexpr int NotRegularFile = 134;
struct OpenHow {
    std::uint64_t flags = 0;
    std::uint64_t mode = 0;
    std::uint64_t resolve = 0;
};
static_assert(sizeof(OpenHow) == 24, "open_how's first version, which every kernel with openat2 takes");
#if defined(SYS_openat2)
static_assert(SYS_openat2 == OpenAt2Call);
#endif

enum class RegularOpen {
    Opened,      // the descriptor holds a regular file
    Refused,     // the name leads to no regular file that may be read: the empty label
    NotOffered,  // the kernel cannot be asked this way: look first instead
};

int OpenRegularFile(const char* fileName, std::uint64_t flags) noexcept {
    const OpenHow how{flags | OpenRegularOnly, 0, 0};
    return static_cast<int>(::syscall(OpenAt2Call, AT_FDCWD, fileName, &how, sizeof how));
}

// The access time is asked to stay before anything is known of the file:
// the kernel refuses that with EPERM for another user's file, which is
// then opened plainly.  A second EPERM is no answer about the file (a
// security filter refusing the new call says EPERM too): the request then
// looks first, which either reads the file or meets the same refusal.
RegularOpen OpenOnlyRegular(const char* fileName, int& fd) noexcept {
    fd = OpenRegularFile(fileName, static_cast<std::uint64_t>(ReadFlags | KeepAccessTime));
    if (fd < 0 && errno == EPERM && KeepAccessTime != 0) {
        fd = OpenRegularFile(fileName, static_cast<std::uint64_t>(ReadFlags));
        if (fd < 0 && errno == EPERM) {
            return RegularOpen::NotOffered;
        }
    }
    if (fd >= 0) {
        return RegularOpen::Opened;
    }
    const int error = errno;
    return error == EINVAL || error == ENOSYS || error == E2BIG ? RegularOpen::NotOffered : RegularOpen::Refused;
}
static_assert(NotRegularFile != EINVAL && NotRegularFile != ENOSYS && NotRegularFile != E2BIG,
              "a refused FIFO or device must never send the request the other way");
#endif

}  // namespace

Sample ReadFileHead(const char* fileName) noexcept {
    Sample sample;
    if (fileName == nullptr || *fileName == '\0') {
        return sample;
    }
#if defined(__linux__) && !defined(GLYPHSET_REQUEST_LOOKS_FIRST)
    int opened = -1;
    switch (OpenOnlyRegular(fileName, opened)) {
        case RegularOpen::Opened: {
            // A file that says it holds nothing gets the empty label
            // whatever a read would give: /proc/kmsg and tracing pipes say
            // so, and reading them takes the data away from their real
            // reader.  Opening them takes no data.
            struct stat info {};
            if (StatOf(opened, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
                ReadOnce(opened, sample);
            }
            ::close(opened);
            return sample;
        }
        case RegularOpen::Refused:
            return sample;
        case RegularOpen::NotOffered:
            break;
    }
#endif
    const int look = ::open(fileName, LookFlags);
    if (look < 0) {
        return sample;
    }
    // What says it holds nothing is not even opened on this way.
    struct stat info {};
    if (StatOf(look, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        const int fd = OpenLookedAt(look, fileName, info);
        if (fd >= 0) {
            ReadOnce(fd, sample);
            ::close(fd);
        }
    }
    ::close(look);
    return sample;
}

}  // namespace glyphset
