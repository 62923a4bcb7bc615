#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "label/asking.hpp"

namespace glyphset::tool {

int HoldFolder(int folder) noexcept {
    if (folder < 0) {
        return -1;  // AT_FDCWD: a name given as is
    }
    return ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
}

void ReleaseFolder(int held) noexcept {
    if (held >= 0) {
        ::close(held);
    }
}

namespace {

constexpr std::string_view ThreadDescriptors = "/proc/thread-self/fd/";
constexpr std::string_view FirstThreadDescriptors = "/proc/self/fd/";

// ThreadSanitizer takes descriptors for one table of the whole process:
// the same number opened in one thread's own table and closed in another's
// looks like a race to it.  Its builds keep the shared table, which changes
// only the speed.
#if defined(__SANITIZE_THREAD__)
constexpr bool OwnTablesModelled = false;
#else
constexpr bool OwnTablesModelled = true;
#endif

std::string Within(std::string_view descriptors, int folder, const std::string& name) {
    return std::string(descriptors).append(std::to_string(folder)).append("/").append(name);
}

}  // namespace

AskingPlace TakeOwnPlace() noexcept {
    AskingPlace place;
    // Every open and close of a descriptor takes a lock of the table it is
    // in: threads sharing one table wait for each other on every file (with
    // 15 threads, most of their time went there).  A table of its own, where
    // the folders the first thread holds can still be reached through
    // /proc/self/fd (the first thread's table); where the system refuses,
    // the shared table works too.
    if (OwnTablesModelled && ::access(FirstThreadDescriptors.data(), X_OK) == 0 && ::unshare(CLONE_FILES) == 0) {
        place.ownTable = true;
    }
    // A working folder of its own lets the thread ask for an entry by its
    // bare name from inside the folder held open: a swapped name above it
    // cannot lead elsewhere, and the lookup is one step.  Names given as is
    // are relative to where the program began, kept as `home`.
    const int home = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (home >= 0 && ::unshare(CLONE_FS) == 0) {
        place.home = home;
        place.atHome = true;
    } else if (home >= 0) {
        ::close(home);
    }
    return place;
}

void LeavePlace(AskingPlace& place) noexcept {
    if (place.home >= 0) {
        ::close(place.home);
    }
    place = {};
}

void ForgetFolders(AskingPlace& place) noexcept {
    place.current = -1;
}

namespace {

// Moves the thread into the held folder `held`; its own table reaches it
// through the first thread's descriptor, which leads to that very folder,
// not to whatever its name leads to now.
bool MoveInto(const AskingPlace& place, int held) noexcept {
    if (!place.ownTable) {
        return ::fchdir(held) == 0;
    }
    const std::string reach = std::string(FirstThreadDescriptors).append(std::to_string(held));
    const int own = ::open(reach.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) {
        return false;
    }
    const bool moved = ::fchdir(own) == 0;
    ::close(own);
    return moved;
}

}  // namespace

std::string NameWithin(AskingPlace& place, int held, const std::string& name, const std::string& path) {
    // `home` is numbered in the thread's own table, `held` in the holder's:
    // the same number may stand for both, so where the thread is is kept
    // apart from which folder it is.
    if (place.home >= 0) {
        if (held < 0) {
            if (place.atHome || ::fchdir(place.home) == 0) {
                place.atHome = true;
                place.current = -1;
                return path;
            }
        } else if ((!place.atHome && place.current == held) || MoveInto(place, held)) {
            place.atHome = false;
            place.current = held;
            return name;
        }
        place.atHome = false;  // where it is now is not known
        place.current = -1;
        if (held < 0) {
            return path.empty() || path.front() == '/' ? path : Within(ThreadDescriptors, place.home, path);
        }
    }
    if (held < 0) {
        return path;
    }
    // The descriptor as the thread sees it: its own table's, or the first
    // thread's where the thread's table is its own.  Without /proc (some
    // chroots and containers) the path is all there is.
    if (place.proc == AskingPlace::Proc::Unknown) {
        place.proc =
            ::access(ThreadDescriptors.data(), F_OK) == 0 ? AskingPlace::Proc::There : AskingPlace::Proc::Absent;
    }
    if (place.proc == AskingPlace::Proc::Absent) {
        return path;
    }
    return Within(place.ownTable ? FirstThreadDescriptors : ThreadDescriptors, held, name);
}

std::string ResourcesLacking(const std::string& path) {
    // O_PATH opens no device and releases no FIFO writer, and needs no
    // right to read: it fails only when the name leads nowhere or the
    // process has no descriptor to give.
    const int probe = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (probe >= 0) {
        ::close(probe);
        return {};
    }
    const int error = errno;
    return error == EMFILE || error == ENFILE || error == ENOMEM ? std::strerror(error) : std::string{};
}

}  // namespace glyphset::tool
