// The system's rules for names: how they are joined and written, how long
// they may be, and the wildcards the program expands where the shell does
// not.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace glyphset::tool {

// The longest name the system opens, in bytes.
[[nodiscard]] std::size_t LongestName() noexcept;

// The name as this system writes it: on Windows with backslashes only, so
// that a path the user typed with / and a name joined to it show one
// separator; elsewhere unchanged.
[[nodiscard]] std::string NativeName(std::string name);

// `folder` and `name` joined with the system's own separator.
[[nodiscard]] std::string JoinName(const std::string& folder, const std::string& name);

// True when the system would refuse to open a file by this name for its
// length alone, so that the module could only answer the empty label.
[[nodiscard]] bool TooLongToOpen(const std::string& name) noexcept;

// Appends the names an argument stands for: on Windows, where the program
// and not the shell expands wildcards, each name that `*` and `?` in its
// last part match, in name order; otherwise the argument itself.  Returns
// false, with the reason, when a pattern matches nothing.
bool ExpandWildcards(const std::string& argument, std::vector<std::string>& names, std::string& error);

// With -r, a wildcard in an argument's last part picks files in every
// folder below, as `dir /s` does where the program expands wildcards
// (Windows): splits the argument into its folder (empty for the current
// one) and the pattern.  False without a wildcard, and where the shell
// expands them.
bool SplitPattern(const std::string& argument, std::string& folder, std::string& pattern);

// True when one entry's `name` matches `pattern` (* and ?) as the system
// matches names: on Windows without regard to case, and *.* matching all.
[[nodiscard]] bool MatchesPattern(const std::string& pattern, const std::string& name);

// The name the module is handed for `name`: the name itself on Linux; on
// Windows its exact ANSI form when that fits in MAX_PATH, else its short
// name when that fits the ANSI code page and MAX_PATH; none when neither
// does.
[[nodiscard]] std::optional<std::string> ModuleName(const std::string& name);

}  // namespace glyphset::tool
