/*
 * Converts between the program's UTF-8 names and the wide strings of native Windows paths, and
 * reports a one-folder installation.
 */
#include <filesystem>
#include <string>

#include "install/layout.hpp"
#include "text/text_windows.hpp"

namespace glyphset::tool {

bool InstalledApart() noexcept {
    return false;
}

std::filesystem::path PathOf(const std::string& name) {
    return {Widen(name)};
}

std::string NameOf(const std::filesystem::path& path) {
    return Utf8Of(path.native());
}

}  // namespace glyphset::tool
