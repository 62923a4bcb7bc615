#include <cstddef>
#include <cstdint>

#include "cli/limits.hpp"

namespace glyphset::tool {

std::size_t FolderBudget() noexcept {
    return SIZE_MAX;
}

unsigned JobsWithinLimits(unsigned wanted) noexcept {
    return wanted;
}

void RaiseDescriptorLimit() noexcept {}

// Windows walks by path: there is no folder to hold and no place to take.
std::size_t FoldersPerBatchWithinLimits(unsigned /*jobs*/) noexcept {
    return 0;
}

}  // namespace glyphset::tool
