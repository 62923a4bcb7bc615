// The module's promises that only POSIX calls can put to the test: special
// files, names swapped under a request, access times, another user's files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/plugin_host.hpp"
#include "module_fixture.hpp"
#include "support/label_cases.hpp"
#include "support/module_request.hpp"

namespace glyphset::testing {
namespace {

namespace fs = std::filesystem;

// A request must come back at once, whatever the file is; a generous bound
// only keeps a broken build from hanging the suite.
Answer AskWithin(const host::PluginModule& module, const std::string& name) {
    auto answer = std::make_shared<std::promise<Answer>>();
    std::future<Answer> result = answer->get_future();
    std::thread([&module, name, answer] { answer->set_value(glyphset::testing::Ask(module, name.c_str())); }).detach();
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "request for " << name << " blocked";
        std::_Exit(1);  // the blocked thread would keep the module busy forever
    }
    return result.get();
}

// Whether a process sleeps in the open of a FIFO, waiting for the other end:
// the kernel names where it sleeps in /proc/PID/wchan.  Any other sleep (in
// the loader, in a page fault) does not count.
bool WaitsInFifoOpen(pid_t process) {
    std::ifstream wchan("/proc/" + std::to_string(process) + "/wchan");
    std::string where;
    std::getline(wchan, where);
    return where == "wait_for_partner";
}

bool WaitUntilWaitingInFifoOpen(pid_t process) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!WaitsInFifoOpen(process)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

TEST_F(ModuleTest, SpecialFilesNeverBlockAndGiveTheEmptyLabel) {
    const std::string fifo = (folder_ / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const std::string socketPath = (folder_ / "sock").string();
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(sock, 1), 0);

    for (const std::string& name :
         {fifo, socketPath, std::string("/dev/null"), std::string("/dev/zero"), std::string("/dev/ptmx")}) {
        const Answer answer = AskWithin(module_, name);
        EXPECT_EQ(answer.code, contplug::ft_string) << name;
        EXPECT_EQ(answer.text, "") << name;
    }
    ::close(sock);
}

// Asking about a FIFO must not join it as a reader: that would release a
// writer waiting for one, and our close would then kill it with SIGPIPE or
// throw its data away.  The writer must wait for a real reader, and that
// reader must get everything.
TEST_F(ModuleTest, FifoWriterWaitsForARealReaderAndLosesNothing) {
    const std::string fifo = (folder_ / "fifo-with-writer").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string payload = "payload for the real reader\n";
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // Blocks until some reader opens the FIFO.
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        const bool wrote =
            fd >= 0 && ::write(fd, payload.data(), payload.size()) == static_cast<ssize_t>(payload.size());
        std::_Exit(wrote ? 0 : 3);
    }
    // Only a writer already waiting in its open can be released.
    if (!WaitUntilWaitingInFifoOpen(writer)) {
        ::kill(writer, SIGKILL);  // a writer left in its open would outlive the test
        ::waitpid(writer, nullptr, 0);
        FAIL() << "the writer never waited in its open for a reader";
    }

    const Answer answer = AskWithin(module_, fifo);
    EXPECT_EQ(answer.code, contplug::ft_string);
    EXPECT_EQ(answer.text, "");
    // Had the request opened the FIFO, it would have woken the writer.
    EXPECT_TRUE(WaitsInFifoOpen(writer)) << "the request released the writer";

