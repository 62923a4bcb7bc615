// What the walk is asked to walk: the names, the names files, how deep, and
// how many folders it may hold open on the way.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace glyphset::tool {

struct NamesFile {
    std::string file;
    char separator = '\n';
};

struct WalkRequest {
    // Where no limit of the process says less (the settings step asks it),
    // the walk holds this many folders open at most; deeper, a folder gives
    // its descriptor back and is reopened from below.
    static constexpr std::size_t MostFoldersHeld = 256;

    std::vector<std::string> paths;     // as given, each looked at in turn
    std::vector<NamesFile> namesFiles;  // read after the paths, in the order given
    bool recursive = false;
    std::size_t folderBudget = MostFoldersHeld;
};

}  // namespace glyphset::tool
