// What labelling is asked to do: how many threads ask, how many folders
// they may hold, and how each record is printed.
#pragma once

#include <cstddef>

#include "output/records.hpp"

namespace glyphset::tool {

struct LabelSettings {
    // Where no limit of the process says less (the settings step asks it),
    // the folders one batch holds open at most: enough that a batch of files
    // from small folders is not cut short.
    static constexpr std::size_t MostFoldersPerBatch = 64;

    unsigned jobs = 1;
    bool quiet = false;  // count, but print no record
    RecordStyle style;   // how each record is printed
    // 0: each file is asked about at once, through the walk's own folder.
    std::size_t foldersPerBatch = MostFoldersPerBatch;
};

}  // namespace glyphset::tool
