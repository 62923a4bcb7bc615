#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "program_file.hpp"

namespace glyphset::host {

namespace fs = std::filesystem;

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

}  // namespace glyphset::host
