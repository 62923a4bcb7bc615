#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>

#include "library.hpp"
#include "opened_file.hpp"

namespace glyphset::host {

void* OpenLibrary(const std::string& path, std::string& error) {
    // A bare name would send dlopen searching the library path; a file
    // manager loads the file it was pointed at.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        error = "cannot load module " + path + ": " + (why != nullptr ? why : "unknown error");
    }
    return handle;
}

void* FindSymbol(void* handle, const char* name) {
    return ::dlsym(handle, name);
}

void CloseLibrary(void* handle) {
    ::dlclose(handle);
}

namespace {

FileKind KindOf(mode_t mode) noexcept {
    if (S_ISREG(mode)) {
        return FileKind::Regular;
    }
    if (S_ISDIR(mode)) {
        return FileKind::Folder;
    }
    if (S_ISFIFO(mode)) {
        return FileKind::Fifo;
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return FileKind::Device;
    }
    return FileKind::Other;
}

}  // namespace

OpenedFile::OpenedFile(const std::string& path) noexcept {
    // O_PATH looks at what the name holds without calling a driver or
    // joining a FIFO: a watchdog armed or a tape rewound by a mistyped
    // --module is harm the check exists to prevent.
    const int look = ::open(path.c_str(), O_PATH | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (look < 0) {
        return;
    }
    struct stat looked {};
    const bool seen = ::fstat(look, &looked) == 0;
    ::close(look);
    if (!seen) {
        return;
    }
    kind_ = KindOf(looked.st_mode);
    if (kind_ != FileKind::Regular) {
        return;
    }
    // A regular file is opened for reading by name again; O_NONBLOCK keeps a
    // FIFO swapped in meanwhile from holding us, and what was opened is
    // judged, not what was looked at.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        kind_ = FileKind::Missing;
        return;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) {
        ::close(fd);
        kind_ = FileKind::Missing;
        return;
    }
    kind_ = KindOf(opened.st_mode);
    if (kind_ != FileKind::Regular) {
        ::close(fd);
        return;
    }
    descriptor_ = fd;
    size_ = static_cast<std::uint64_t>(opened.st_size);
}

OpenedFile::~OpenedFile() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
}

bool OpenedFile::ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t length) const noexcept {
    constexpr auto Farthest = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    if (descriptor_ < 0 || offset > Farthest || length > Farthest - offset) {
        return false;
    }
    std::size_t done = 0;
    while (done < length) {
        const ssize_t got = ::pread(descriptor_, into + done, length - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace glyphset::host
