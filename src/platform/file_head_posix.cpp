#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "file_head.hpp"

namespace glyphset {
namespace {

// O_NONBLOCK: a FIFO or device that slipped past the look by name must not
// hold the open.  O_NOCTTY: naming a terminal must not make it the host's
// controlling one.
constexpr int OpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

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
// glibc's own on the Linux targets checked below.  `folder` and `flags` are
// those of fstatat(2); an empty name with AT_EMPTY_PATH asks about `folder`.
#if defined(__linux__)
#if !defined(__x86_64__) && !defined(__aarch64__)
#error "check that the kernel's struct stat is glibc's on this architecture"
#endif
int StatAt(int folder, const char* name, struct stat* info, int flags) noexcept {
    return static_cast<int>(::syscall(SYS_newfstatat, folder, name, info, flags));
}
#else
int StatAt(int folder, const char* name, struct stat* info, int flags) noexcept {
    return ::fstatat(folder, name, info, flags);
}
#endif

// Opening is not harmless for anything but a regular file: opening a FIFO
// joins it as a reader (its writer is released, and dies of SIGPIPE or loses
// its data when we close), a serial port raises DTR and resets the board
// behind it, /dev/ptmx makes a pseudo-terminal, a tape rewinds.  So the name
// is looked at first, following links as the open does.
bool NamesRegularFile(const char* fileName, struct stat& info) noexcept {
    return StatAt(AT_FDCWD, fileName, &info, 0) == 0 && S_ISREG(info.st_mode);
}

// The name may have been replaced between the look and the open: what was
// opened is checked again before anything is read from it.
bool IsRegularFile(int fd) noexcept {
    struct stat info {};
    return StatAt(fd, "", &info, AT_EMPTY_PATH) == 0 && S_ISREG(info.st_mode);
}

// Asks for the access time to stay where the kernel lets us, which the look
// by name already tells for the owner; where it refuses (EPERM: someone
// else's file), the file is still opened, so every readable file is labelled.
int OpenLeavingAccessTime(const char* fileName, const struct stat& info) noexcept {
    const uid_t self = ::geteuid();
    if (KeepAccessTime != 0 && (info.st_uid == self || self == 0)) {
        const int fd = ::open(fileName, OpenFlags | KeepAccessTime);
        if (fd >= 0 || errno != EPERM) {
            return fd;
        }
    }
    return ::open(fileName, OpenFlags);
}

}  // namespace

Sample ReadFileHead(const char* fileName) noexcept {
    Sample sample;
    struct stat info {};
    if (fileName == nullptr || *fileName == '\0' || !NamesRegularFile(fileName, info)) {
        return sample;
    }
    // A file that says it holds nothing gets the empty label whatever a read
    // would give: /proc/kmsg and tracing pipes say so, and reading them takes
    // the data away from their real reader.
    if (info.st_size == 0) {
        return sample;
    }
    const int fd = OpenLeavingAccessTime(fileName, info);
    if (fd < 0) {
        return sample;
    }
    if (IsRegularFile(fd)) {
        // One read, no retry: a short or interrupted read is what the file
        // gave us, and the label is judged from that.
        const ssize_t got = ::read(fd, sample.bytes.data(), sample.bytes.size());
        if (got > 0) {
            sample.size = static_cast<std::size_t>(got);
        }
    }
    ::close(fd);
    return sample;
}

}  // namespace glyphset
