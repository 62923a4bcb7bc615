/*
 * Works out where a shipped file may lie, as a list of names, and then picks the first that
 * exists. Building the list never touches the disk.
 */
#include "shipped.hpp"

#include <filesystem>

#include "names.hpp"

namespace glyphset::tool {

namespace fs = std::filesystem;

std::vector<std::string> ShippedPlaces(const std::string& programFile, const std::string& name,
                                       const std::string& installedFolder) {
    if (programFile.empty()) {
        return {};
    }
    const fs::path folder = PathOf(programFile).parent_path();
    std::vector<std::string> places{NameOf(folder / name)};
    if (InstalledApart()) {
        places.push_back(NameOf((folder / installedFolder / name).lexically_normal()));
    }
    return places;
}

std::optional<fs::path> FirstShipped(const std::vector<std::string>& places, bool folder) {
    std::error_code ec;
    for (const std::string& name : places) {
        const fs::path place = PathOf(name);
        // The error code keeps a failed lookup from throwing: that place counts as absent and the
        // next is tried.
        if (folder ? fs::is_directory(place, ec) : fs::exists(place, ec)) {
            fs::path real = fs::canonical(place, ec);
            return ec ? place : real;
        }
    }
    return std::nullopt;
}

}  // namespace glyphset::tool
