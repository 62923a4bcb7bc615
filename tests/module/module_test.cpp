// Talks to the built module the way a file manager does: loaded by file
// name, entry points resolved by name, never linked against its sources.
// Usage: glyphset_module_tests [gtest flags] MODULE
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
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
#include "support/label_cases.hpp"
#include "support/module_request.hpp"
#include "support/scratch_folder.hpp"

#if !defined(_WIN32)
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace fs = std::filesystem;
namespace host = glyphset::host;

namespace {

std::string g_modulePath;

using glyphset::testing::Answer;
using glyphset::testing::Buffer;
using glyphset::testing::BufferSize;
using glyphset::testing::Fill;
using glyphset::testing::FilledBuffer;
using glyphset::testing::SequentialThreads;
using glyphset::testing::Untouched;

// What a host buffer of `maxlen` bytes holds after a text was copied in.
struct CutCase {
    std::int32_t maxlen;
    const char* text;
};

class ModuleTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module_.Load(g_modulePath)) << module_.Error(); }

    Answer Ask(const char* name, std::int32_t maxlen = BufferSize, std::int32_t flags = 0, std::int32_t field = 0,
               std::int32_t unit = 0) const {
        return glyphset::testing::Ask(module_, name, maxlen, flags, field, unit);
    }

    host::PluginModule module_;
    const glyphset::testing::ScratchFolder scratch_{"glyphset-module-test"};
    const fs::path& folder_ = scratch_.Path();
};

TEST_F(ModuleTest, EnumeratesOneStringField) {
    Buffer name = FilledBuffer();
    Buffer units = FilledBuffer();
    EXPECT_EQ(module_.GetSupportedField(0, name.data(), units.data(), BufferSize), host::ft_string);
    EXPECT_STREQ(name.data(), "Glyphset");
    EXPECT_STREQ(units.data(), "");

    for (const std::int32_t index : {1, -1, INT_MAX, INT_MIN}) {
        Buffer otherName = FilledBuffer();
        Buffer otherUnits = FilledBuffer();
        EXPECT_EQ(module_.GetSupportedField(index, otherName.data(), otherUnits.data(), BufferSize),
                  host::ft_nomorefields)
            << index;
        EXPECT_TRUE(Untouched(otherName) && Untouched(otherUnits)) << index;
    }
}

TEST_F(ModuleTest, FieldNameRespectsMaxlen) {
    const CutCase cases[] = {{9, "Glyphset"}, {8, "Glyphse"}, {1, ""}};
    for (const auto& c : cases) {
        Buffer name = FilledBuffer();
        Buffer units = FilledBuffer();
        EXPECT_EQ(module_.GetSupportedField(0, name.data(), units.data(), c.maxlen), host::ft_string);
        EXPECT_STREQ(name.data(), c.text) << c.maxlen;
        EXPECT_STREQ(units.data(), "") << c.maxlen;
        EXPECT_EQ(name[static_cast<std::size_t>(c.maxlen)], Fill) << "wrote past maxlen " << c.maxlen;
    }
    // No room even for the terminator: nothing is written, nothing breaks.
    Buffer name = FilledBuffer();
    EXPECT_EQ(module_.GetSupportedField(0, name.data(), nullptr, 0), host::ft_string);
    EXPECT_EQ(module_.GetSupportedField(0, nullptr, nullptr, BufferSize), host::ft_string);
    EXPECT_TRUE(Untouched(name));
}

TEST_F(ModuleTest, DetectStringLeavesHostBufferAlone) {
    Buffer detect = FilledBuffer();
    module_.GetDetectString(detect.data(), BufferSize);
    EXPECT_TRUE(Untouched(detect));
}

TEST_F(ModuleTest, LabelsRealFiles) {
    int n = 0;
    for (const glyphset::testing::LabelCase& c : glyphset::testing::LabelCases()) {
        const std::string path = scratch_.Write("case" + std::to_string(n++), c.bytes);
        const Answer answer = Ask(path.c_str());
        EXPECT_EQ(answer.code, host::ft_string) << c.why;
        EXPECT_EQ(answer.text, c.label) << c.why;
    }
}

