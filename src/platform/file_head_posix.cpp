#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_head.hpp"

namespace glyphset {
namespace {

// O_NONBLOCK: opening a FIFO without a writer must not wait for one.
// O_NOCTTY: naming a terminal must not make it the host's controlling one.
constexpr int OpenFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// Only regular files are read.  A FIFO, socket or device could stall the
// host's file list or take bytes that belong to another program.
bool IsRegularFile(int fd) noexcept {
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

Sample ReadFileHead(const char* fileName) noexcept {
    Sample sample;
    if (fileName == nullptr || *fileName == '\0') {
        return sample;
    }
    const int fd = ::open(fileName, OpenFlags);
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
