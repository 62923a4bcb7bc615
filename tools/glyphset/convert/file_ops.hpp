// The few things the conversion and its undo ask of the system, each as
// thin as the system allows (file_ops_posix.cpp, file_ops_windows.cpp).
// The order they are called in, and why that order loses nothing, is
// convert_protocol.cpp's alone: both systems run the same steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "walk/walk.hpp"

namespace glyphset::tool::ops {

// The reason given, on both systems, for a file another program holds.
inline constexpr std::string_view InUseReason = "in use by another program";

// What went wrong, in the terms the protocol decides by.
enum class Fault : std::uint8_t {
    Failed,       // a call failed: the text names it and the system's reason
    Missing,      // no such name
    Link,         // a symbolic link, or a reparse point
    NotRegular,   // a FIFO, a device, a socket, a folder
    InUse,        // another program has the file open
    Exists,       // the name is taken
    Unsupported,  // the file system cannot do it
    Denied,       // no right to (the text says which)
    Busy,         // another glyphset run holds the folder
};
struct Problem {
    Fault fault = Fault::Failed;
    std::string text;
};

// A system's error code, the fault it is decided by, and the words said for
// it where the system's own would mislead (empty: the system's).  Each
// system has a table of them.
struct ErrorMeaning {
    std::uint32_t code;
    Fault fault;
    std::string_view words;
};
// False, with `problem` set for the call `what` that failed with `code`: as
// its row in `meanings` says, or Failed; `reason` is the system's words.
bool Failed(Problem& problem, std::span<const ErrorMeaning> meanings, const std::string& what, std::uint32_t code,
            std::string_view reason);

// A file as the system describes it.  `device` and `id` tell one file from
// another; the times are in nanoseconds (Windows: 100 ns ticks).
struct Status {
    std::uint64_t device = 0;
    std::uint64_t id = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    std::uint32_t links = 0;
};
[[nodiscard]] bool SameFile(const Status& a, const Status& b) noexcept;
// The same file with the same size and times: nobody wrote to it between.
[[nodiscard]] bool Unchanged(const Status& before, const Status& now) noexcept;
// Whole seconds of a modification time, as a copy (cp -a, rsync) keeps it.
[[nodiscard]] std::int64_t ModifiedSeconds(const Status& status) noexcept;

// Whether a read of another user's file may move its access time (Linux:
// only its owner and root may read with O_NOATIME; Windows gives the time
// back when the file is closed).
[[nodiscard]] bool ReadsMayMoveAccessTime() noexcept;

class Held;

// The folder that holds a file, held open while the tool works in it (on
// Windows, its path: the names in it are reached as folder + name).
class Folder {
public:
    Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    // Opens the folder of `found` and gives the file's name in it; a bare
    // name is in the working folder.
    [[nodiscard]] bool Open(const Found& found, std::string& leaf, Problem& problem);
    // Keeps every other glyphset run out of the folder until this one is
    // closed.  Without `wait`, Busy when another run holds it.
    [[nodiscard]] bool Lock(bool wait, Problem& problem);
    [[nodiscard]] const Status& Self() const noexcept { return self_; }

    // What `name` is now, without following a link or opening it.
    [[nodiscard]] bool Look(const std::string& name, Status& status, Problem& problem) const;
    // Whether the user may replace `name` (a write right on it and on the
    // folder, which a sticky bit narrows, on a file system that is written).
    [[nodiscard]] bool MayReplace(const std::string& name, const Status& status, Problem& problem) const;
    // A second name `to` for the file under `from`: never replaces a name.
    [[nodiscard]] bool Link(const std::string& from, const std::string& to, Problem& problem) const;
    // Removes the name `name`, only while it still names `expected`'s file
    // (which Windows may have to let go of first, to reach another name).
    [[nodiscard]] bool Remove(const std::string& name, Held& expected, Problem& problem) const;
    // Makes what was written in the folder's file system reach the disk.
    [[nodiscard]] bool Flush(Problem& problem) const;

private:
    friend class Held;
    friend bool Exchange(Folder&, Held&, const std::string&, Held&, const std::string&, std::string&, Problem&);
    friend bool ExchangeBack(Folder&, Held&, const std::string&, Held&, const std::string&, const std::string&,
                             Problem&);
    // What the system holds it by: each system's file_ops_*.cpp says.
    struct State;
    std::unique_ptr<State> state_;
    Status self_;
};

// A file the tool holds open.  An opened one is a regular file and never
// anything else; on Windows others may read it meanwhile, never write,
// rename or delete it.
class Held {
public:
    Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held();

