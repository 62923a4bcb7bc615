#include <sys/resource.h>

#include <algorithm>
#include <cstddef>

#include "cli/limits.hpp"
#include "convert/convert_settings.hpp"
#include "label/label_settings.hpp"
#include "walk/walk_request.hpp"

namespace glyphset::tool {

namespace {

// What is assumed where the system gives no limit it keeps to.
constexpr std::size_t UnknownLimit = 1024;

// Descriptors the program holds besides the walk's and the threads':
// standard streams, the module's own file, a names file, a listing.
constexpr std::size_t ReservedDescriptors = 16;
// Each request may hold two at once (the file's path and its reading).
constexpr std::size_t DescriptorsPerJob = 2;
// The conversion of one file: its label's request, its folder, the
// original, the converted file and a path to reopen one by.
constexpr std::size_t DescriptorsPerConversion = DescriptorsPerJob + 4;
constexpr std::size_t MostFoldersHeld = WalkRequest::MostFoldersHeld;
constexpr std::size_t MostFoldersPerBatch = LabelSettings::MostFoldersPerBatch;

}  // namespace

std::size_t RaiseDescriptorLimit() noexcept {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return UnknownLimit;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) {
            limit = raised;
        }
    }
    return limit.rlim_cur == RLIM_INFINITY ? UnknownLimit : static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t FolderBudget(std::size_t limit) noexcept {
    return std::clamp<std::size_t>(limit / 4, 1, MostFoldersHeld);
}

std::size_t ConversionFoldersWithinLimits(std::size_t limit) noexcept {
    const std::size_t used = ReservedDescriptors + FolderBudget(limit) + DescriptorsPerConversion;
    return limit > used ? std::min<std::size_t>(limit - used, CommitBatchFolders) : 1;
}

unsigned JobsWithinLimits(std::size_t limit, unsigned wanted) noexcept {
    const std::size_t held = ReservedDescriptors + FolderBudget(limit);
    const std::size_t room = limit > held ? (limit - held) / DescriptorsPerJob : 0;
    return static_cast<unsigned>(std::clamp<std::size_t>(room, 1, wanted));
}

std::size_t FoldersPerBatchWithinLimits(std::size_t limit, unsigned jobs) noexcept {
    const std::size_t used = ReservedDescriptors + FolderBudget(limit) + std::size_t{jobs} * DescriptorsPerJob;
    return limit > used ? std::min<std::size_t>((limit - used) / 2, MostFoldersPerBatch) : 0;
}

}  // namespace glyphset::tool
