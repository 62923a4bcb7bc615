// How the tool meets file names on each system: what an argument names,
// what a folder holds, and the bytes the module is handed.  On Linux a name
// is its bytes throughout.  On Windows the tool keeps names in UTF-8 (read
// with the wide calls, so that any name arrives whole) and hands the module
// the ANSI name a file manager hands it, or the short name where only that
// fits, and reports a name it cannot hand over instead of guessing.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "names_list.hpp"

namespace glyphset::tool {

enum class NameKind {
    File,         // anything to label: a file, a device, a link that leads nowhere
    Folder,       // a folder, reached through links if the name holds any
    Missing,      // nothing by that name
    Unreachable,  // it may exist, but cannot be looked at (see the error)
};

struct Look {
    NameKind kind = NameKind::Missing;
    std::string error;
};

// What a name given by the user stands for.
[[nodiscard]] Look LookAt(const std::string& name);

struct Child {
    std::string name;     // as the module is handed it
    bool folder = false;  // a real folder, never a link to one
    std::string problem;  // why it cannot be handed to the module, if it cannot
};

// Lists a folder's entries ("." and ".." left out), in no particular order.
// Returns false with the reason in `error` when the folder cannot be
// listed, or cannot be searched (its names then lead nowhere).
bool ListFolder(const std::string& folder, std::vector<Child>& children, std::string& error);

// The name as this system writes it: on Windows with backslashes only, so
// that a path the user typed with / and a name joined to it show one
// separator; elsewhere unchanged.
[[nodiscard]] std::string NativeName(std::string name);

// The running program's own file, found without /proc where it is not
// mounted (from argv[0], through PATH for a bare name); empty when it
// cannot be told.
[[nodiscard]] std::string ProgramFile(const char* argv0);

// `folder` and `name` joined with the system's own separator.
[[nodiscard]] std::string JoinName(const std::string& folder, const std::string& name);

// True when the system would refuse to open a file by this name for its
// length alone, so that the module could only answer the empty label.
[[nodiscard]] bool TooLongToOpen(const std::string& name) noexcept;

// The name as UTF-8, for output that must be Unicode.  Windows names are
// UTF-8 already; elsewhere they are bytes and stay as they are (the tool
// then writes them unchanged).
[[nodiscard]] std::string NameAsUtf8(const std::string& name);

[[nodiscard]] bool IsTerminal(std::FILE* stream) noexcept;

// Reads and writes the stream's bytes unchanged (no line-end translation).
void UseBinaryMode(std::FILE* stream) noexcept;

// The name the module is handed for `name`: the name itself on Linux; on
// Windows its exact ANSI form, else its short name when that fits the ANSI
// code page; none when neither does.
[[nodiscard]] std::optional<std::string> ModuleName(const std::string& name);

// The program's arguments, argv[0] first, as names are kept (Windows reads
// them from the wide command line).
[[nodiscard]] std::vector<std::string> ProgramArguments(int argc, char** argv);

// Appends the names an argument stands for: on Windows, where the program
// and not the shell expands wildcards, each name that `*` and `?` in its
// last part match, in name order; otherwise the argument itself.  Returns
// false, with the reason, when a pattern matches nothing.
bool ExpandWildcards(const std::string& argument, std::vector<std::string>& names, std::string& error);

// fopen(name, "rb") for a name as names are kept.
[[nodiscard]] std::FILE* OpenForReading(const std::string& name);

// Splits a names list into names as this system's programs write lists:
// on Windows UTF-16LE or UTF-8 (marked or not) or ANSI, see ListDecoder;
// elsewhere bytes, split only.
[[nodiscard]] ListDecoder NamesListDecoder(char separator);

// A name as kept, as a std::filesystem path and back.
[[nodiscard]] std::filesystem::path PathOf(const std::string& name);
[[nodiscard]] std::string NameOf(const std::filesystem::path& path);

}  // namespace glyphset::tool
