// The command line as the program reads it.
#pragma once

#include <string>
#include <vector>

namespace glyphset::tool {

// The program's arguments, argv[0] first, as names are kept (Windows reads
// them from the wide command line).
[[nodiscard]] std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace glyphset::tool
