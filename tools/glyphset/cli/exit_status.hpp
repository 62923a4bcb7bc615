// The program's exit status, as scripts read it.
#pragma once

namespace glyphset::tool {

constexpr int ExitOk = 0;
constexpr int ExitTrouble = 1;  // something could not be labelled, converted or written
constexpr int ExitUsage = 2;    // the command line asks for nothing sensible

}  // namespace glyphset::tool
