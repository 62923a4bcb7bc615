/*
 * Finds the samples folder and the module that ship with the program. Both searches build
 * candidate paths from the program's own file, take the first one that exists and resolve it to
 * its real path where possible. On failure they return none and put into `problem` the reason and
 * what the user can name instead; on success `problem` is left untouched.
 */
#include "install/shipped.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

#include "host/plugin_host.hpp"
#include "install/layout.hpp"

namespace glyphset::tool {
namespace {

namespace fs = std::filesystem;

// None when the program's own file is unknown.
std::vector<std::string> ShippedPlaces(const std::string& programFile, const std::string& name,
                                       const std::string& installedFolder) {
    if (programFile.empty()) {
        return {};
    }
    const fs::path folder = PathOf(programFile).parent_path();
    std::vector<std::string> places{NameOf(folder / name)};
    if (InstalledApart()) {
        // Normalizing works on the text alone, so the place need not exist: /opt/g/bin with
        // ../share/glyphset and samples becomes /opt/g/share/glyphset/samples.
        places.push_back(NameOf((folder / installedFolder / name).lexically_normal()));
    }
    return places;
}

// The first of `places` that holds a folder (`folder`) or any file, by its
// real path where that can be had; none when no place does.
std::optional<fs::path> FirstShipped(const std::vector<std::string>& places, bool folder) {
    std::error_code ec;
    for (const std::string& name : places) {
        const fs::path place = PathOf(name);
        // With `ec` passed, a place that cannot be examined counts as absent, and the search goes
        // on to the next instead of throwing.
        if (folder ? fs::is_directory(place, ec) : fs::exists(place, ec)) {
            fs::path real = fs::canonical(place, ec);
            return ec ? place : real;
        }
    }
    return std::nullopt;
}

// "A", "A or B": the places something was looked for.
std::string Listed(const std::vector<std::string>& places) {
    std::string text;
    for (const std::string& place : places) {
        text.append(text.empty() ? "" : " or ").append(place);
    }
    return text;
}

fs::path ShownPath(const fs::path& path) {
    std::error_code ec;
    fs::path relative = fs::relative(path, fs::current_path(ec), ec);
    // A leading .. means the path lies outside the current folder: from /home/u, /home/u/samples
    // is shown as samples, while /opt/samples would become ../../opt/samples and is therefore kept
    // whole.
    if (ec || relative.empty() || *relative.begin() == "..") {
        return path;
    }
    return relative;
}

}  // namespace

std::optional<std::string> FindSamples(const std::string& programFile, const std::string& installedFolder,
                                       std::string& problem) {
    const std::vector<std::string> places = ShippedPlaces(programFile, "samples", installedFolder);
    const std::optional<fs::path> samples = FirstShipped(places, true);
    std::error_code ec;
    // Only the first folder found is tested, so an empty one beside the program ends the search
    // without trying the installed place.
    if (samples && fs::is_empty(*samples, ec)) {
        problem = "the samples folder " + NameOf(*samples) + " is empty; name files or folders to label";
        return std::nullopt;
    }
    if (!samples) {
        problem = places.empty() ? "cannot tell where glyphset itself is, so no samples folder was found"
                                 : "no samples folder in " + Listed(places);
        problem += "; name files or folders to label";
        return std::nullopt;
    }
    return NameOf(ShownPath(*samples));
}

std::optional<std::string> FindModule(const std::string& programFile, const std::string& installedFolder,
                                      std::string& problem) {
    const std::string file = host::ModuleFileName();
    const std::vector<std::string> places = ShippedPlaces(programFile, file, installedFolder);
    if (const std::optional<fs::path> module = FirstShipped(places, false)) {
        return NameOf(*module);
    }
    problem = places.empty() ? "cannot tell where glyphset itself is, so its module " + file + " was not found"
                             : "no module " + file + " in " + Listed(places);
    problem += "; name one with --module FILE";
    return std::nullopt;
}

}  // namespace glyphset::tool
