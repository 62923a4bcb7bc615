#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "names.hpp"

namespace glyphset::tool {

namespace fs = std::filesystem;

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
        error = "cannot list folder: " + std::string(std::strerror(errno));
        return false;
    }
    // A folder that may be read but not searched lists names that cannot
    // be opened or even looked at: they are not files that read as nothing.
    if (::faccessat(::dirfd(dir), ".", X_OK, 0) != 0) {
        error = "cannot search folder: " + std::string(std::strerror(errno));
        ::closedir(dir);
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
        Child child{std::string(name), entry->d_type == DT_DIR, {}};
        if (entry->d_type == DT_UNKNOWN) {
            // Some file systems leave the type to a look of one's own.  A
            // name gone since the listing is labelled like any missing file.
            struct stat info {};
            if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
                child.folder = S_ISDIR(info.st_mode);
            } else if (errno != ENOENT) {
                child.problem = std::strerror(errno);
            }
        }
        children.push_back(std::move(child));
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        error = "cannot list folder: " + std::string(std::strerror(readError));
        return false;
    }
    return true;
}

std::string NativeName(std::string name) {
    return name;
}

std::string ProgramFile(const char* argv0) {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !self.empty()) {
        return self.string();
    }
    // Without /proc: argv[0] as the shell passed it, a path when it holds a
    // slash, otherwise the first match along PATH, as the shell found it.
    const std::string_view name = argv0 != nullptr ? argv0 : "";
    if (name.empty()) {
        return {};
    }
    if (name.find('/') != std::string_view::npos) {
        return fs::absolute(name, ec).string();
    }
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "";
    for (;;) {
        const std::size_t end = std::min(folders.find(':'), folders.size());
        const std::string folder(folders.substr(0, end));
        const fs::path candidate = fs::absolute(fs::path(folder.empty() ? "." : folder) / name, ec);
        struct stat info {};
        if (!ec && ::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        if (end == folders.size()) {
            return {};
        }
        folders.remove_prefix(end + 1);
    }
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

std::optional<std::string> ModuleName(const std::string& name) {
    return name;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return {argv, argv + argc};
}

bool ExpandWildcards(const std::string& argument, std::vector<std::string>& names, std::string& /*error*/) {
    // The shell has expanded what the user meant to be expanded.
    names.push_back(argument);
    return true;
}

std::FILE* OpenForReading(const std::string& name) {
    return std::fopen(name.c_str(), "rb");
}

ListDecoder NamesListDecoder(char separator) {
    return {separator, nullptr};
}

std::filesystem::path PathOf(const std::string& name) {
    return {name};
}

std::string NameOf(const std::filesystem::path& path) {
    return path.string();
}

}  // namespace glyphset::tool