    // Opens `name` in `folder` for reading: what is there is looked at
    // before it is opened, so that a FIFO or a device is never opened,
    // whatever is swapped under the name.
    [[nodiscard]] bool Open(const Folder& folder, const std::string& name, Problem& problem);
    // A new empty file of the tool's own in `folder`, only for its owner.
    [[nodiscard]] bool Create(const Folder& folder, Problem& problem);
    // Gives a created file the name `name` (never replacing one).
    [[nodiscard]] bool Name(const Folder& folder, const std::string& name, Problem& problem);

    [[nodiscard]] bool Describe(Status& status, Problem& problem) const;
    // Up to `size` bytes at `offset`; `got` is 0 at the end.
    [[nodiscard]] bool Read(std::uint64_t offset, char* data, std::size_t size, std::size_t& got,
                            Problem& problem) const;
    [[nodiscard]] bool Append(std::string_view bytes, Problem& problem) const;
    // The owner, group, extended attributes, ACL and mode of `from`, where
    // the user may set them; never an access wider than `from` gives.
    [[nodiscard]] bool TakeAccess(const Held& from, Problem& problem) const;
    // What was written reaches the disk (where the system has no flush of
    // a whole file system for a user).
    [[nodiscard]] bool Flush(Problem& problem);

    // Proves that no other program has the file open, and from now on
    // tells if one opens it (a write lease on Linux; on Windows the file was
    // opened without sharing writes and deletes).  InUse when another has
    // it open, Unsupported where the system cannot tell.
    [[nodiscard]] bool Exclusive(Problem& problem);
    // False once another program asked to open it since Exclusive.
    [[nodiscard]] bool StillExclusive() const noexcept;
    void Close() noexcept;

    [[nodiscard]] bool IsOpen() const noexcept;
    // Whether reading through it leaves the file's access time as it was:
    // on Linux only for the file's owner and root (O_NOATIME); on Windows
    // always taken to (the time is given back on close where the handle
    // may, and whether a read is recorded at all is the system's setting).
    [[nodiscard]] bool KeepsAccessTime() const noexcept;

private:
    friend bool Exchange(Folder&, Held&, const std::string&, Held&, const std::string&, std::string&, Problem&);
    friend bool ExchangeBack(Folder&, Held&, const std::string&, Held&, const std::string&, const std::string&,
                             Problem&);
    friend class Folder;
    // What the system holds it by: each system's file_ops_*.cpp says.
    struct State;
    std::unique_ptr<State> state_;
};

// `in`, under `inName`, takes the name `name` from `out`, which gets a name
// of its own, `aside`: on Linux one atomic exchange (`aside` becomes
// inName); on Windows two renames of the held files, which nobody else may
// rename or delete meanwhile (`aside` is the new name given).  Unsupported where the file system cannot do it
// without a moment in which another program's file could be overwritten.
[[nodiscard]] bool Exchange(Folder& folder, Held& out, const std::string& name, Held& in, const std::string& inName,
                            std::string& aside, Problem& problem);
// The exchange undone: `out` under `name` again, `in` under `inName`.
[[nodiscard]] bool ExchangeBack(Folder& folder, Held& out, const std::string& name, Held& in, const std::string& inName,
                                const std::string& aside, Problem& problem);

}  // namespace glyphset::tool::ops
