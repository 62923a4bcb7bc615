// The system calls a value request makes for one file, in plain code and
// without the module.  Where the kernel offers openat2's regular-only open:
// that one open (asking the access time to stay, plainly again on EPERM),
// fstat, one 64-byte read when it holds something, close.  Elsewhere the
// name is opened with O_PATH (which opens nothing) and looked at; only a
// regular file that holds something is opened for reading, through
// /proc/thread-self/fd/N so that it is the very file looked at (leaving the
// access time where the kernel lets us, else plainly); one 64-byte read and
// two closes.  The request floors and the command-line floor of `make
// bench` make exactly these, so that they compare the module with the same
// calls.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace glyphset::bench {

// openat2 and OPENAT2_REGULAR as the kernel's ABI has them (the module's
// src/platform/file_head_posix.cpp says where the values come from).
struct OpenHow {
    std::uint64_t flags = 0;
    std::uint64_t mode = 0;
    std::uint64_t resolve = 0;
};
constexpr long OpenAt2Call = 437;
constexpr std::uint64_t OpenRegularOnly = std::uint64_t{1} << 32;

inline int OpenRegular(const char* path, std::uint64_t flags) noexcept {
    const OpenHow how{flags, 0, 0};
    return static_cast<int>(::syscall(OpenAt2Call, AT_FDCWD, path, &how, sizeof how));
}

// True when this kernel opens the regular file `regularFile` with the
// regular-only flag (any regular file does, /proc/self/status among them).
inline bool RegularOnlyOffered(const char* regularFile) noexcept {
    const int fd = OpenRegular(regularFile, O_RDONLY | O_CLOEXEC | OpenRegularOnly);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

// What a kernel without the flag makes of a request's first try: the call
// refused for a flag it does not know (bit 40 is unknown to every kernel
// here, as bit 32 is to older ones).
inline int RefusedTry(const char* path) noexcept {
    return OpenRegular(path, O_RDONLY | O_CLOEXEC | (std::uint64_t{1} << 40));
}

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

// The request where the kernel offers the regular-only open.
inline ssize_t ReadHeadRegularOnly(const char* path, char* head, std::size_t size) noexcept {
    int fd = OpenRegular(path, static_cast<std::uint64_t>(ReadFlags | O_NOATIME) | OpenRegularOnly);
    if (fd < 0 && errno == EPERM) {
        fd = OpenRegular(path, static_cast<std::uint64_t>(ReadFlags) | OpenRegularOnly);
    }
    if (fd < 0) {
        return 0;
    }
    ssize_t got = 0;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        got = ::read(fd, head, size);
    }
    ::close(fd);
    return got;
}

// The request where it does not: the look first.  Returns what the read
// gave, or 0 when nothing was read.
inline ssize_t ReadHeadLookingFirst(const char* path, char* head, std::size_t size) noexcept {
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

// The calls the module makes on this kernel.
inline ssize_t ReadHeadLikeTheModule(const char* path, char* head, std::size_t size, bool regularOnly) noexcept {
    return regularOnly ? ReadHeadRegularOnly(path, head, size) : ReadHeadLookingFirst(path, head, size);
}

}  // namespace glyphset::bench