TEST_F(ModuleTest, UnreadableNamesGiveTheEmptyLabel) {
    const std::string missing = (folder_ / "does-not-exist").string();
    const std::string folder = folder_.string();
    const char* names[] = {missing.c_str(), folder.c_str(), "", nullptr};
    for (const char* name : names) {
        const Answer answer = Ask(name);
        EXPECT_EQ(answer.code, host::ft_string) << (name ? name : "(null)");
        EXPECT_EQ(answer.text, "") << (name ? name : "(null)");
    }
    EXPECT_FALSE(fs::exists(missing)) << "a value request must never create a file";
}

TEST_F(ModuleTest, FlagsDeferOnlyWithTheDelayBit) {
    const std::string path = scratch_.Write("plain", "plain text here");
    const std::string missing = (folder_ / "missing").string();
    for (const std::int32_t flags : {1, 3, 1 | 0x100}) {
        for (const std::int32_t field : {0, 5}) {
            for (const std::string& name : {path, missing}) {
                Buffer buffer = FilledBuffer();
                EXPECT_EQ(module_.GetValue(name.c_str(), field, 0, buffer.data(), BufferSize, flags), host::ft_delayed)
                    << "flags " << flags << " field " << field;
                EXPECT_TRUE(Untouched(buffer));
            }
        }
    }
    for (const std::int32_t flags : {0, 2, 4, 0x7FFFFFFE}) {
        const Answer answer = Ask(path.c_str(), BufferSize, flags);
        EXPECT_EQ(answer.code, host::ft_string) << flags;
        EXPECT_EQ(answer.text, "LAT") << flags;
    }
}

TEST_F(ModuleTest, ValueRespectsMaxlen) {
    const std::string path = scratch_.Write("bom", "\xEF\xBB\xBF marked text");
    const CutCase cases[] = {{8, "UTF8BOM"}, {7, "UTF8BO"}, {1, ""}};
    for (const auto& c : cases) {
        Buffer buffer = FilledBuffer();
        EXPECT_EQ(module_.GetValue(path.c_str(), 0, 0, buffer.data(), c.maxlen, 0), host::ft_string);
        EXPECT_STREQ(buffer.data(), c.text) << c.maxlen;
        EXPECT_EQ(buffer[static_cast<std::size_t>(c.maxlen)], Fill) << "wrote past maxlen " << c.maxlen;
    }
    for (const std::int32_t maxlen : {0, -1, INT_MIN}) {
        Buffer buffer = FilledBuffer();
        EXPECT_EQ(module_.GetValue(path.c_str(), 0, 0, buffer.data(), maxlen, 0), host::ft_string) << maxlen;
        EXPECT_TRUE(Untouched(buffer)) << maxlen;
    }
    EXPECT_EQ(module_.GetValue(path.c_str(), 0, 0, nullptr, BufferSize, 0), host::ft_string);
}

TEST_F(ModuleTest, OtherFieldsAreRefusedWithoutTouchingTheBuffer) {
    const std::string path = scratch_.Write("plain", "plain text here");
    for (const std::int32_t field : {1, -1, INT_MAX, INT_MIN}) {
        Buffer buffer = FilledBuffer();
        EXPECT_EQ(module_.GetValue(path.c_str(), field, 0, buffer.data(), BufferSize, 0), host::ft_nosuchfield)
            << field;
        EXPECT_TRUE(Untouched(buffer)) << field;
    }
}

TEST_F(ModuleTest, UnitIndexIsIgnored) {
    const std::string path = scratch_.Write("koi", "\xF0\xD2\xC9\xD7\xC5\xD4 \xCD\xC9\xD2");
    for (const std::int32_t unit : {0, 1, -1, INT_MAX}) {
        const Answer answer = Ask(path.c_str(), BufferSize, 0, 0, unit);
        EXPECT_EQ(answer.code, host::ft_string) << unit;
        EXPECT_EQ(answer.text, "KOI") << unit;
    }
}

