// Where the running program lies: hosts find what ships beside it.
#pragma once

#include <string>

namespace glyphset::host {

// The running program's own file (UTF-8 on Windows), found without /proc
// where it is not mounted (from argv[0], through PATH for a bare name);
// empty when it cannot be told.  Windows always tells, argv[0] aside.
[[nodiscard]] std::string ProgramFile(const char* argv0);

}  // namespace glyphset::host