    // Only now does a reader come.  A writer released by the request would
    // have died of SIGPIPE, or written into a pipe that the request's close
    // threw away.
    std::string received;
    const auto drain = [&received](int fd) {
        std::array<char, 256> chunk{};
        for (ssize_t got = 0; (got = ::read(fd, chunk.data(), chunk.size())) > 0;) {
            received.append(chunk.data(), static_cast<std::size_t>(got));
        }
    };
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ended == 0 && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{reader, POLLIN, 0};
        ::poll(&ready, 1, 100);
        drain(reader);
        ended = ::waitpid(writer, &status, WNOHANG);
    }
    drain(reader);  // what the writer wrote just before it ended
    ::close(reader);
    if (ended == 0) {
        ADD_FAILURE() << "the writer never ended";
        ::kill(writer, SIGKILL);
        ::waitpid(writer, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the writer did not end well (status " << status << "): the request released it";
    EXPECT_EQ(received, payload);
}

TEST_F(ModuleTest, SymbolicLinkIsLabelledByItsTarget) {
    const std::string target = scratch_.Write("target", "\xEF\xBB\xBF marked");
    const fs::path link = folder_ / "link";
    fs::create_symlink(target, link);
    EXPECT_EQ(Ask(link.string().c_str()).text, "UTF8BOM");
}

// A file that says it holds nothing gets the empty label without a read:
// reading /proc/kmsg or a tracing pipe takes the data away from its real
// reader.  /proc/version says so too but gives text when read, so a read
// would show in its label.  The strace check watches that neither is read
// (and, where the request looks before opening, not even opened).
TEST_F(ModuleTest, SpecialFilesOfSizeZeroAreNotRead) {
    const std::string empty = scratch_.Write("empty-file", "");
    for (const std::string& name : {empty, std::string("/proc/version")}) {
        struct stat info {};
        if (::stat(name.c_str(), &info) != 0) {
            continue;  // no /proc here
        }
        ASSERT_TRUE(S_ISREG(info.st_mode) && info.st_size == 0) << name << " does not report size 0 here";
        const Answer answer = AskWithin(module_, name);
        EXPECT_EQ(answer.code, contplug::ft_string) << name;
        EXPECT_EQ(answer.text, "") << name;
    }
}

TEST_F(ModuleTest, SpecialFilesProcKmsgIsNotReadByRoot) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "not root: only root may open /proc/kmsg, so there is nothing to show";
    }
    struct stat info {};
    if (::stat("/proc/kmsg", &info) != 0) {
        GTEST_SKIP() << "this system has no /proc/kmsg";
    }
    ASSERT_TRUE(S_ISREG(info.st_mode) && info.st_size == 0) << "/proc/kmsg is not a regular file of size 0 here";
    const Answer answer = AskWithin(module_, "/proc/kmsg");
    EXPECT_EQ(answer.code, contplug::ft_string);
    EXPECT_EQ(answer.text, "");
}

// Opens of the watched files, as the kernel reports them.  It merges an
// event with the one before it while neither has been read, so these are
// no exact counts, but they are 0 only when nothing was opened; a lost
// event counts as an open.
struct OpenCounts {
    int fifo = 0;
    int device = 0;
};