TEST_F(ModuleTest, AnswersUnchangedAfterUnloadingNotice) {
    const std::string path = scratch_.Write("plain", "plain text here");
    module_.PluginUnloading();
    EXPECT_EQ(Ask(path.c_str()).text, "LAT");
    Buffer name = FilledBuffer();
    Buffer units = FilledBuffer();
    EXPECT_EQ(module_.GetSupportedField(0, name.data(), units.data(), BufferSize), host::ft_string);
    EXPECT_STREQ(name.data(), "Glyphset");
    EXPECT_EQ(module_.GetSupportedField(1, name.data(), units.data(), BufferSize), host::ft_nomorefields);
}

// Many requests at once, on shared and on separate files: each gets the
// label of its own file, on every platform.
TEST_F(ModuleTest, ConcurrentRequestsGetTheirOwnAnswers) {
    const struct {
        const char* bytes;
        const char* label;
    } kinds[] = {{"plain ascii text", "LAT"},
                 {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2", "UTF8"},
                 {"\xF0\xD2\xC9\xD7\xC5\xD4 \xCD\xC9\xD2", "KOI"},
                 {"\x8F\xE0\xA8\xA2\xA5\xE2 \xAC\xA8\xE0", "DOS"}};
    constexpr int Threads = 8;
    constexpr int Rounds = 200;
    const std::string shared = scratch_.Write("shared", kinds[0].bytes);
    std::vector<std::string> own;
    for (int t = 0; t < Threads; ++t) {
        own.push_back(scratch_.Write("own" + std::to_string(t), kinds[t % 4].bytes));
    }

    std::atomic<int> wrong{0};
    auto work = [&](int t) {
        for (int round = 0; round < Rounds; ++round) {
            const bool useShared = (round + t) % 2 == 0;
            const Answer answer = Ask(useShared ? shared.c_str() : own[static_cast<std::size_t>(t)].c_str());
            const std::string expected = useShared ? kinds[0].label : kinds[t % 4].label;
            if (answer.code != host::ft_string || answer.text != expected) {
                ++wrong;
            }
        }
    };
    if (SequentialThreads()) {
        std::cout << "[ NOTE     ] running the " << Threads
                  << " request threads one after another (GLYPHSET_TEST_SEQUENTIAL_THREADS=1)\n";
        for (int t = 0; t < Threads; ++t) {
            std::thread(work, t).join();
        }
    } else {
        std::vector<std::thread> pool;
        for (int t = 0; t < Threads; ++t) {
            pool.emplace_back(work, t);
        }
        for (std::thread& thread : pool) {
            thread.join();
        }
    }
    EXPECT_EQ(wrong.load(), 0);
}

#if !defined(_WIN32)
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
        EXPECT_EQ(answer.code, host::ft_string) << name;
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
    EXPECT_EQ(answer.code, host::ft_string);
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

// A file that says it holds nothing gets the empty label without an open:
// reading /proc/kmsg or a tracing pipe takes the data away from its real
// reader.  The strace check watches that neither is opened.
TEST_F(ModuleTest, SpecialFilesOfSizeZeroAreNotOpened) {
    const std::string empty = scratch_.Write("empty-file", "");
    const Answer answer = AskWithin(module_, empty);
    EXPECT_EQ(answer.code, host::ft_string);
    EXPECT_EQ(answer.text, "");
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
    EXPECT_EQ(answer.code, host::ft_string);
    EXPECT_EQ(answer.text, "");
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
        const glyphset::testing::ScratchFolder scratch("glyphset-atime", base);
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
#endif

}  // namespace

const std::string& glyphset::testing::ModuleUnderTest() {
    return g_modulePath;
}

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc >= 2) {
        g_modulePath = argv[1];
    } else if (const char* fromEnv = std::getenv("GLYPHSET_MODULE")) {
        g_modulePath = fromEnv;
    } else {
        g_modulePath = host::DefaultModulePath();
    }
    std::cout << "module under test: " << g_modulePath << '\n';
    return RUN_ALL_TESTS();
}
