// How much the run may hold at once within the process's descriptor limit:
// folders for the walk, the labeller and the conversion, threads asking the
// module.  The settings step reads the limit once; each budget is a share
// of that number.
#pragma once

#include <cstddef>

namespace glyphset::tool {

// Raises the soft limit of open descriptors to the hard one, so that a
// deep walk on many threads does not run out early, and gives the limit
// the run has then.
[[nodiscard]] std::size_t RaiseDescriptorLimit() noexcept;

// How many folders the walk may hold open at once within `limit`, leaving
// room for the threads and the module.
[[nodiscard]] std::size_t FolderBudget(std::size_t limit) noexcept;

// How many locked folders a conversion's batch may hold beside the walk's
// folders and what the conversion of one file holds open, within `limit`;
// at least one.
[[nodiscard]] std::size_t ConversionFoldersWithinLimits(std::size_t limit) noexcept;

// How many threads may ask the module at once within `limit`.
[[nodiscard]] unsigned JobsWithinLimits(std::size_t limit, unsigned wanted) noexcept;

// How many folders one batch of the labeller may hold open (two batches are
// held at once: one asked about, one gathered) beside the walk's folders and
// `jobs` threads' requests, within `limit`; 0 when none fit, and each file
// is then asked about at once, through the walk's own folder.
[[nodiscard]] std::size_t FoldersPerBatchWithinLimits(std::size_t limit, unsigned jobs) noexcept;

}  // namespace glyphset::tool
