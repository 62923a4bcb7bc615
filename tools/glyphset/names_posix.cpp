#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "names.hpp"

namespace glyphset::tool {

Look LookAt(const std::string& name) {
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0) {
        return {S_ISDIR(info.st_mode) ? NameKind::Folder : NameKind::File, {}};
    }
    const int error = errno;
    if (error == ENOENT) {
        // A link that leads nowhere is still an entry to label.
        if (::lstat(name.c_str(), &info) == 0) {
            return {NameKind::File, {}};
        }
        return {NameKind::Missing, "No such file or directory"};
    }
    if (error == ELOOP) {
        // A loop of links cannot be read, like a file closed to the user:
        // the module answers it with the empty label.
        return {NameKind::File, {}};
    }
    return {NameKind::Unreachable, std::strerror(error)};
}

bool ListFolder(const std::string& folder, std::vector<Child>& children, std::string& error) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            // Some file systems leave the type to a look of one's own.
            struct stat info {};
            isFolder = ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        }
        children.push_back(Child{std::string(name), isFolder, {}});
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        error = std::strerror(readError);
        return false;
    }
    return true;
}

std::string JoinName(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

bool TooLongToOpen(const std::string& name) noexcept {
    return name.size() >= PATH_MAX;
}

std::string NameAsUtf8(const std::string& name) {
    return name;
}

bool IsTerminal(std::FILE* stream) noexcept {
    return ::isatty(::fileno(stream)) == 1;
}

void UseBinaryMode(std::FILE* /*stream*/) noexcept {}

}  // namespace glyphset::tool
