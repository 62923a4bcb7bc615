// How much the run may hold at once within the process's descriptor limit:
// folders for the walk and the labeller, threads asking the module.
#pragma once

#include <cstddef>

namespace glyphset::tool {

// How many folders the walk may hold open at once, within the process's
// descriptor limit, leaving room for the threads and the module.
[[nodiscard]] std::size_t FolderBudget() noexcept;

// How many threads may ask the module at once within the descriptor limit.
[[nodiscard]] unsigned JobsWithinLimits(unsigned wanted) noexcept;

// How many folders one batch of the labeller may hold open (two batches are
// held at once: one asked about, one gathered) beside the walk's folders and
// `jobs` threads' requests, within the descriptor limit; 0 when none fit,
// and each file is then asked about at once, through the walk's own folder.
[[nodiscard]] std::size_t FoldersPerBatchWithinLimits(unsigned jobs) noexcept;

// Raises the soft limit of open descriptors to the hard one, so that a
// deep walk on many threads does not run out early.
void RaiseDescriptorLimit() noexcept;

}  // namespace glyphset::tool
