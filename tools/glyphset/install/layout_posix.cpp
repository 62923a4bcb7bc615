/*
 * Passes names through unchanged in both directions, since a POSIX path is already held as plain
 * bytes.
 */
#include <filesystem>
#include <string>

#include "install/layout.hpp"

namespace glyphset::tool {

bool InstalledApart() noexcept {
    return true;
}

std::filesystem::path PathOf(const std::string& name) {
    return {name};
}

std::string NameOf(const std::filesystem::path& path) {
    return path.string();
}

}  // namespace glyphset::tool