OpenCounts CountOpens(int watcher, int fifoWatch, int deviceWatch) {
    OpenCounts counts;
    alignas(inotify_event) std::array<char, 4096> events{};
    for (ssize_t got = 0; (got = ::read(watcher, events.data(), events.size())) > 0;) {
        for (ssize_t at = 0; at < got;) {
            inotify_event event{};
            std::memcpy(&event, events.data() + at, sizeof event);
            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                ++counts.fifo;
                ++counts.device;
            } else if ((event.mask & IN_OPEN) != 0) {
                counts.fifo += event.wd == fifoWatch ? 1 : 0;
                counts.device += event.wd == deviceWatch ? 1 : 0;
            }
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
    return counts;
}

// Runs `step` in a child process until it is killed; only system calls
// happen there, as befits a child forked from a process with threads.
template <typename Step>
pid_t RunForever(Step step) {
    const pid_t child = ::fork();
    if (child == 0) {
        for (;;) {
            step();
        }
    }
    return child;
}

void Stop(pid_t child) {
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
}

// Whoever may write to a folder can swap a name for a FIFO or a device at
// any moment, also between a look at the name and an open of it.  While a
// swapper does that as fast as it can, requests for the name must give the
// regular file's label or the empty one, and the kernel must see no open
// of the FIFO (which would release the writer waiting in it) or of the
// device (a private node of the null device, so that no other program's
// opens are counted).
TEST_F(ModuleTest, NamesSwappedForAFifoOrADeviceAreNeverOpened) {
    const std::string regular = scratch_.Write("regular", "plain text of a regular file");
    const std::string fifo = (folder_ / "fifo-behind").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string device = (folder_ / "device-behind").string();
    const bool haveDevice = ::mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    if (!haveDevice) {
        std::cout << "[ NOTE     ] cannot make a device node here (not root?): the link points at a second FIFO\n";
        ASSERT_EQ(::mkfifo(device.c_str(), 0600), 0);
    }
    // Each name and its ".other" are exchanged in one step, as fast as the
    // swapper can: the FIFO and the device are behind the names half the time.
    const std::string swapped = (folder_ / "swapped").string();
    const std::string swappedOther = swapped + ".other";
    const std::string link = (folder_ / "retargeted").string();
    const std::string linkOther = link + ".other";
    ASSERT_EQ(::link(regular.c_str(), swapped.c_str()), 0);
    ASSERT_EQ(::link(fifo.c_str(), swappedOther.c_str()), 0);
    ASSERT_EQ(::symlink(regular.c_str(), link.c_str()), 0);
    ASSERT_EQ(::symlink(device.c_str(), linkOther.c_str()), 0);
    const auto exchange = [](const std::string& a, const std::string& b) {
        return ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
    };
    if (!exchange(link, linkOther) || !exchange(link, linkOther)) {
        GTEST_SKIP() << "names cannot be exchanged in one step here (no RENAME_EXCHANGE)";
    }

    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    const int fifoWatch = ::inotify_add_watch(watcher, fifo.c_str(), IN_OPEN);
    const int deviceWatch = ::inotify_add_watch(watcher, device.c_str(), IN_OPEN);
    ASSERT_TRUE(fifoWatch >= 0 && deviceWatch >= 0);
    // Some kernels report an O_PATH open as an open too; there the count
    // cannot tell the look from a real open.
    const int path = ::open(device.c_str(), O_PATH | O_CLOEXEC);
    ::close(path);
    if (CountOpens(watcher, fifoWatch, deviceWatch).device != 0) {
        ::close(watcher);
        GTEST_SKIP() << "this kernel reports O_PATH opens as opens, so the count would prove nothing";
    }

    // The writer reports each release on a pipe and waits in the FIFO again.
    std::array<int, 2> released{};
    ASSERT_EQ(::pipe2(released.data(), O_NONBLOCK | O_CLOEXEC), 0);
    const pid_t writer = RunForever([&fifo, &released] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        static_cast<void>(::write(released[1], "r", 1));
        ::close(fd);
    });
    ASSERT_GE(writer, 0);
    if (!WaitUntilWaitingInFifoOpen(writer)) {
        Stop(writer);
        FAIL() << "the writer never waited for a reader";
    }
    const pid_t swapper = RunForever([&] {
        exchange(swapped, swappedOther);
        exchange(link, linkOther);
    });
    if (swapper < 0) {
        Stop(writer);
        FAIL() << "cannot start the swapper";
    }

    int labelled = 0;
    int empty = 0;
    int wrong = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        for (const std::string* name : {&swapped, &link}) {
            const Answer answer = Ask(name->c_str());
            labelled += answer.code == contplug::ft_string && answer.text == "LAT" ? 1 : 0;
            empty += answer.code == contplug::ft_string && answer.text.empty() ? 1 : 0;
            wrong += answer.code != contplug::ft_string || (answer.text != "LAT" && !answer.text.empty()) ? 1 : 0;
        }
    }
    Stop(swapper);
    const bool writerWaits = WaitsInFifoOpen(writer);
    Stop(writer);
    std::array<char, 4096> reports{};
    const ssize_t releases = std::max<ssize_t>(0, ::read(released[0], reports.data(), reports.size()));
    ::close(released[0]);
    ::close(released[1]);
    const OpenCounts opens = CountOpens(watcher, fifoWatch, deviceWatch);
    ::close(watcher);

    std::cout << "[ NOTE     ] " << labelled + empty + wrong << " requests: " << labelled << " labelled, " << empty
              << " empty\n";
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(labelled, 0) << "the regular file was never asked about: the swap proves nothing";
    EXPECT_GT(empty, 0) << "the FIFO or device was never behind the name when asked: the swap proves nothing";
    EXPECT_EQ(releases, 0) << "requests released the FIFO's writer";
    EXPECT_TRUE(writerWaits) << "the writer no longer waits for a reader";
    // The writer's own open completes only when it is released.
    EXPECT_EQ(opens.fifo, 0) << "requests opened the FIFO";
    EXPECT_EQ(opens.device, 0) << "requests opened the device";
}

