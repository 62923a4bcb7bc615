// Where and how a thread asks the module about a file: a folder of the walk
// held for the question, the thread's own place to ask from, the name the
// module is handed, and whether an empty answer only says the process ran
// out of resources.
#pragma once

#include <string>

namespace glyphset::tool {

// A copy of the walk's folder descriptor `folder`, which the labeller keeps
// until every file of it that it gathered has been asked about, so that the
// walk may close its own meanwhile; -1 where there are no folder
// descriptors, or when the system gives none (the reason in errno).
[[nodiscard]] int HoldFolder(int folder) noexcept;
void ReleaseFolder(int held) noexcept;

// Where a thread asks the module from.  A worker takes a place of its own
// (TakeOwnPlace) before its first question and keeps it to its end.
struct AskingPlace {
    int home = -1;          // the working folder the thread began in, held; -1: none of its own
    bool atHome = false;    // it is in `home`
    int current = -1;       // else the held folder it has moved into (as the holder numbers it), or -1
    bool ownTable = false;  // its descriptor table is its own: held folders are reached through /proc/self
    // Whether /proc shows the thread's descriptors, looked at the first time
    // a name must go through it and kept: it stays so for the run.
    enum class Proc : unsigned char { Unknown, There, Absent };
    Proc proc = Proc::Unknown;
};

// Gives the calling worker thread a descriptor table and a working folder of
// its own where the system allows (Linux: unshare), so that its opens and
// closes wait for no other thread and moving into a folder moves no one
// else.  Ends with the thread; another thread's place must not be used.
// Folders are held by the program's first thread, whose table the worker
// reaches them through.
[[nodiscard]] AskingPlace TakeOwnPlace() noexcept;
void LeavePlace(AskingPlace& place) noexcept;
// The held folders it was handed are given back: their numbers may stand
// for other folders next.
void ForgetFolders(AskingPlace& place) noexcept;

// The name to hand the module for the entry `name` of the held folder
// `held` (`path` as shown), so that it leads to that entry whatever is
// swapped above it meanwhile: the bare name from inside the folder, or a
// name through the thread's own view of the descriptor (/proc/thread-self/
// fd/N/NAME).  With no held folder (-1) it is `path`.
[[nodiscard]] std::string NameWithin(AskingPlace& place, int held, const std::string& name, const std::string& path);

// When the module answered the empty label for `path`: the reason when the
// process itself could not open a descriptor at this moment (out of
// descriptors or memory), so that the label would be a lie; empty when the
// file simply cannot be read.
[[nodiscard]] std::string ResourcesLacking(const std::string& path);

}  // namespace glyphset::tool
