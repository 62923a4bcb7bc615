// The system's loader as a host uses it: open a module by its file name,
// find an entry point by name, close it.  One file per system.
#pragma once

#include <string>

namespace glyphset::host {

// The loaded module, or null with a message naming the file and why in
// `error`.  The path is UTF-8 on Windows, bytes elsewhere.
[[nodiscard]] void* OpenLibrary(const std::string& path, std::string& error);
[[nodiscard]] void* FindSymbol(void* handle, const char* name);
void CloseLibrary(void* handle);

}  // namespace glyphset::host
