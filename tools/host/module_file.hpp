// What can be told about a module file before the system's loader maps it:
// a loader that is handed a FIFO waits for ever, and one that is handed a
// library cut short dies of SIGBUS when it touches a page past the end.
#pragma once

#include <string>

namespace glyphset::host {

// Why `path` cannot be loaded as this platform's module, as words that
// follow "module PATH ": not a regular file, empty, a module for another
// processor or system, headers that point past the end of the file, or no
// library at all.  Empty when the loader may try it (also when the file
// cannot be read: the loader's own message then says why).
[[nodiscard]] std::string ModuleFileProblem(const std::string& path);

}  // namespace glyphset::host
