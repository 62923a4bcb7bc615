#include "shipped.hpp"

#include <filesystem>

namespace glyphset::tool {

namespace fs = std::filesystem;

std::vector<std::string> ShippedPlaces(const std::string& programFile, const std::string& name,
                                       const std::string& installedFolder) {
    if (programFile.empty()) {
        return {};
    }
    const fs::path folder = fs::path(programFile).parent_path();
#if defined(_WIN32)
    // Windows archives keep everything in one folder.
    static_cast<void>(installedFolder);
    return {(folder / name).string()};
#else
    return {(folder / name).string(), (folder / installedFolder / name).lexically_normal().string()};
#endif
}

std::optional<fs::path> FirstShipped(const std::vector<std::string>& places, bool folder) {
    std::error_code ec;
    for (const std::string& place : places) {
        if (folder ? fs::is_directory(place, ec) : fs::exists(place, ec)) {
            fs::path real = fs::canonical(place, ec);
            return ec ? fs::path(place) : real;
        }
    }
    return std::nullopt;
}

}  // namespace glyphset::tool
