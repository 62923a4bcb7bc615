#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "names.hpp"

namespace glyphset::tool {

Look LookAt(const std::string& name) {
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0) {
        return {S_ISDIR(info.st_mode) ? NameKind::Folder : NameKind::File, {}};
    }
    const int error = errno;
    if (error == ENOENT || error == ELOOP) {
        // A link that leads nowhere, or into a loop, is still an entry to
        // label (the module answers it with the empty label); a name whose
        // folders cannot be resolved is not.
        if (::lstat(name.c_str(), &info) == 0) {
            return {NameKind::File, {}};
        }
        const int lookError = errno;
        return {lookError == ENOENT ? NameKind::Missing : NameKind::Unreachable, std::strerror(lookError)};
    }
    return {NameKind::Unreachable, std::strerror(error)};
}

int WholeNameFolder() noexcept {
    return AT_FDCWD;
}

namespace {

// Listing a folder would move its access time; O_NOATIME keeps it where
// the user owns the folder (or may act as its owner).  Elsewhere the open
// is refused with EPERM, and the folder is opened as anyone would.
int OpenFolderAt(int parent, const char* name, int flags) noexcept {
    int descriptor = -1;
    do {
        descriptor = ::openat(parent, name, flags | O_NOATIME);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0 && errno == EPERM) {
        do {
            descriptor = ::openat(parent, name, flags);
        } while (descriptor < 0 && errno == EINTR);
    }
    return descriptor;
}

bool Identify(Folder& folder) noexcept {
    struct stat info {};
    if (::fstat(folder.descriptor, &info) != 0) {
        return false;
    }
    folder.device = static_cast<std::uint64_t>(info.st_dev);
    folder.inode = static_cast<std::uint64_t>(info.st_ino);
    return true;
}

std::size_t SoftDescriptorLimit() noexcept {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 1024;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

// Descriptors the program holds besides the walk's and the threads':
// standard streams, the module's own file, a names file, a listing.
constexpr std::size_t ReservedDescriptors = 16;
// Each request may hold two at once (the file's path and its reading).
constexpr std::size_t DescriptorsPerJob = 2;
constexpr std::size_t MostFoldersHeld = 256;
// What the labeller holds besides: enough folders that a batch of files
// from small folders is not cut short.
constexpr std::size_t MostFoldersPerBatch = 64;

}  // namespace

bool OpenFolder(const Folder* parent, const std::string& name, const std::string& path, Folder& folder, bool& noFolder,
                std::string& error) {
    noFolder = false;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (parent != nullptr ? O_NOFOLLOW : 0);
    folder.descriptor = parent != nullptr ? OpenFolderAt(parent->descriptor, name.c_str(), flags)
                                          : OpenFolderAt(AT_FDCWD, path.c_str(), flags);
    if (folder.descriptor < 0) {
        const int openError = errno;
        // A link or a file where the listing showed a folder: the entry as
        // it stands now, never followed.
        noFolder = parent != nullptr && (openError == ELOOP || openError == ENOTDIR);
        error = "cannot list folder: " + std::string(std::strerror(openError));
        return false;
    }
    if (!Identify(folder)) {
        error = "cannot list folder: " + std::string(std::strerror(errno));
        CloseFolder(folder);
        return false;
    }
    return true;
}

namespace {

// An entry as getdents64 writes it (the kernel's struct linux_dirent64).
struct ListedEntry {
    std::uint64_t inode;
    std::int64_t next;
    unsigned short length;
    unsigned char type;
    char name[1];  // NOLINT(cppcoreguidelines-avoid-c-arrays): as long as `length` says, ended by a zero
};

constexpr std::size_t ListingBuffer = 32768;

}  // namespace

bool ListFolder(const Folder& folder, const std::string& /*path*/, std::vector<Child>& children, std::string& error) {
    // A folder that may be read but not searched lists names that cannot
    // be opened or even looked at: they are not files that read as nothing.
    if (::faccessat(folder.descriptor, ".", X_OK, 0) != 0) {
        error = "cannot search folder: " + std::string(std::strerror(errno));
        return false;
    }
    // The kernel is asked for the entries directly on the folder's own
    // descriptor, which nothing else reads from: a directory stream would
    // cost a descriptor of its own and four more calls for each folder, a
    // good part of a walk of many small folders.  glibc 2.17 has no wrapper.
    std::vector<char> buffer(ListingBuffer);
    for (;;) {
        const long got = ::syscall(SYS_getdents64, folder.descriptor, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = "cannot list folder: " + std::string(std::strerror(errno));
            return false;
        }
        if (got == 0) {
            return true;
        }
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const ListedEntry*>(buffer.data() + at);
            at += entry->length;
            const std::string_view name = entry->name;
            if (name == "." || name == "..") {
                continue;
            }
            Child child{std::string(name), entry->type == DT_DIR, {}};
            if (entry->type == DT_UNKNOWN) {
                // Some file systems leave the type to a look of one's own.  A
                // name gone since the listing is labelled like any missing file.
                struct stat info {};
                if (::fstatat(folder.descriptor, entry->name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
                    child.folder = S_ISDIR(info.st_mode);
                } else if (errno != ENOENT) {
                    child.problem = std::strerror(errno);
                }
            }
            children.push_back(std::move(child));
        }
    }
}

void CloseFolder(Folder& folder) noexcept {
    if (folder.descriptor >= 0) {
        ::close(folder.descriptor);
        folder.descriptor = -1;
    }
}

bool ReopenParent(Folder& parent, const Folder& child, std::string& error) {
    Folder again;
    again.descriptor = OpenFolderAt(child.descriptor, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (again.descriptor < 0 || !Identify(again)) {
        error = "cannot list folder: " + std::string(std::strerror(errno));
        CloseFolder(again);
        return false;
    }
    if (again.device != parent.device || again.inode != parent.inode) {
        error = "cannot list folder: it was moved during the walk";
        CloseFolder(again);
        return false;
    }
    parent.descriptor = again.descriptor;
    return true;
}

bool IsOpen(const Folder& folder) noexcept {
    return folder.descriptor >= 0;
}

std::size_t FolderBudget() noexcept {
    const std::size_t limit = SoftDescriptorLimit();
    return std::clamp<std::size_t>(limit / 4, 1, MostFoldersHeld);
}

unsigned JobsWithinLimits(unsigned wanted) noexcept {
    const std::size_t limit = SoftDescriptorLimit();
    const std::size_t held = ReservedDescriptors + FolderBudget();
    const std::size_t room = limit > held ? (limit - held) / DescriptorsPerJob : 0;
    return static_cast<unsigned>(std::clamp<std::size_t>(room, 1, wanted));
}

std::size_t FoldersPerBatchWithinLimits(unsigned jobs) noexcept {
    const std::size_t limit = SoftDescriptorLimit();
    const std::size_t used = ReservedDescriptors + FolderBudget() + std::size_t{jobs} * DescriptorsPerJob;
    return limit > used ? std::min<std::size_t>((limit - used) / 2, MostFoldersPerBatch) : 0;
}

void RaiseDescriptorLimit() noexcept {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        static_cast<void>(::setrlimit(RLIMIT_NOFILE, &limit));
    }
}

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
    if (::access(ThreadDescriptors.data(), F_OK) != 0) {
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

bool OpenNamesSource(const std::string& file, NamesSource& source, std::string& error) {
    source = {};
    if (file == "-") {
        source.descriptor = STDIN_FILENO;
    } else {
        do {
            source.descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        } while (source.descriptor < 0 && errno == EINTR);
        if (source.descriptor < 0) {
            error = std::strerror(errno);
            return false;
        }
        source.owned = true;
    }
    struct stat info {};
    source.regular = ::fstat(source.descriptor, &info) == 0 && S_ISREG(info.st_mode);
    return true;
}

long ReadNames(NamesSource& source, char* buffer, std::size_t size, std::string& error) {
    ssize_t got = 0;
    do {
        got = ::read(source.descriptor, buffer, size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        error = std::strerror(errno);
        return -1;
    }
    return static_cast<long>(got);
}

void CloseNamesSource(NamesSource& source) noexcept {
    if (source.owned && source.descriptor >= 0) {
        ::close(source.descriptor);
    }
    source = {};
}

bool MoreWaiting(const NamesSource& source) noexcept {
    pollfd ready{source.descriptor, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0;
}

void TrimLineEnd(std::string& /*name*/) noexcept {}

std::size_t LongestName() noexcept {
    return PATH_MAX - 1;
}

bool NamesHoldControls() noexcept {
    return true;
}

namespace {

// Set once, before any signal can arrive; read by the handler alone.
const volatile std::sig_atomic_t* progressLineDrawn = nullptr;

extern "C" void ClearLineAndEnd(int signal) {
    if (progressLineDrawn != nullptr && *progressLineDrawn != 0) {
        static constexpr char Clear[] = "\r\033[K";
        static_cast<void>(::write(STDERR_FILENO, Clear, sizeof Clear - 1));
    }
    // The handler was reset on entry: the signal, raised again, ends the
    // program as it would have, once the handler returns.
    static_cast<void>(::raise(signal));
}

}  // namespace

void ClearLineOnInterrupt(const volatile std::sig_atomic_t* lineDrawn) noexcept {
    progressLineDrawn = lineDrawn;
    struct sigaction action {};
    action.sa_handler = ClearLineAndEnd;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction previous {};
        // A signal the shell told the program to ignore stays ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            ::sigaction(signal, &action, nullptr);
        }
    }
}

std::string NativeName(std::string name) {
    return name;
}

bool InstalledApart() noexcept {
    return true;
}

std::string JoinName(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

bool TooLongToOpen(const std::string& name) noexcept {
    return name.size() > LongestName();
}

std::string NameAsUtf8(const std::string& name) {
    return name;
}

bool IsTerminal(std::FILE* stream) noexcept {
    return ::isatty(::fileno(stream)) == 1;
}

void UseBinaryMode(std::FILE* /*stream*/) noexcept {}

std::optional<std::string> ModuleName(const std::string& name) {
    return name;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return {argv, argv + argc};
}

bool ExpandWildcards(const std::string& argument, std::vector<std::string>& names, std::string& /*error*/) {
    // The shell has expanded what the user meant to be expanded.
    names.push_back(argument);
    return true;
}

bool SplitPattern(const std::string& /*argument*/, std::string& /*folder*/, std::string& /*pattern*/) {
    return false;  // the shell has expanded it, in the folder named only
}

bool MatchesPattern(const std::string& /*pattern*/, const std::string& /*name*/) {
    return true;
}

ListDecoder NamesListDecoder(char separator) {
    return {separator, nullptr};
}

std::filesystem::path PathOf(const std::string& name) {
    return {name};
}

std::string NameOf(const std::filesystem::path& path) {
    return path.string();
}

}  // namespace glyphset::tool
