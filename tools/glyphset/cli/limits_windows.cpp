#include <cstddef>
#include <cstdint>

#include "cli/limits.hpp"
#include "convert/convert_settings.hpp"

namespace glyphset::tool {

// Windows sets no limit of open handles a walk could meet.
std::size_t RaiseDescriptorLimit() noexcept {
    return SIZE_MAX;
}

std::size_t FolderBudget(std::size_t /*limit*/) noexcept {
    return SIZE_MAX;
}

std::size_t ConversionFoldersWithinLimits(std::size_t /*limit*/) noexcept {
    return CommitBatchFolders;
}

unsigned JobsWithinLimits(std::size_t /*limit*/, unsigned wanted) noexcept {
    return wanted;
}

// Windows walks by path: there is no folder to hold and no place to take.
std::size_t FoldersPerBatchWithinLimits(std::size_t /*limit*/, unsigned /*jobs*/) noexcept {
    return 0;
}

}  // namespace glyphset::tool
