// How an installation is laid out, and names as the file-system library
// takes them.
#pragma once

#include <filesystem>
#include <string>

namespace glyphset::tool {

// True where an installation puts the program and what ships with it in
// folders of their own (Linux); Windows archives keep everything in one
// folder.
[[nodiscard]] bool InstalledApart() noexcept;

// A name as kept, as a std::filesystem path and back.
[[nodiscard]] std::filesystem::path PathOf(const std::string& name);
[[nodiscard]] std::string NameOf(const std::filesystem::path& path);

}  // namespace glyphset::tool
