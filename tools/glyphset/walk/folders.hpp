// How the walk meets folders on each system: what a name stands for, what
// a folder holds, and how it is held while the walk is below it.  On Linux a name
// is its bytes throughout.  On Windows the tool keeps names in UTF-8 (read
// with the wide calls, so that any name arrives whole) and hands the module
// the ANSI name a file manager hands it, or the short name where only that
// fits, and reports a name it cannot hand over instead of guessing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// A folder the walk holds while it lists it and enters its subfolders.
// Where the system has folder descriptors (POSIX) it is one, opened
// relative to the parent's and never through a link, so that a name
// swapped above it cannot lead the walk elsewhere; on Windows the folder is
// reached by its path and `descriptor` stays -1.
struct Folder {
    int descriptor = -1;
    std::uint64_t device = 0;  // who it is, to know it again when reopened
    std::uint64_t inode = 0;
};

// The `folder` argument of Found for a name given as is: AT_FDCWD where
// there are descriptors, -1 where there are none.
[[nodiscard]] int WholeNameFolder() noexcept;

// Opens the folder `name` within `parent` (`path` is the whole name), never
// through a symbolic link; with no parent, `path` as given, through links
// (the user named it).  `noFolder` says the entry is no folder (any more):
// a link or file swapped in for it since it was listed.
bool OpenFolder(const Folder* parent, const std::string& name, const std::string& path, Folder& folder, bool& noFolder,
                std::string& error);

// Lists a folder's entries ("." and ".." left out), in no particular order.
// Returns false with the reason in `error` when the folder cannot be
// listed, or cannot be searched (its names then lead nowhere).
bool ListFolder(const Folder& folder, const std::string& path, std::vector<Child>& children, std::string& error);

// Gives the folder's descriptor back; the folder can be reopened from one
// of its subfolders (ReopenParent), so that depth costs no descriptors.
void CloseFolder(Folder& folder) noexcept;

// Opens again the closed `parent` of the open `child`, through the child's
// "..", and only if it is still the very folder it was: `moved` says the
// child's ".." is another folder now, since the child was moved out of it.
bool ReopenParent(Folder& parent, const Folder& child, bool& moved, std::string& error);

// True when the folder is held open (or needs no holding, on Windows).
[[nodiscard]] bool IsOpen(const Folder& folder) noexcept;

}  // namespace glyphset::tool
