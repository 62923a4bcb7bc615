/*
 * Copies the argc strings of argv, in order, bytes unchanged.
 */
#include <string>
#include <vector>

#include "cli/program_arguments.hpp"

namespace glyphset::tool {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return {argv, argv + argc};
}

}  // namespace glyphset::tool
