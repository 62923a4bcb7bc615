// The help text, which is also the manual page: the parts every system
// shares around those that differ (help_system.hpp), with the labels and
// character sets listed from the one label table.
#pragma once

#include <string>

namespace glyphset::tool {

[[nodiscard]] std::string HelpText();

}  // namespace glyphset::tool
