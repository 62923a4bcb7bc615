// Talks to the built module the way a file manager does: loaded by file
// name, entry points resolved by name, never linked against its sources.
// Usage: glyphset_module_tests [gtest flags] MODULE
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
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
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// The state letter of a process: the field after its name in /proc/PID/stat
// (S: asleep, such as blocked in an open; R: running or about to).
char ProcessState(pid_t process) {
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t nameEnd = line.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < line.size() ? line[nameEnd + 2] : '?';
}

bool WaitUntilAsleep(pid_t process) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ProcessState(process) != 'S') {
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
    ASSERT_TRUE(WaitUntilAsleep(writer)) << "the writer never waited for a reader";

    const Answer answer = AskWithin(module_, fifo);
    EXPECT_EQ(answer.code, host::ft_string);
    EXPECT_EQ(answer.text, "");
    // Had the request opened the FIFO, it would have woken the writer.
    EXPECT_EQ(ProcessState(writer), 'S') << "the request released the writer";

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
