/*
 * Reads a names list through POSIX descriptors, retrying an open or read that a signal interrupts.
 * OpenNamesSource fills the NamesSource that the reading, polling and closing calls then work on.
 * Names are plain bytes here, so the decoder gets no code page function and TrimLineEnd leaves a
 * CR in the name.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>

#include "walk/names_list.hpp"
#include "walk/names_source.hpp"

namespace glyphset::tool {

bool OpenNamesSource(const std::string& file, NamesSource& source, std::string& error) {
    source = {};
    if (file == "-") {
        source.descriptor = STDIN_FILENO;
    } else {
        do {
            source.descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        } while (source.descriptor < 0 && errno == EINTR);
        if (source.descriptor < 0) {
            error = std::strerror(errno);
            return false;
        }
        source.owned = true;
    }
    struct stat info {};
    // When fstat fails the source counts as not regular, so the walk still polls it between reads.
    source.regular = ::fstat(source.descriptor, &info) == 0 && S_ISREG(info.st_mode);
    return true;
}

long ReadNames(NamesSource& source, char* buffer, std::size_t size, std::string& error) {
    ssize_t got = 0;
    do {
        got = ::read(source.descriptor, buffer, size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        error = std::strerror(errno);
        return -1;
    }
    return static_cast<long>(got);
}

void CloseNamesSource(NamesSource& source) noexcept {
    if (source.owned && source.descriptor >= 0) {
        ::close(source.descriptor);
    }
    source = {};
}

bool MoreWaiting(const NamesSource& source) noexcept {
    pollfd ready{source.descriptor, POLLIN, 0};
    // The zero timeout makes poll return at once; a hang-up without POLLIN counts as nothing
    // waiting.
    return ::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0;
}

void TrimLineEnd(std::string& /*name*/) noexcept {}

ListDecoder NamesListDecoder(char separator) {
    return {separator, nullptr};
}

}  // namespace glyphset::tool
