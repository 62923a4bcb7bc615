// The walk: the names given on the command line and in names files, and the
// folders they lead to, turned into the files to act on, in order.  Folders
// are opened relative to their parent's descriptor and never through a
// symbolic link, and the walk keeps its own stack instead of the call
// stack's, so that a link swapped in for a subfolder is never entered and
// no depth can exhaust the stack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "walk/walk_request.hpp"

namespace glyphset::tool {

// One file the walk met.  `folder` and `name` name the very entry the walk
// listed, so that a caller that acts on it (openat(folder, name, O_NOFOLLOW
// ...)) is not led elsewhere when a name above it is swapped meanwhile.  Both
// are valid only during the call that hands them over.
struct Found {
    const std::string& path;  // the whole name, as shown; the module is handed
                              // ModuleName(path) (on Windows names are UTF-8)
    int folder;               // POSIX: the open folder that holds it, or AT_FDCWD
                              // for a name given as is; -1 where there are no
                              // folder descriptors (Windows: use `path`)
    const char* name;         // its name within `folder` (the whole path for AT_FDCWD or -1)
    // Which opening of `folder` by the walk this is: the same for every file
    // handed over from one opening, another for every other opening, so that
    // a descriptor number the system gave again is not taken for the folder
    // it stood for before.
    std::uint64_t visit = 0;
};

// Where the walk hands what it meets, in the order it meets them.
class WalkSink {
public:
    WalkSink() = default;
    WalkSink(const WalkSink&) = delete;
    WalkSink& operator=(const WalkSink&) = delete;
    virtual ~WalkSink() = default;

    // A file to act on (anything but a folder entered by the walk).
    virtual void File(const Found& found) = 0;
    // A name that could not be looked at, listed or read, with the reason.
    virtual void Problem(std::string path, std::string reason) = 0;
    // The walk is about to wait for names from a pipe or a terminal: what
    // was handed over so far should be dealt with now, not when more come.
    virtual void Pause() {}
    // A subfolder of a named folder, not entered without --recursive (it is
    // handed to File as well).
    virtual void NotEntered(const std::string& /*path*/) {}
};

// Walks every name of `request.paths`, then every names file, entering
// folders when `request.recursive` says so.  Returns false when something
// could not be walked (a names file that could not be read to its end is
// also reported through `sink`).
bool WalkAll(const WalkRequest& request, WalkSink& sink);

}  // namespace glyphset::tool