// Access times: mail readers take a mailbox whose access time is not after
// its modification time for one with new mail, and on relatime mounts the
// first read after a change moves it.  A request must leave it alone.
constexpr std::time_t Hour = 3600;

// Sets the access time well before the modification time: the state in
// which a relatime mount moves the access time on the next read.
void MakeUnread(const std::string& path, std::time_t now) {
    const std::array<timespec, 2> times{timespec{now - 2 * Hour, 0}, timespec{now - Hour, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times.data(), 0), 0) << path;
}

timespec AccessTime(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_atim;
}

bool Same(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

constexpr unsigned long TmpfsMagic = 0x01021994;

unsigned long FileSystemType(const fs::path& folder) {
    struct statfs info {};
    return ::statfs(folder.c_str(), &info) == 0 ? static_cast<unsigned long>(info.f_type) : 0;
}

// For the notes: which kind of disk the build tree was on.
std::string FileSystemName(const fs::path& folder) {
    const struct {
        unsigned long magic;
        const char* name;
    } known[] = {
        {TmpfsMagic, "tmpfs"}, {0xEF53, "ext4"}, {0x794C7630, "overlay"}, {0x58465342, "xfs"}, {0x9123683E, "btrfs"}};
    const unsigned long type = FileSystemType(folder);
    for (const auto& k : known) {
        if (type == k.magic) {
            return k.name;
        }
    }
    std::array<char, 32> other{};
    std::snprintf(other.data(), other.size(), "file system type 0x%lx", type);
    return other.data();
}

// Whether a plain read moves the access time of this unread file here; if
// not (a noatime mount), keeping it still would show nothing.
bool PlainReadMovesAccessTime(const std::string& path, std::time_t now) {
    MakeUnread(path, now);
    const timespec before = AccessTime(path);
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::array<char, 64> bytes{};
    const bool read = fd >= 0 && ::read(fd, bytes.data(), bytes.size()) > 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return read && !Same(before, AccessTime(path));
}

// The folders to try: tmpfs, and the disk that holds the build tree.
std::vector<fs::path> AccessTimeFolders() {
    std::vector<fs::path> folders;
    if (FileSystemType("/dev/shm") == TmpfsMagic) {
        folders.emplace_back("/dev/shm");
    } else {
        std::cout << "[ NOTE     ] /dev/shm is no tmpfs here: tmpfs is not tried\n";
    }
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        std::cout << "[ NOTE     ] the test program's own folder is unknown: the build tree is not tried\n";
    } else {
        folders.push_back(program.parent_path());
    }
    return folders;
}

TEST_F(ModuleTest, OwnersFileKeepsItsAccessTime) {
    const std::time_t now = std::time(nullptr);
    int shown = 0;
    for (const fs::path& base : AccessTimeFolders()) {
        const ScratchFolder scratch("glyphset-atime", base);
        const std::string path = scratch.Write("mailbox", "From someone\nSubject: new mail\n");
        const std::string where = base.string() + " (" + FileSystemName(base) + ")";
        if (!PlainReadMovesAccessTime(path, now)) {
            std::cout << "[ NOTE     ] " << where << ": a plain read keeps the access time, nothing to show\n";
            continue;
        }
        MakeUnread(path, now);
        const timespec before = AccessTime(path);
        EXPECT_EQ(Ask(path.c_str()).text, "LAT") << where;
        const bool kept = Same(before, AccessTime(path));
        EXPECT_TRUE(kept) << where << ": the request moved the access time";
        std::cout << "[ NOTE     ] access time " << (kept ? "kept" : "moved") << " on " << where << '\n';
        ++shown;
    }
    if (shown == 0) {
        GTEST_SKIP() << "no folder tried here moves access times on a read";
    }
}

