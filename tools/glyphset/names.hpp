// How the tool meets file names on each system: what an argument names,
// what a folder holds, and the bytes the module is handed.  On Linux a name
// is its bytes throughout.  On Windows the tool keeps names in UTF-8 (read
// with the wide calls, so that any name arrives whole) and hands the module
// the ANSI name a file manager hands it, or the short name where only that
// fits, and reports a name it cannot hand over instead of guessing.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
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
// "..", and only if it is still the very folder it was.
bool ReopenParent(Folder& parent, const Folder& child, std::string& error);

// True when the folder is held open (or needs no holding, on Windows).
[[nodiscard]] bool IsOpen(const Folder& folder) noexcept;

// How many folders the walk may hold open at once, within the process's
// descriptor limit, leaving room for the threads and the module.
[[nodiscard]] std::size_t FolderBudget() noexcept;

// How many threads may ask the module at once within the descriptor limit.
[[nodiscard]] unsigned JobsWithinLimits(unsigned wanted) noexcept;

// How many folders one batch of the labeller may hold open (two batches are
// held at once: one asked about, one gathered) beside the walk's folders and
// `jobs` threads' requests, within the descriptor limit; 0 when none fit,
// and each file is then asked about at once, through the walk's own folder.
[[nodiscard]] std::size_t FoldersPerBatchWithinLimits(unsigned jobs) noexcept;

// Raises the soft limit of open descriptors to the hard one, so that a
// deep walk on many threads does not run out early.
void RaiseDescriptorLimit() noexcept;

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

// A names file, read in whatever pieces its source gives, so that names
// arriving through a pipe are labelled as they come.
struct NamesSource {
    int descriptor = -1;
    bool owned = false;    // opened here, closed here
    bool regular = false;  // a file: never waits for more
};

bool OpenNamesSource(const std::string& file, NamesSource& source, std::string& error);
// Bytes read, 0 at the end, -1 with the reason in `error`.
long ReadNames(NamesSource& source, char* buffer, std::size_t size, std::string& error);
void CloseNamesSource(NamesSource& source) noexcept;
// True when more bytes can be read at once, without waiting.
[[nodiscard]] bool MoreWaiting(const NamesSource& source) noexcept;

// A name from a line of a names file as the system means it: Windows text
// files end their lines with CR LF, and its names never hold a CR.
void TrimLineEnd(std::string& name) noexcept;

// The longest name the system opens, in bytes.
[[nodiscard]] std::size_t LongestName() noexcept;

// True where names may hold control characters, so that a terminal must
// be shown them escaped.
[[nodiscard]] bool NamesHoldControls() noexcept;

// SIGINT and SIGTERM (Ctrl-C, Ctrl-Break) clear the progress line when
// `lineDrawn` says one is drawn, then end the program as the signal would.
void ClearLineOnInterrupt(const volatile std::sig_atomic_t* lineDrawn) noexcept;

// The name as this system writes it: on Windows with backslashes only, so
// that a path the user typed with / and a name joined to it show one
// separator; elsewhere unchanged.
[[nodiscard]] std::string NativeName(std::string name);

// True where an installation puts the program and what ships with it in
// folders of their own (Linux); Windows archives keep everything in one
// folder.
[[nodiscard]] bool InstalledApart() noexcept;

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
// Windows its exact ANSI form when that fits in MAX_PATH, else its short
// name when that fits the ANSI code page and MAX_PATH; none when neither
// does.
[[nodiscard]] std::optional<std::string> ModuleName(const std::string& name);

// The program's arguments, argv[0] first, as names are kept (Windows reads
// them from the wide command line).
[[nodiscard]] std::vector<std::string> ProgramArguments(int argc, char** argv);

// Appends the names an argument stands for: on Windows, where the program
// and not the shell expands wildcards, each name that `*` and `?` in its
// last part match, in name order; otherwise the argument itself.  Returns
// false, with the reason, when a pattern matches nothing.
bool ExpandWildcards(const std::string& argument, std::vector<std::string>& names, std::string& error);

// With -r, a wildcard in an argument's last part picks files in every
// folder below, as `dir /s` does where the program expands wildcards
// (Windows): splits the argument into its folder (empty for the current
// one) and the pattern.  False without a wildcard, and where the shell
// expands them.
bool SplitPattern(const std::string& argument, std::string& folder, std::string& pattern);

// True when one entry's `name` matches `pattern` (* and ?) as the system
// matches names: on Windows without regard to case, and *.* matching all.
[[nodiscard]] bool MatchesPattern(const std::string& pattern, const std::string& name);

// Splits a names list into names as this system's programs write lists:
// on Windows UTF-16LE or UTF-8 (marked or not), the console's code page or
// ANSI, see ListDecoder; elsewhere bytes, split only.
[[nodiscard]] ListDecoder NamesListDecoder(char separator);

// A name as kept, as a std::filesystem path and back.
[[nodiscard]] std::filesystem::path PathOf(const std::string& name);
[[nodiscard]] std::string NameOf(const std::filesystem::path& path);

}  // namespace glyphset::tool
