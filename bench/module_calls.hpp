// The system calls a value request makes for one file, in plain code and
// without the module: the name is opened with O_PATH (which opens nothing)
// and looked at; only a regular file that holds something is opened for
// reading, through /proc/thread-self/fd/N so that it is the very file looked
// at (leaving the access time where the kernel lets us, else plainly); one
// 64-byte read and two closes.  The request floor and the command-line floor
// of `make bench` both make exactly these, so that both compare the module
// with the same calls.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace glyphset::bench {

constexpr int ReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

inline int OpenLeavingAccessTime(const char* path, const struct stat& info) noexcept {
    const uid_t self = ::geteuid();
    const bool mayKeepAccessTime = info.st_uid == self || self == 0;
    int fd = mayKeepAccessTime ? ::open(path, ReadFlags | O_NOATIME) : -1;
    if (!mayKeepAccessTime || (fd < 0 && errno == EPERM)) {
        fd = ::open(path, ReadFlags);
    }
    return fd;
}

// Returns what the read gave, or 0 when nothing was read.
inline ssize_t ReadHeadLikeTheModule(const char* path, char* head, std::size_t size) noexcept {
    const int look = ::open(path, O_PATH | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (look < 0) {
        return 0;
    }
    ssize_t got = 0;
    struct stat info {};
    if (::fstat(look, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        char reopen[32];
        std::snprintf(reopen, sizeof reopen, "/proc/thread-self/fd/%d", look);
        const int fd = OpenLeavingAccessTime(reopen, info);
        if (fd >= 0) {
            got = ::read(fd, head, size);
            ::close(fd);
        }
    }
    ::close(look);
    return got;
}

// The same by name: the type and size looked up first, the name opened,
// the type looked at again on what was opened.
inline ssize_t ReadHeadLookingByName(const char* path, char* head, std::size_t size) noexcept {
    struct stat info {};
    if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) {
        return 0;
    }
    const int fd = OpenLeavingAccessTime(path, info);
    if (fd < 0) {
        return 0;
    }
    ssize_t got = 0;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        got = ::read(fd, head, size);
    }
    ::close(fd);
    return got;
}

}  // namespace glyphset::bench
