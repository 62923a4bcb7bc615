#include <climits>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "walk/name_rules.hpp"

namespace glyphset::tool {

std::size_t LongestName() noexcept {
    return PATH_MAX - 1;
}

std::string NativeName(std::string name) {
    return name;
}

std::string JoinName(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

bool TooLongToOpen(const std::string& name) noexcept {
    return name.size() > LongestName();
}

std::optional<std::string> ModuleName(const std::string& name) {
    return name;
}

bool ExpandWildcards(const std::string& argument, std::vector<std::string>& names, std::string& /*error*/) {
    // The shell has expanded what the user meant to be expanded.
    names.push_back(argument);
    return true;
}

bool SplitPattern(const std::string& /*argument*/, std::string& /*folder*/, std::string& /*pattern*/) {
    return false;  // the shell has expanded it, in the folder named only
}

bool MatchesPattern(const std::string& /*pattern*/, const std::string& /*name*/) {
    return true;
}

}  // namespace glyphset::tool
