// The file helpers of bytes.hpp that need the system's own calls: reading
// without moving what is read, writing where a whole path cannot reach,
// and a tree's every entry as stat and its bytes show it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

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

// One entry as stat and the bytes show it.
struct Entry {
    struct stat st {};
    std::string bytes;  // content, or the target of a link
};

[[nodiscard]] inline std::int64_t Nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

// Every entry below `root` by its name from there, looked at without
// following a link or moving a time: what a test compares before and after
// a run to show what the run touched.
[[nodiscard]] inline std::map<std::string, Entry> Snapshot(const std::filesystem::path& root) {
    std::map<std::string, Entry> entries;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        Entry entry;
        const std::string path = it->path().string();
        EXPECT_EQ(::lstat(path.c_str(), &entry.st), 0) << path;
        if (S_ISREG(entry.st.st_mode)) {
            entry.bytes = ReadQuietly(AT_FDCWD, path);
        } else if (S_ISLNK(entry.st.st_mode)) {
            entry.bytes = std::filesystem::read_symlink(it->path()).string();
        }
        entries[it->path().lexically_relative(root).string()] = entry;
    }
    return entries;
}

}  // namespace glyphset::testing
