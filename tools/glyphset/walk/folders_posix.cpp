#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "walk/folders.hpp"

namespace glyphset::tool {

Look LookAt(const std::string& name) {
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0) {
        return {S_ISDIR(info.st_mode) ? NameKind::Folder : NameKind::File, {}};
    }
    const int error = errno;
    if (error == ENOENT || error == ELOOP) {
        // A link that leads nowhere, or into a loop, is still an entry to
        // label (the module answers it with the empty label); a name whose
        // folders cannot be resolved is not.
        if (::lstat(name.c_str(), &info) == 0) {
            return {NameKind::File, {}};
        }
        const int lookError = errno;
        return {lookError == ENOENT ? NameKind::Missing : NameKind::Unreachable, std::strerror(lookError)};
    }
    return {NameKind::Unreachable, std::strerror(error)};
}

int WholeNameFolder() noexcept {
    return AT_FDCWD;
}

namespace {

// Listing a folder would move its access time; O_NOATIME keeps it where
// the user owns the folder (or may act as its owner).  Elsewhere the open
// is refused with EPERM, and the folder is opened as anyone would.
int OpenFolderAt(int parent, const char* name, int flags) noexcept {
    int descriptor = -1;
    do {
        descriptor = ::openat(parent, name, flags | O_NOATIME);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0 && errno == EPERM) {
        do {
            descriptor = ::openat(parent, name, flags);
        } while (descriptor < 0 && errno == EINTR);
    }
    return descriptor;
}

bool Identify(Folder& folder) noexcept {
    struct stat info {};
    if (::fstat(folder.descriptor, &info) != 0) {
        return false;
    }
    folder.device = static_cast<std::uint64_t>(info.st_dev);
    folder.inode = static_cast<std::uint64_t>(info.st_ino);
    return true;
}

}  // namespace

bool OpenFolder(const Folder* parent, const std::string& name, const std::string& path, Folder& folder, bool& noFolder,
                std::string& error) {
    noFolder = false;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (parent != nullptr ? O_NOFOLLOW : 0);
    folder.descriptor = parent != nullptr ? OpenFolderAt(parent->descriptor, name.c_str(), flags)
                                          : OpenFolderAt(AT_FDCWD, path.c_str(), flags);
    if (folder.descriptor < 0) {
        const int openError = errno;
        // A link or a file where the listing showed a folder: the entry as
        // it stands now, never followed.
        noFolder = parent != nullptr && (openError == ELOOP || openError == ENOTDIR);
        error = "cannot list folder: " + std::string(std::strerror(openError));
        return false;
    }
    if (!Identify(folder)) {
        error = "cannot list folder: " + std::string(std::strerror(errno));
        CloseFolder(folder);
        return false;
    }
    return true;
}

namespace {

// An entry as getdents64 writes it (the kernel's struct linux_dirent64).
struct ListedEntry {
    std::uint64_t inode;
    std::int64_t next;
    unsigned short length;
    unsigned char type;
    char name[1];  // NOLINT(cppcoreguidelines-avoid-c-arrays): as long as `length` says, ended by a zero
};

constexpr std::size_t ListingBuffer = 32768;

}  // namespace

bool ListFolder(const Folder& folder, const std::string& /*path*/, std::vector<Child>& children, std::string& error) {
    // A folder that may be read but not searched lists names that cannot
    // be opened or even looked at: they are not files that read as nothing.
    if (::faccessat(folder.descriptor, ".", X_OK, 0) != 0) {
        error = "cannot search folder: " + std::string(std::strerror(errno));
        return false;
    }
    // The kernel is asked for the entries directly on the folder's own
    // descriptor, which nothing else reads from: a directory stream would
    // cost a descriptor of its own and four more calls for each folder, a
    // good part of a walk of many small folders.  glibc 2.17 has no wrapper.
    std::vector<char> buffer(ListingBuffer);
    for (;;) {
        const long got = ::syscall(SYS_getdents64, folder.descriptor, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = "cannot list folder: " + std::string(std::strerror(errno));
            return false;
        }
        if (got == 0) {
            return true;
        }
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const ListedEntry*>(buffer.data() + at);
            at += entry->length;
            const std::string_view name = entry->name;
            if (name == "." || name == "..") {
                continue;
            }
            Child child{std::string(name), entry->type == DT_DIR, {}};
            if (entry->type == DT_UNKNOWN) {
                // Some file systems leave the type to a look of one's own.  A
                // name gone since the listing is labelled like any missing file.
                struct stat info {};
                if (::fstatat(folder.descriptor, entry->name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
                    child.folder = S_ISDIR(info.st_mode);
                } else if (errno != ENOENT) {
                    child.problem = std::strerror(errno);
                }
            }
            children.push_back(std::move(child));
        }
    }
}

void CloseFolder(Folder& folder) noexcept {
    if (folder.descriptor >= 0) {
        ::close(folder.descriptor);
        folder.descriptor = -1;
    }
}

bool ReopenParent(Folder& parent, const Folder& child, bool& moved, std::string& error) {
    moved = false;
    Folder again;
    again.descriptor = OpenFolderAt(child.descriptor, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (again.descriptor < 0 || !Identify(again)) {
        error = "cannot list folder: " + std::string(std::strerror(errno));
        CloseFolder(again);
        return false;
    }
    if (again.device != parent.device || again.inode != parent.inode) {
        moved = true;
        error = "moved out of its folder during the walk";
        CloseFolder(again);
        return false;
    }
    parent.descriptor = again.descriptor;
    return true;
}

bool IsOpen(const Folder& folder) noexcept {
    return folder.descriptor >= 0;
}

}  // namespace glyphset::tool
