// The files that ship with the program, the module and the samples: where
// they are looked for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace glyphset::tool {

// Where a shipped file is looked for, in order: beside the program (a build
// tree, an unpacked Windows archive), then where the install put it,
// reached from the program's folder (bin/ to lib/glyphset/ or
// share/glyphset/), so that an installed tree works wherever it was moved.
// None when the program's own file is unknown.
[[nodiscard]] std::vector<std::string> ShippedPlaces(const std::string& programFile, const std::string& name,
                                                     const std::string& installedFolder);

// The first of `places` that holds a folder (`folder`) or any file, by its
// real path where that can be had; none when no place does.
[[nodiscard]] std::optional<std::filesystem::path> FirstShipped(const std::vector<std::string>& places, bool folder);

}  // namespace glyphset::tool
