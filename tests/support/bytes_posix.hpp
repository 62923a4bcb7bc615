// The file helpers of bytes.hpp that need the system's own calls: reading
// without moving what is read, and writing where a whole path cannot reach.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "support/bytes.hpp"

namespace glyphset::testing {

// Reads a file without following a link or moving its access time, so that
// looking does not change what is looked at.
[[nodiscard]] inline std::string ReadQuietly(int folder, const std::string& name) {
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOATIME | O_CLOEXEC);
    if (fd < 0) {
        return "<cannot open: " + std::string(std::strerror(errno)) + ">";
    }
    std::string bytes;
    std::array<char, 4096> chunk{};
    ssize_t got = 0;
    while ((got = ::read(fd, chunk.data(), chunk.size())) > 0) {
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

// Writes a new file `name` in the open `folder`, for trees deeper than a
// whole path can name; false when it cannot be made or written.
[[nodiscard]] inline bool WriteAt(int folder, const std::string& name, std::string_view bytes) {
    const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return ::close(fd) == 0 && written;
}

}  // namespace glyphset::testing
