// What the conversion is asked to do: which way, whether to say only what
// it would do, and how much a batch of converted files may hold before one
// flush to disk puts them in place.
#pragma once

#include <cstddef>

namespace glyphset::tool {

// Files written before one flush to disk puts them all in place, and the
// folders they are in (each held open meanwhile).
inline constexpr std::size_t CommitBatch = 4096;
inline constexpr std::size_t CommitBatchFolders = 256;

struct ConvertSettings {
    bool undo = false;  // --undo-utf8
    bool dryRun = false;
    bool quiet = false;
    // Folders a batch may hold locked beside the walk's: the settings step
    // gives what the descriptor limit leaves.
    std::size_t folderBudget = CommitBatchFolders;
};

}  // namespace glyphset::tool