// The kernel keeps the access time still only for the owner, or for one
// who may act as the owner (CAP_FOWNER); it refuses anyone else with EPERM.
// Every readable file must still be labelled.  Each asker runs in a child:
// nobody, and root without CAP_FOWNER, whose first open is refused.
enum class Asker { Nobody, RootWithoutFowner };

bool BecomeAsker(Asker asker, uid_t uid, gid_t gid) {
    if (asker == Asker::Nobody) {
        return ::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, 2> data{};
    if (::syscall(SYS_capget, &header, data.data()) != 0) {
        return false;
    }
    data[0].effective &= ~(1U << CAP_FOWNER);
    return ::syscall(SYS_capset, &header, data.data()) == 0;
}

TEST_F(ModuleTest, AnotherUsersReadableFileIsStillLabelled) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "not root: cannot run the request as another user here";
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
        GTEST_SKIP() << "this system has no user nobody to run the request as";
    }
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    const std::time_t now = std::time(nullptr);
    fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);

    enum Outcome { Labelled = 0, WrongLabel = 1, AccessTimeMoved = 2, Unreachable = 3, NoSwitch = 4 };
    const struct {
        const char* why;
        bool nobodysFile;  // else root's
        Asker asker;
        bool keepsAccessTime;
    } cases[] = {
        {"root's file, asked by nobody", false, Asker::Nobody, false},
        {"nobody's own file, asked by nobody", true, Asker::Nobody, true},
        {"nobody's file, asked by root without CAP_FOWNER", true, Asker::RootWithoutFowner, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = scratch_.Write("file" + std::to_string(n++), "plain ascii text");
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        if (c.nobodysFile) {
            ASSERT_EQ(::chown(path.c_str(), uid, gid), 0);
        }
        MakeUnread(path, now);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!BecomeAsker(c.asker, uid, gid)) {
                std::_Exit(NoSwitch);
            }
            if (::access(path.c_str(), R_OK) != 0) {
                std::_Exit(Unreachable);
            }
            const timespec before = AccessTime(path);
            if (glyphset::testing::Ask(module_, path.c_str()).text != "LAT") {
                std::_Exit(WrongLabel);
            }
            std::_Exit(c.keepsAccessTime && !Same(before, AccessTime(path)) ? AccessTimeMoved : Labelled);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << c.why << ": status " << status;
        if (WEXITSTATUS(status) == Unreachable) {
            GTEST_SKIP() << "nobody cannot reach " << path << " (a folder above it is closed to others)";
        }
        EXPECT_EQ(WEXITSTATUS(status), Labelled)
            << c.why << " (1 wrong label, 2 access time moved, 4 could not become the asker)";
    }
}

// A kernel without /proc/thread-self reopens through /proc/self/fd/N, which
// in a thread with a descriptor table of its own is the main thread's N:
// what that leads to is asked first and kept only if it is the file looked
// at.  Shown in a mount namespace whose /proc has no thread-self and whose
// self/fd/N all lead to an empty file; the label must be the real file's.
TEST_F(ModuleTest, AReopenThroughProcSelfKeepsOnlyTheFileLookedAt) {
    const std::string path = scratch_.Write("real.txt", "plain ascii text");
    const std::string other = scratch_.Write("other.txt", "");
    enum Outcome { Labelled = 0, WrongLabel = 1, NoNamespace = 2 };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0 || ::mkdir("/proc/self", 0755) != 0 ||
            ::mkdir("/proc/self/fd", 0755) != 0) {
            std::_Exit(NoNamespace);
        }
        for (int fd = 0; fd < 1024; ++fd) {
            if (::symlink(other.c_str(), ("/proc/self/fd/" + std::to_string(fd)).c_str()) != 0) {
                std::_Exit(NoNamespace);
            }
        }
        std::_Exit(glyphset::testing::Ask(module_, path.c_str()).text == "LAT" ? Labelled : WrongLabel);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    if (WEXITSTATUS(status) == NoNamespace) {
        GTEST_SKIP() << "cannot mount a /proc of its own here (needs root)";
    }
    EXPECT_EQ(WEXITSTATUS(status), Labelled) << "the label came from the file /proc/self led to";
}

}  // namespace
}  // namespace glyphset::testing
