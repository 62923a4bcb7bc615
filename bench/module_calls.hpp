// The system calls a value request makes for one file, in plain code and
// without the module: the type and size by name first, and only for a
// regular file that holds something open (leaving the access time where the
// kernel lets us, else plainly), the type again on what was opened, one
// 64-byte read and close.  The
// request floor and the command-line floor of `make bench` both make
// exactly these, so that both compare the module with the same calls.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace glyphset::bench {

// Returns what the read gave, or 0 when nothing was read.
inline ssize_t ReadHeadLikeTheModule(const char* path, char* head, std::size_t size) noexcept {
    struct stat info {};
    if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) {
        return 0;
    }
    constexpr int Flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const uid_t self = ::geteuid();
    const bool mayKeepAccessTime = info.st_uid == self || self == 0;
    int fd = mayKeepAccessTime ? ::open(path, Flags | O_NOATIME) : -1;
    if (!mayKeepAccessTime || (fd < 0 && errno == EPERM)) {
        fd = ::open(path, Flags);
    }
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
