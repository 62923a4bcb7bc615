// The character set behind a label, both ways: the name --charset and
// --json print, and the labels a name given to --only stands for.  Both
// read the one label table the module shares.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glyphset::tool {

// The name iconv and most libraries accept for the label's text, or an
// empty view when the label names no character set.
[[nodiscard]] std::string_view CharsetOf(std::string_view label) noexcept;

// The labels whose text the character set `name` (as --charset prints it,
// in any case) describes; none when no label names it.
[[nodiscard]] std::vector<std::string_view> LabelsOfCharset(std::string_view name);

// "UTF-8, US-ASCII, ...": every character set name --charset prints.
[[nodiscard]] std::string CharsetList();

}  // namespace glyphset::tool
