// The conversion to UTF-8 and its undo, in process, on one tree of awkward
// files: every file is checked byte for byte and by stat after each step.
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "classify/classify.hpp"
#include "cli/options.hpp"
#include "cli/settings.hpp"
#include "convert/convert.hpp"
#include "convert/file_ops.hpp"
#include "convert/own_names.hpp"
#include "support/bytes_posix.hpp"
#include "support/label_cases.hpp"
#include "support/scratch_folder.hpp"
#include "walk/walk.hpp"

namespace fs = std::filesystem;
namespace tool = glyphset::tool;
using glyphset::testing::Entry;
using glyphset::testing::Join;
using glyphset::testing::Nanoseconds;
using glyphset::testing::ReadQuietly;
using glyphset::testing::RussianCp1251;
using glyphset::testing::RussianCp866;
using glyphset::testing::RussianKoi8r;
using glyphset::testing::RussianUtf8;
using glyphset::testing::ScratchFolder;
using glyphset::testing::Snapshot;

namespace {

constexpr uid_t Nobody = 65534;

// The module's label, from the head of the file as the module reads it
// (through links, without moving the access time).
std::string Label(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOATIME | O_CLOEXEC);
    if (fd < 0 && errno == EPERM) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // someone else's file
    }
    std::array<char, glyphset::SampleSize> sample{};
    const ssize_t got = fd < 0 ? -1 : ::read(fd, sample.data(), sample.size());
    if (fd >= 0) {
        ::close(fd);
    }
    const std::string head(sample.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
    return std::string(glyphset::ClassifySample({reinterpret_cast<const std::uint8_t*>(head.data()), head.size()}));
}

// What the conversion says, with each backup's tag written TAG.
class Log final : public tool::ConvertReport {
public:
    void Line(const std::string& text) override { lines.push_back(Tagless(text)); }
    void Skipped(const std::string& path, const std::string& why) override {
        skips.push_back(Tagless(path + ": " + why));
    }
    void Progress(std::size_t /*done*/) override {}

    static std::string Tagless(std::string text) {
        constexpr std::string_view Mark = "before-utf8.";
        constexpr std::size_t Digits = 16;
        for (std::size_t at = text.find(Mark); at != std::string::npos; at = text.find(Mark, at + 1)) {
            const std::size_t tag = at + Mark.size();
            if (tag + Digits <= text.size() &&
                std::all_of(text.begin() + static_cast<std::ptrdiff_t>(tag),
                            text.begin() + static_cast<std::ptrdiff_t>(tag + Digits),
                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
                text.replace(tag, Digits, "TAG");
            }
        }
        return text;
    }

    std::vector<std::string> lines;
    std::vector<std::string> skips;
};

struct Result {
    std::vector<std::string> lines;
    std::vector<std::string> skips;
    bool failed = false;
};

Result Convert(const tool::WalkRequest& walk, const tool::ConvertSettings& settings) {
    Log log;
    tool::Converter converter(settings, Label, log);
    const bool walked = tool::WalkAll(walk, converter);
    converter.Finish();
    return {log.lines, log.skips, !walked || converter.Failed()};
}

Result Convert(const fs::path& tree, bool undo, bool dryRun) {
    tool::WalkRequest walk;
    walk.paths = {tree.string()};
    walk.recursive = true;
    return Convert(walk, {undo, dryRun, false});
}

// Everything a user could tell apart, but the change time, which no
// rename or link can keep.
void ExpectSame(const Entry& was, const Entry& is, const std::string& name) {
    EXPECT_EQ(was.bytes, is.bytes) << name;
    EXPECT_EQ(was.st.st_ino, is.st.st_ino) << name;
    EXPECT_EQ(was.st.st_mode, is.st.st_mode) << name;
    EXPECT_EQ(was.st.st_uid, is.st.st_uid) << name;
    EXPECT_EQ(was.st.st_gid, is.st.st_gid) << name;
    EXPECT_EQ(was.st.st_nlink, is.st.st_nlink) << name;
    // A folder's times move as it is listed and as names come and go; a
    // link's access time as it is read, by this test too.
    if (!S_ISDIR(was.st.st_mode)) {
        EXPECT_EQ(Nanoseconds(was.st.st_mtim), Nanoseconds(is.st.st_mtim)) << name;
    }
    if (S_ISREG(was.st.st_mode)) {
        EXPECT_EQ(Nanoseconds(was.st.st_atim), Nanoseconds(is.st.st_atim)) << name;
    }
}

const Entry& At(const std::map<std::string, Entry>& entries, const std::string& name) {
    static const Entry missing;
    const auto found = entries.find(name);
    EXPECT_NE(found, entries.end()) << name << " is missing";
    return found == entries.end() ? missing : found->second;
}

std::vector<std::string> Names(const std::map<std::string, Entry>& entries) {
    std::vector<std::string> names;
    for (const auto& [name, entry] : entries) {
        names.push_back(Log::Tagless(name));
    }
    return names;
}

// How a child process ended (its exit code, or -1 when a signal ended it)
// and what it said.
struct ChildEnd {
    int exitCode = -1;
    std::string said;
};

// Runs `body` in a child process, for what must not touch the test's own
// process (another user, a resource limit, a mount namespace of its own):
// the child exits with what `body` returns, once what `body` put in `said`
// has reached the parent through a pipe.  A `body` that says nothing gets
// no pipe: a descriptor limit in it counts the run's own alone.
ChildEnd InChild(const std::function<int(std::string& said)>& body, bool says = true) {
    ChildEnd end;
    std::array<int, 2> channel{-1, -1};
    if (says && ::pipe(channel.data()) != 0) {
        ADD_FAILURE() << "cannot make a pipe: " << std::strerror(errno);
        return end;
    }
    const auto closing = [](int fd) {
        if (fd >= 0) {
            ::close(fd);
        }
    };
    const pid_t child = ::fork();
    if (child == 0) {
        closing(channel[0]);
        std::string said;
        const int code = body(said);
        const bool written =
            channel[1] < 0 || ::write(channel[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        ::_exit(written ? code : 126);
    }
    closing(channel[1]);
    if (child < 0) {
        ADD_FAILURE() << "cannot start a child process: " << std::strerror(errno);
        closing(channel[0]);
        return end;
    }
    std::array<char, 4096> chunk{};
    ssize_t got = 0;
    while (channel[0] >= 0 && (got = ::read(channel[0], chunk.data(), chunk.size())) > 0) {
        end.said.append(chunk.data(), static_cast<std::size_t>(got));
    }
    closing(channel[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    if (WIFEXITED(status)) {
        end.exitCode = WEXITSTATUS(status);
    } else {
        ADD_FAILURE() << "the child process ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    }
    return end;
}

// The same for a `body` that says nothing: how it ended.
int InChild(const std::function<int()>& body) {
    return InChild([&](std::string& /*said*/) { return body(); }, false).exitCode;
}

// A child process waiting in its open of a FIFO for writing: it waits for
// as long as nobody opens the FIFO for reading.  Killed when it goes.
class FifoWriter {
public:
    explicit FifoWriter(const fs::path& fifo) : pid_(::fork()) {
        if (pid_ == 0) {
            ::open(fifo.c_str(), O_WRONLY);
            ::_exit(0);
        }
    }
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;
    ~FifoWriter() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    [[nodiscard]] bool Started() const { return pid_ > 0; }
    // Whether it has reached its open and sleeps there.
    [[nodiscard]] bool WaitsInOpen() const {
        std::ifstream wchan("/proc/" + std::to_string(pid_) + "/wchan");
        std::string where;
        std::getline(wchan, where);
        return where == "wait_for_partner";
    }
    // Whether it is still there: no reader has let its open through.
    [[nodiscard]] bool StillWaiting() const { return ::waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_;
};

const std::string LicenceHead =
    "Copyright (c) 1998 The Authors. All rights reserved. Licensed under the terms below.\n";

// A Windows-1251 text and what it reads as in UTF-8.
struct Text {
    std::string name;
    std::string bytes;
    std::string utf8;  // empty: must stay as it is
};

// The tree: the files to convert, the files that must be left alone, and
// things around them that no step may touch.
std::vector<Text> TreeTexts() {
    const std::string win = Join(RussianCp1251, "\r\n", RussianCp1251, "\r\n");
    const std::string winUtf8 = Join(RussianUtf8, "\r\n", RussianUtf8, "\r\n");
    return {
        {"tree/win.txt", win, winUtf8},
        {"tree/koi.txt", Join(RussianKoi8r, "\n"), Join(RussianUtf8, "\n")},
        {"tree/dos-ctrl-z.txt", Join(RussianCp866, "\r\n", RussianCp866, "\r\n\x1A"),
         Join(RussianUtf8, "\r\n", RussianUtf8, "\r\n\x1A")},
        {"tree/dos-form-feed.txt", Join(RussianCp866, "\r\n\f", RussianCp866, "\r\n"),
         Join(RussianUtf8, "\r\n\f", RussianUtf8, "\r\n")},
        {"tree/sub/licence-head.c", Join(LicenceHead, "// ", RussianCp1251, "\n"),
         Join(LicenceHead, "// ", RussianUtf8, "\n")},
        {"tree/sub/new\nline.txt", win, winUtf8},
        {"tree/sub/tab\tname.txt", win, winUtf8},
        {"tree/sub/-dash.txt", win, winUtf8},
        {"tree/sub/not-utf8-\xFF\xFE.txt", win, winUtf8},
        {"tree/notes", win, winUtf8},
        {"tree/notes.before-utf8", win, winUtf8},  // the user's own, just text
        {"tree/changed.txt", win, ""},             // made UTF-8 after the dry run
        {"tree/edited.txt", win, winUtf8},         // edited after the conversion
        // Left alone for their content.
        {"tree/mixed.txt", Join(RussianCp1251, "\n", RussianUtf8, "\n"), ""},
        {"tree/binary.dat", Join(RussianCp1251, std::string(16, '\0'), "\x01\x02"), ""},
        {"tree/undefined.txt", Join(RussianCp1251, "\x98\n"), ""},
        {"tree/disagrees.txt", Join(RussianCp1251, "\n", RussianKoi8r, RussianKoi8r, RussianKoi8r), ""},
        {"tree/utf8.txt", Join(RussianUtf8, "\n"), ""},
        {"tree/french-latin1.txt",
         "L'\xE9t\xE9, la t\xE9l\xE9 a diffus\xE9 une id\xE9"
         "e g\xE9niale: r\xE9\xE9"
         "crire l'\xE9pop\xE9"
         "e du caf\xE9.\n",
         ""},
        {"tree/ascii-body.txt", Join(LicenceHead, LicenceHead), ""},
        {"tree/fake.txt", Join(RussianUtf8, "\n"), ""},
        // A user's file in the backup form, whose tag is not its own: just text.
        {"tree/fake.txt.before-utf8.0123456789abcdef", win, winUtf8},
        // Left alone for what they are.
        {"tree/hard-1.txt", win, ""},
        {"tree/read-only.txt", win, ""},
        {"outside/outside-cp1251.txt", win, ""},
        {"outside/folder/in-linked-folder.txt", win, ""},
    };
}

class ConvertTree : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(scratch_.Path() / "tree/sub");
        fs::create_directories(scratch_.Path() / "outside/folder");
        for (const Text& text : TreeTexts()) {
            scratch_.Write(text.name, text.bytes);
        }
        fs::create_hard_link(scratch_.Path() / "tree/hard-1.txt", scratch_.Path() / "tree/hard-2.txt");
        fs::permissions(scratch_.Path() / "tree/read-only.txt", fs::perms(0444));
        fs::permissions(scratch_.Path() / "tree/win.txt", fs::perms(0640));
        fs::create_symlink("../outside/outside-cp1251.txt", scratch_.Path() / "tree/link-to-outside.txt");
        fs::create_symlink("../outside/folder", scratch_.Path() / "tree/link-to-folder");
    }

    [[nodiscard]] fs::path Tree() const { return scratch_.Path() / "tree"; }
    [[nodiscard]] const fs::path& Root() const { return scratch_.Path(); }

    ScratchFolder scratch_{"glyphset-convert"};
};

TEST_F(ConvertTree, ConvertsWhatTheWholeFileAgreesOnAndUndoGivesTheTreeBack) {
    const std::string t = Tree().string();
    const Result dry = Convert(Tree(), false, true);
    const std::map<std::string, Entry> before = Snapshot(Root());
    EXPECT_EQ(dry.lines,
              (std::vector<std::string>{
                  "WIN      WINDOWS-1251  " + t + "/changed.txt",
                  "DOS      CP866         " + t + "/dos-ctrl-z.txt",
                  "DOS      CP866         " + t + "/dos-form-feed.txt",
                  "WIN      WINDOWS-1251  " + t + "/edited.txt",
                  "WIN      WINDOWS-1251  " + t + "/fake.txt.before-utf8.TAG",
                  "KOI      KOI8-R        " + t + "/koi.txt",
                  "WIN      WINDOWS-1251  " + t + "/notes",
                  "WIN      WINDOWS-1251  " + t + "/notes.before-utf8",
                  "WIN      WINDOWS-1251  " + t + "/sub/-dash.txt",
                  "WIN      WINDOWS-1251  " + t + "/sub/new\nline.txt",
                  "WIN      WINDOWS-1251  " + t + "/sub/not-utf8-\xFF\xFE.txt",
                  "WIN      WINDOWS-1251  " + t + "/sub/tab\tname.txt",
                  "WIN      WINDOWS-1251  " + t + "/win.txt",
                  "Labelled LAT by their first 64 bytes, with a Cyrillic code page after them:",
                  "LAT      WINDOWS-1251  " + t + "/sub/licence-head.c",
                  "would convert 14 files (1 with a LAT head); would leave alone: 1 not text, 1 already "
                  "UTF-8, 1 Western text, 1 unclear text, 1 undefined byte, 1 symbolic link; cannot convert (exit "
                  "status 1): 2 hard-linked, 1 not replaceable",
              }));
    const std::vector<std::string> skips{
        t + "/binary.dat: not converted: not text",
        t + "/disagrees.txt: not converted: no Cyrillic code page reads the whole file clearly",
        t + "/french-latin1.txt: not converted: reads as Western text (8-bit letters inside Latin words)",
        t + "/hard-1.txt: not converted: has more than one name (hard links)",
        t + "/hard-2.txt: not converted: has more than one name (hard links)",
        t + "/link-to-outside.txt: not converted: a symbolic link",
        t + "/mixed.txt: not converted: already holds UTF-8 text",
        t + "/read-only.txt: not converted: cannot be replaced (no write right on the file)",
        t + "/undefined.txt: not converted: a byte the code page does not define (WINDOWS-1251)",
    };
    EXPECT_EQ(dry.skips, skips);
    EXPECT_TRUE(dry.failed);
    // A dry run writes nothing and moves no time.
    const std::map<std::string, Entry> afterDry = Snapshot(Root());
    ASSERT_EQ(Names(afterDry), Names(before));
    for (const auto& [name, entry] : before) {
        ExpectSame(entry, At(afterDry, name), name);
    }

    // Between the dry run and the run, one file became UTF-8.
    scratch_.Write("tree/changed.txt", Join(RussianUtf8, "\n"));
    const std::map<std::string, Entry> original = Snapshot(Root());

    const Result run = Convert(Tree(), false, false);
    EXPECT_EQ(run.lines,
              (std::vector<std::string>{
                  "DOS      CP866         " + t + "/dos-ctrl-z.txt",
                  "DOS      CP866         " + t + "/dos-form-feed.txt",
                  "WIN      WINDOWS-1251  " + t + "/edited.txt",
                  "WIN      WINDOWS-1251  " + t + "/fake.txt.before-utf8.TAG",
                  "KOI      KOI8-R        " + t + "/koi.txt",
                  "WIN      WINDOWS-1251  " + t + "/notes",
                  "WIN      WINDOWS-1251  " + t + "/notes.before-utf8",
                  "WIN      WINDOWS-1251  " + t + "/sub/-dash.txt",
                  "LAT      WINDOWS-1251  " + t + "/sub/licence-head.c",
                  "WIN      WINDOWS-1251  " + t + "/sub/new\nline.txt",
                  "WIN      WINDOWS-1251  " + t + "/sub/not-utf8-\xFF\xFE.txt",
                  "WIN      WINDOWS-1251  " + t + "/sub/tab\tname.txt",
                  "WIN      WINDOWS-1251  " + t + "/win.txt",
                  "converted 13 files; left alone: 1 not text, 1 already UTF-8, 1 Western text, 1 unclear "
                  "text, 1 undefined byte, 1 symbolic link; could not convert (exit status 1): 2 hard-linked, 1 not "
                  "replaceable",
              }));
    EXPECT_EQ(run.skips, skips);

    const std::map<std::string, Entry> converted = Snapshot(Root());
    for (const Text& text : TreeTexts()) {
        const Entry& was = At(original, text.name);
        if (text.utf8.empty()) {
            ExpectSame(was, At(converted, text.name), text.name);
            continue;
        }
        const Entry& is = At(converted, text.name);
        EXPECT_EQ(is.bytes, text.utf8) << text.name;
        EXPECT_NE(is.st.st_ino, was.st.st_ino) << text.name;
        EXPECT_EQ(is.st.st_mode, was.st.st_mode) << text.name;
        EXPECT_EQ(is.st.st_uid, was.st.st_uid) << text.name;
        EXPECT_EQ(is.st.st_gid, was.st.st_gid) << text.name;
        // The original, the very file, under its backup name.
        const auto kept = std::find_if(converted.begin(), converted.end(), [&](const auto& entry) {
            return Log::Tagless(entry.first) == Log::Tagless(text.name + ".before-utf8.TAG");
        });
        ASSERT_NE(kept, converted.end()) << text.name;
        ExpectSame(was, kept->second, text.name + " kept");
    }
    for (const char* untouched : {"tree/hard-2.txt", "tree/link-to-outside.txt", "tree/link-to-folder"}) {
        ExpectSame(At(original, untouched), At(converted, untouched), untouched);
    }
    // Nothing else: no temporary file is left.
    EXPECT_EQ(converted.size(), original.size() + 13);

    // A second run converts nothing and says so in one line.
    const Result again = Convert(Tree(), false, false);
    EXPECT_EQ(again.lines,
              (std::vector<std::string>{
                  "converted 0 files; left alone: 1 not text, 1 already UTF-8, 1 Western text, 1 unclear "
                  "text, 1 undefined byte, 1 symbolic link; could not convert (exit status 1): 2 hard-linked, 1 not "
                  "replaceable; 13 originals kept by an earlier conversion",
              }));

    // A converted file edited before the undo keeps its edit and its original.
    scratch_.Write("tree/edited.txt", Join(RussianUtf8, "\nedited\n"));
    Result undo = Convert(Tree(), true, false);
    // notes and notes.before-utf8 come back in the order of their tags.
    std::sort(undo.lines.begin(), undo.lines.end() - 1);
    EXPECT_EQ(undo.lines, (std::vector<std::string>{
                              t + "/dos-ctrl-z.txt",
                              t + "/dos-form-feed.txt",
                              t + "/fake.txt.before-utf8.TAG",
                              t + "/koi.txt",
                              t + "/notes",
                              t + "/notes.before-utf8",
                              t + "/sub/-dash.txt",
                              t + "/sub/licence-head.c",
                              t + "/sub/new\nline.txt",
                              t + "/sub/not-utf8-\xFF\xFE.txt",
                              t + "/sub/tab\tname.txt",
                              t + "/win.txt",
                              "restored 12 files; could not restore (exit status 1): 1 converted file changed",
                          }));
    EXPECT_EQ(undo.skips, (std::vector<std::string>{
                              t + "/edited.txt.before-utf8.TAG: not restored: the converted file is not the one "
                                  "glyphset wrote (edited.txt changed since; both are left as they are)",
                          }));
    EXPECT_TRUE(undo.failed);

    const std::map<std::string, Entry> restored = Snapshot(Root());
    std::vector<std::string> expectedNames = Names(original);
    expectedNames.push_back("tree/edited.txt.before-utf8.TAG");
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(Names(restored), expectedNames);
    for (const auto& [name, entry] : original) {
        if (name != "tree/edited.txt") {
            ExpectSame(entry, At(restored, name), name);
        }
    }
    EXPECT_EQ(At(restored, "tree/edited.txt").bytes, Join(RussianUtf8, "\nedited\n"));
}

// A file named directly is converted as one met in a folder, and a second
// name for it is never written through.
// A named folder is looked at without its subfolders unless -r says so;
// the summary says how many were not entered.
TEST_F(ConvertTree, ADryRunWithoutRecursionCountsTheSubfoldersItDidNotEnter) {
    tool::WalkRequest options;
    options.paths = {Tree().string()};
    Log log;
    tool::Converter converter({false, true, false}, Label, log);
    ASSERT_TRUE(tool::WalkAll(options, converter));
    converter.Finish();
    ASSERT_FALSE(log.lines.empty());
    EXPECT_TRUE(log.lines.back().ends_with("; 1 subfolder not entered (-r enters them)")) << log.lines.back();
}

TEST_F(ConvertTree, NamedFilesAndLinksToThem) {
    const fs::path win = Tree() / "win.txt";
    Log log;
    tool::WalkRequest options;
    options.paths = {(Tree() / "link-to-outside.txt").string(), win.string()};
    tool::Converter converter({false, false, false}, Label, log);
    EXPECT_TRUE(tool::WalkAll(options, converter));
    converter.Finish();
    EXPECT_EQ(log.skips, (std::vector<std::string>{(Tree() / "link-to-outside.txt").string() +
                                                   ": not converted: a symbolic link"}));
    EXPECT_EQ(ReadQuietly(AT_FDCWD, win.string()), Join(RussianUtf8, "\r\n", RussianUtf8, "\r\n"));
    EXPECT_EQ(ReadQuietly(AT_FDCWD, (Root() / "outside/outside-cp1251.txt").string()),
              Join(RussianCp1251, "\r\n", RussianCp1251, "\r\n"));
}

// A label the module could not be trusted for (the process ran out of
// descriptors) fails the run with its reason, and the file is left as it is.
TEST_F(ConvertTree, AnUntrustedLabelFailsTheRunAndWritesNothing) {
    const fs::path win = Tree() / "win.txt";
    const std::string before = ReadQuietly(AT_FDCWD, win.string());
    Log log;
    tool::WalkRequest options;
    options.paths = {win.string()};
    tool::Converter converter(
        {false, false, false},
        [](const std::string& /*path*/) {
            return tool::Answer{{}, "cannot be read: Too many open files"};
        },
        log);
    EXPECT_TRUE(tool::WalkAll(options, converter));
    converter.Finish();
    EXPECT_TRUE(converter.Failed());
    EXPECT_EQ(log.skips, (std::vector<std::string>{win.string() + ": cannot be read: Too many open files"}));
    EXPECT_EQ(ReadQuietly(AT_FDCWD, win.string()), before);
}

// What is known before a file is read decides before it is read, and a dry
// run says what the run will do: a large LAT file whose body is 7-bit is no
// candidate, and a name with no room for its backup's is refused before
// anything is written.
TEST(ConvertEdges, DecidedBeforeReadingAndTheSameOnADryRun) {
    constexpr off_t LargeLog = (off_t{256} << 20) + 1;  // hundreds of the pieces it is read in
    const glyphset::testing::ScratchFolder scratch("glyphset-convert-edges");
    const std::string big = scratch.Write("big.txt", "plain ASCII head of a large log\n");
    ASSERT_EQ(::truncate(big.c_str(), LargeLog), 0);  // sparse
    const std::string longName = scratch.Write(std::string(240, 'n') + ".txt", Join(RussianCp1251, "\n"));
    for (const bool dryRun : {true, false}) {
        const Result result = Convert(scratch.Path(), false, dryRun);
        EXPECT_EQ(result.skips,
                  (std::vector<std::string>{longName + ": not converted: name too long for a backup name"}))
            << dryRun;
        EXPECT_EQ(result.lines.size(), 1U) << dryRun;  // the summary alone
    }
    EXPECT_EQ(ReadQuietly(AT_FDCWD, longName), Join(RussianCp1251, "\n"));
}

// Converted files wait for one flush to disk; a pause in the names (a pipe)
// puts them in place, and a run that ends before they are leaves none of
// the tool's files behind.
TEST_F(ConvertTree, WaitingFilesArePutInPlaceOnAPauseAndLeaveNothingWhenTheRunEnds) {
    const fs::path win = Tree() / "win.txt";
    const std::string before = ReadQuietly(AT_FDCWD, win.string());
    const auto temporaries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Tree())) {
            if (entry.path().filename().string().starts_with(".glyphset-utf8-")) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    };
    tool::WalkRequest options;
    options.paths = {win.string()};
    {
        Log log;
        tool::Converter ended({false, false, false}, Label, log);
        ASSERT_TRUE(tool::WalkAll(options, ended));
        EXPECT_EQ(temporaries().size(), 1U);
    }
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_EQ(ReadQuietly(AT_FDCWD, win.string()), before);

    Log log;
    tool::Converter paused({false, false, false}, Label, log);
    ASSERT_TRUE(tool::WalkAll(options, paused));
    paused.Pause();
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_EQ(ReadQuietly(AT_FDCWD, win.string()), Join(RussianUtf8, "\r\n", RussianUtf8, "\r\n"));
    paused.Finish();
    EXPECT_FALSE(paused.Failed());
}

// What undo finds under a backup's name is looked at before it is opened:
// a FIFO there is never opened, so a writer waiting in its own open of it
// stays waiting.
TEST_F(ConvertTree, AFifoUnderABackupsNameIsNeverOpened) {
    const fs::path fifo = Tree() / "pipe.before-utf8.0123456789abcdef";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const FifoWriter writer(fifo);
    ASSERT_TRUE(writer.Started());
    for (int i = 0; i < 2000 && !writer.WaitsInOpen(); ++i) {
        ::usleep(5000);
    }
    ASSERT_TRUE(writer.WaitsInOpen()) << "the writer never reached its open";
    const Result undo = Convert(Tree(), true, false);
    EXPECT_TRUE(writer.StillWaiting()) << "the FIFO was opened: its writer went on";
    // The log shows every tag as TAG.
    const std::string refused = (Tree() / "pipe.before-utf8.TAG").string() + ": not restored: not a regular file";
    EXPECT_NE(std::find(undo.skips.begin(), undo.skips.end(), refused), undo.skips.end())
        << ::testing::PrintToString(undo.skips);
}

// As a user who may not replace a file: nothing is written, and the
// message names the reason, not a failed write; another user's such file is
// not even read (a read would move its access time).
TEST_F(ConvertTree, AUserWhoMayNotReplaceAFileGetsItSkippedBeforeAnythingIsWritten) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to become nobody";
    }
    const fs::path own = Root() / "nobody";
    fs::create_directories(own / "read-only-folder");
    scratch_.Write("nobody/mine.txt", RussianCp1251);
    scratch_.Write("nobody/read-only.txt", RussianCp1251);
    scratch_.Write("nobody/roots.txt", RussianCp1251);
    scratch_.Write("nobody/read-only-folder/inside.txt", RussianCp1251);
    for (const char* name : {"nobody", "nobody/mine.txt", "nobody/read-only.txt", "nobody/read-only-folder",
                             "nobody/read-only-folder/inside.txt"}) {
        ASSERT_EQ(::chown((Root() / name).c_str(), Nobody, Nobody), 0);
    }
    fs::permissions(Root(), fs::perms(0755));
    fs::permissions(Root() / "nobody/read-only.txt", fs::perms(0444));
    fs::permissions(Root() / "nobody/read-only-folder", fs::perms(0555));
    // Another user's file that nobody may write, in root's sticky folder:
    // writing it is allowed, replacing it is not.
    constexpr uid_t Other = 4242;
    fs::create_directories(own / "sticky");
    fs::permissions(own / "sticky", fs::perms(01777));
    scratch_.Write("nobody/sticky/others.txt", RussianCp1251);
    ASSERT_EQ(::chown((own / "sticky/others.txt").c_str(), Other, Other), 0);
    fs::permissions(own / "sticky/others.txt", fs::perms(0666));
    // What an undo of another user's, killed, leaves: the original back under
    // its name, the converted copy under the backup name, which the user
    // nobody may not remove.
    struct stat kept {};
    ASSERT_EQ(::stat(scratch_.Write("nobody/sticky/theirs.txt", RussianCp1251).c_str(), &kept), 0);
    const std::string copy =
        "sticky/" +
        tool::BackupName("theirs.txt", tool::Tag(static_cast<std::uint64_t>(kept.st_size), kept.st_mtim.tv_sec));
    scratch_.Write("nobody/" + copy, RussianUtf8);
    for (const std::string& name : {std::string("sticky/theirs.txt"), copy}) {
        ASSERT_EQ(::chown((own / name).c_str(), Other, Other), 0);
    }
    // A read of another's file, as nobody, cannot keep its access time (only
    // the owner may open with O_NOATIME): one older than the modification
    // time is moved by any read, relatime or not.
    for (const std::string& name :
         {std::string("roots.txt"), std::string("sticky/others.txt"), std::string("sticky/theirs.txt"), copy}) {
        struct stat theirs {};
        ASSERT_EQ(::stat((own / name).c_str(), &theirs), 0);
        const std::array<timespec, 2> times{timespec{theirs.st_mtim.tv_sec - 3600, 0}, theirs.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, (own / name).c_str(), times.data(), 0), 0);
    }
    const std::map<std::string, Entry> before = Snapshot(Root());

    const ChildEnd child = InChild([&](std::string& text) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) {
            return 3;
        }
        const Result tree = Convert(own, false, false);
        // Named, they are said, on a dry run too, and still not read.
        tool::WalkRequest named;
        named.paths = {(own / "roots.txt").string(), (own / "sticky/others.txt").string()};
        const Result dry = Convert(named, {false, true, false});
        tool::WalkRequest sticky;
        sticky.paths = {(own / "sticky").string()};
        const Result undo = Convert(sticky, {true, false, false});
        for (const Result* result : {&tree, &dry, &undo}) {
            for (const std::string& line : result->skips) {
                text += line + "\n";
            }
            text += result->lines.back() + (result->failed ? "\nexit 1\n" : "\nexit 0\n");
        }
        return 0;
    });
    EXPECT_EQ(child.exitCode, 0);
    // The user's own are read for their label and said; other users' files
    // in the tree are only counted: whether they are candidates is unknown.
    const std::string o = own.string();
    EXPECT_EQ(child.said,
              o +
                  "/read-only-folder/inside.txt: not converted: cannot be replaced (no write right on its "
                  "folder)\n" +
                  o + "/read-only.txt: not converted: cannot be replaced (no write right on the file)\n" +
                  "converted 1 file; could not convert (exit status 1): 2 not replaceable; 4 files of other "
                  "users that could not be converted were not read\n"
                  "exit 1\n" +
                  o + "/roots.txt: not converted: cannot be replaced (no write right on the file)\n" + o +
                  "/sticky/others.txt: not converted: cannot be replaced (someone else's file in a folder "
                  "with the sticky bit)\n"
                  "would convert 0 files; cannot convert (exit status 1): 2 not replaceable\n"
                  "exit 1\n"
                  "restored 0 files\n"
                  "exit 0\n");
    const std::map<std::string, Entry> after = Snapshot(Root());
    for (const auto& [name, entry] : before) {
        if (name != "nobody/mine.txt" && name != "nobody") {
            ExpectSame(entry, At(after, name), name);
        }
    }
    EXPECT_EQ(ReadQuietly(AT_FDCWD, (own / "mine.txt").string()), RussianUtf8);
    EXPECT_EQ(At(after, "nobody/mine.txt").st.st_uid, Nobody);
}

// ---- Other runs, other programs, kills and limits ----

// A tree of numbered Windows-1251 files, each telling itself apart.
struct Numbered {
    std::vector<std::string> originals;
    std::vector<std::string> converted;
};

// "f7.txt", appended piece by piece: GCC 12 falsely warns (-Wrestrict) of
// "..." + std::string&& + "...".
std::string NumberedName(std::size_t i) {
    std::string name = "f";
    name.append(std::to_string(i)).append(".txt");
    return name;
}

Numbered NumberedTree(const ScratchFolder& scratch, std::size_t count) {
    Numbered tree;
    fs::create_directories(scratch.Path() / "tree");
    for (std::size_t i = 0; i < count; ++i) {
        const std::string number = std::to_string(i);
        tree.originals.push_back(Join(RussianCp1251, "\r\n", number, "\r\n", RussianCp1251, "\r\n"));
        tree.converted.push_back(Join(RussianUtf8, "\r\n", number, "\r\n", RussianUtf8, "\r\n"));
        scratch.Write(fs::path("tree") / NumberedName(i), tree.originals.back());
    }
    return tree;
}

// Every file either is its original with no backup, or is converted with
// its original under the one backup; and nothing else is in the folder.
void ExpectOriginalOrConverted(const fs::path& folder, const Numbered& tree, const std::string& when) {
    std::map<std::string, std::vector<std::string>> backups;
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const std::size_t mark = name.find(".before-utf8.");
        if (mark != std::string::npos) {
            backups[name.substr(0, mark)].push_back(ReadQuietly(AT_FDCWD, entry.path().string()));
        } else if (!name.starts_with("f")) {
            others.push_back(name);
        }
    }
    EXPECT_EQ(others, std::vector<std::string>{}) << when;
    for (std::size_t i = 0; i < tree.originals.size(); ++i) {
        const std::string name = NumberedName(i);
        const std::string now = ReadQuietly(AT_FDCWD, (folder / name).string());
        const std::vector<std::string>& kept = backups[name];
        if (now == tree.originals[i]) {
            EXPECT_EQ(kept.size(), 0U) << when << ": " << name;
        } else {
            EXPECT_EQ(now, tree.converted[i]) << when << ": " << name;
            EXPECT_EQ(kept, std::vector<std::string>{tree.originals[i]}) << when << ": " << name;
        }
    }
}

// A run in a child process, which waits to start until the parent closes
// its end of `start`.
pid_t RunInChild(const fs::path& tree, bool undo, const std::array<int, 2>& start = {-1, -1}) {
    const pid_t child = ::fork();
    if (child == 0) {
        char ignored = 0;
        if (start[1] >= 0) {
            ::close(start[1]);
        }
        while (start[0] >= 0 && ::read(start[0], &ignored, 1) < 0 && errno == EINTR) {
        }
        const Result result = Convert(tree, undo, false);
        ::_exit(result.failed ? 1 : 0);
    }
    return child;
}

// Two runs on one tree at once, in any mix, lose nothing: each folder is
// one run's at a time.
TEST(ConvertRuns, TwoRunsAtOnceLoseNothing) {
    struct Mix {
        bool convertedFirst;
        bool firstUndoes;
        bool secondUndoes;
    };
    for (const Mix mix :
         {Mix{true, true, true}, Mix{false, false, true}, Mix{true, false, true}, Mix{false, false, false}}) {
        const ScratchFolder scratch("glyphset-convert-runs");
        const Numbered tree = NumberedTree(scratch, 2000);
        const std::string when = std::to_string(mix.firstUndoes) + std::to_string(mix.secondUndoes);
        for (int round = 0; round < 3; ++round) {
            if (mix.convertedFirst) {
                Convert(scratch.Path() / "tree", false, false);
            }
            std::array<int, 2> start{};
            ASSERT_EQ(::pipe(start.data()), 0);
            const pid_t first = RunInChild(scratch.Path() / "tree", mix.firstUndoes, start);
            const pid_t second = RunInChild(scratch.Path() / "tree", mix.secondUndoes, start);
            ::close(start[0]);
            ::close(start[1]);  // both start at once
            ASSERT_GT(first, 0);
            ASSERT_GT(second, 0);
            ::waitpid(first, nullptr, 0);
            ::waitpid(second, nullptr, 0);
            ExpectOriginalOrConverted(scratch.Path() / "tree", tree, when);
        }
        const Result undo = Convert(scratch.Path() / "tree", true, false);
        EXPECT_FALSE(undo.failed) << when << ::testing::PrintToString(undo.skips);
        for (std::size_t i = 0; i < tree.originals.size(); ++i) {
            EXPECT_EQ(ReadQuietly(AT_FDCWD, (scratch.Path() / "tree" / NumberedName(i)).string()), tree.originals[i])
                << when;
        }
    }
}

// An editor saving a file over and over while runs convert and undo it (a
// new file written beside it, then renamed over the name, as editors save)
// loses no save: when the editor stops, the name holds its last save, as it
// was or converted, however the saves fell between the runs' steps.
TEST(ConvertRuns, AnEditorSavingMeanwhileLosesNoSave) {
    const ScratchFolder scratch("glyphset-convert-editor");
    fs::create_directories(scratch.Path() / "tree");
    const fs::path name = scratch.Path() / "tree" / "doc.txt";
    auto save = [&](int number) {
        scratch.Write("tree/.doc.txt.swp", Join(RussianCp1251, "\r\n", std::to_string(number), "\r\n"));
        return std::rename((scratch.Path() / "tree" / ".doc.txt.swp").c_str(), name.c_str()) == 0;
    };
    ASSERT_TRUE(save(0));
    int saved = 0;
    for (int round = 0; round < 30; ++round) {
        std::atomic<bool> stop{false};
        std::atomic<int> last{saved};
        std::thread editor([&, round] {
            // Pauses of every length up to a run's, so that saves fall
            // between every two steps of some run.
            std::minstd_rand pauses(static_cast<unsigned>(round) + 1U);
            for (int number = last + 1; !stop; ++number) {
                std::this_thread::sleep_for(std::chrono::microseconds(pauses() % 400));
                if (save(number)) {
                    last = number;
                }
            }
        });
        for (int run = 0; run < 10; ++run) {
            static_cast<void>(Convert(scratch.Path() / "tree", run % 2 == 1, false));
        }
        stop = true;
        editor.join();
        saved = last;
        const std::string now = ReadQuietly(AT_FDCWD, name.string());
        const std::string number = std::to_string(saved);
        EXPECT_TRUE(now == Join(RussianCp1251, "\r\n", number, "\r\n") ||
                    now == Join(RussianUtf8, "\r\n", number, "\r\n"))
            << "round " << round << ": the last save was " << number << ", the name holds: " << now;
        // What the runs left is put back, so the next round starts plain.
        static_cast<void>(Convert(scratch.Path() / "tree", true, false));
        for (const auto& entry : fs::directory_iterator(scratch.Path() / "tree")) {
            if (entry.path() != name) {
                fs::remove(entry.path());
            }
        }
        if (ReadQuietly(AT_FDCWD, name.string()) != Join(RussianCp1251, "\r\n", number, "\r\n")) {
            ASSERT_TRUE(save(saved));
        }
    }
}

// A file another program has open is neither converted nor restored: the
// run says so and fails, and what that program writes is never lost.
TEST(ConvertRuns, AFileAnotherProgramHasOpenIsLeftAloneAndSaidSo) {
    const ScratchFolder scratch("glyphset-convert-open");
    const Numbered tree = NumberedTree(scratch, 1);
    const fs::path file = scratch.Path() / "tree/f0.txt";
    int reader = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    Result result = Convert(scratch.Path() / "tree", false, false);
    ::close(reader);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(
        result.skips,
        (std::vector<std::string>{file.string() + ": not converted: cannot be replaced (in use by another program)"}));
    ExpectOriginalOrConverted(scratch.Path() / "tree", tree, "held while converting");

    ASSERT_FALSE(Convert(scratch.Path() / "tree", false, false).failed);
    const int writer = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_EQ(::write(writer, "one\n", 4), 4);
    result = Convert(scratch.Path() / "tree", true, false);
    ASSERT_EQ(::write(writer, "two\n", 4), 4);
    ::close(writer);
    EXPECT_TRUE(result.failed);
    ASSERT_EQ(result.skips.size(), 1U);
    EXPECT_NE(result.skips[0].find("not restored: cannot be replaced (in use by another program)"), std::string::npos)
        << result.skips[0];
    EXPECT_EQ(ReadQuietly(AT_FDCWD, file.string()), tree.converted[0] + "one\ntwo\n");
}

// ---- The protocol's steps on one file, with something done between them ----

// Converts from Windows-1251 whatever it is fed: the judge is not what
// these tests are about.
class Cp1251Content final : public tool::Content {
public:
    void Feed(std::string_view /*chunk*/) override {}
    bool Decide(tool::Skip& /*skip*/, std::string& /*detail*/) override { return true; }
    bool Convert(std::string_view chunk, std::string& out) override {
        return tool::AppendDecoded(tool::SourcePage::Win1251, chunk, out);
    }
};

// Does `act` at each moment the protocol tells of, with how many times that
// moment came before.
class Meanwhile final : public tool::Watch {
public:
    explicit Meanwhile(std::function<void(tool::Moment, int)> act) : act_(std::move(act)) {}
    void At(tool::Moment moment, const std::string& /*name*/) override { act_(moment, seen[moment]++); }
    std::map<tool::Moment, int> seen;

private:
    std::function<void(tool::Moment, int)> act_;
};

tool::Outcome ConvertOne(const fs::path& file, tool::Watch& watch) {
    const std::string path = file.string();
    const tool::Found found{path, AT_FDCWD, path.c_str()};
    Cp1251Content content;
    std::vector<tool::PreparedFile> batch;
    const tool::Outcome prepared = tool::ConvertFile(found, false, content, batch);
    return prepared.done ? tool::CommitFiles(batch, &watch).at(0) : prepared;
}

// The undo of `file` from its backup, the one name in its folder that has
// the backup form.
tool::Outcome RestoreOne(const fs::path& file, tool::Watch& watch) {
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        const std::string path = entry.path().string();
        std::string original;
        std::uint64_t tag = 0;
        if (tool::ParseBackupName(path, original, tag) && original == file.string()) {
            const tool::Found found{path, AT_FDCWD, path.c_str()};
            return tool::RestoreFile(found, original, tag, false, &watch);
        }
    }
    return {false, tool::Skip::Failed, "no backup of " + file.string()};
}

// Every name in `folder` with what it holds.
std::map<std::string, std::string> Contents(const fs::path& folder) {
    std::map<std::string, std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names[Log::Tagless(entry.path().filename().string())] = ReadQuietly(AT_FDCWD, entry.path().string());
    }
    return names;
}

// An editor's save put under the name at the moment the new file is about
// to take it, and another at the moment what came out is exchanged back:
// no file is removed, the name holds a save, and the run fails saying
// where each file is.
TEST(ConvertRuns, ASaveUnderTheNameAtTheExchangeIsKeptAndSaidSo) {
    const std::string original = Join(RussianCp1251, "\r\n0\r\n");
    const std::string converted = Join(RussianUtf8, "\r\n0\r\n");
    const std::string first = Join(RussianCp1251, "\r\n1\r\n");
    const std::string second = Join(RussianCp1251, "\r\n2\r\n");
    const std::string backup = "doc.txt.before-utf8.TAG";
    struct Case {
        const char* what;
        bool undo;
        bool twice;  // a second save before the exchange back
        tool::Skip skip;
        std::map<std::string, std::string> left;  // every name, tool's own written "OWN"
    };
    const std::vector<Case> cases{
        {"convert", false, false, tool::Skip::Changed, {{"doc.txt", first}, {backup, original}}},
        {"convert, twice", false, true, tool::Skip::Failed, {{"doc.txt", first}, {backup, original}, {"OWN", second}}},
        {"undo", true, false, tool::Skip::Changed, {{"doc.txt", first}, {backup, original}}},
        // The second save replaced the original under its name: the run
        // says that what came back under the backup name is not it.
        {"undo, twice", true, true, tool::Skip::Failed, {{"doc.txt", first}, {backup, second}}},
    };
    for (const Case& c : cases) {
        const ScratchFolder scratch("glyphset-convert-exchange");
        fs::create_directories(scratch.Path() / "tree");
        const fs::path name = scratch.Path() / "tree/doc.txt";
        scratch.Write("tree/doc.txt", original);
        if (c.undo) {
            ASSERT_FALSE(Convert(scratch.Path() / "tree", false, false).failed) << c.what;
            ASSERT_EQ(ReadQuietly(AT_FDCWD, name.string()), converted) << c.what;
        }
        auto save = [&](const std::string& text) {
            scratch.Write("tree/.doc.txt.swp", text);
            ASSERT_EQ(std::rename((scratch.Path() / "tree/.doc.txt.swp").c_str(), name.c_str()), 0);
        };
        Meanwhile watch([&](tool::Moment moment, int before) {
            if (moment == tool::Moment::BeforeExchange && before == 0) {
                save(first);
            } else if (moment == tool::Moment::BeforeExchangeBack && before == 0 && c.twice) {
                save(second);
            }
        });
        const tool::Outcome outcome = c.undo ? RestoreOne(name, watch) : ConvertOne(name, watch);
        EXPECT_FALSE(outcome.done) << c.what;
        EXPECT_EQ(outcome.skip, c.skip) << c.what << ": " << outcome.detail;
        std::map<std::string, std::string> left;
        for (const auto& [leaf, bytes] : Contents(scratch.Path() / "tree")) {
            const bool own = leaf.starts_with(tool::TemporaryMark);
            left[own ? "OWN" : leaf] = bytes;
            if (own) {
                EXPECT_NE(outcome.detail.find(leaf), std::string::npos) << c.what << ": not said: " << outcome.detail;
            }
        }
        EXPECT_EQ(left, c.left) << c.what << ": " << outcome.detail;
    }
}

// A program that opens the file for a moment while it is being replaced (a
// second run labelling it) breaks the lease; the file is tried again and
// converted or restored.  One that keeps it open gets it left alone, said
// to be in use.
TEST(ConvertRuns, AFileOpenedForAMomentIsTriedAgainAndOneKeptOpenIsInUse) {
    const std::string original = Join(RussianCp1251, "\r\n");
    const std::string converted = Join(RussianUtf8, "\r\n");
    for (const bool undo : {false, true}) {
        for (const bool kept : {false, true}) {
            const std::string what = std::string(undo ? "undo" : "convert") + (kept ? ", kept open" : ", a moment");
            const ScratchFolder scratch("glyphset-convert-lease");
            fs::create_directories(scratch.Path() / "tree");
            const fs::path name = scratch.Path() / "tree/doc.txt";
            scratch.Write("tree/doc.txt", original);
            if (undo) {
                ASSERT_FALSE(Convert(scratch.Path() / "tree", false, false).failed) << what;
            }
            const std::map<std::string, std::string> before = Contents(scratch.Path() / "tree");
            bool leased = true;
            Meanwhile watch([&](tool::Moment moment, int times) {
                if (moment == tool::Moment::BeforeExchange && times == 0 && !kept) {
                    // Never blocking: the open fails at once, and the lease
                    // holder is told to let go.
                    const int reader = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                    leased = reader < 0 && errno == EWOULDBLOCK;
                    if (reader >= 0) {
                        ::close(reader);
                    }
                }
            });
            const int holder = kept ? ::open(name.c_str(), O_RDONLY | O_CLOEXEC) : -1;
            const tool::Outcome outcome = undo ? RestoreOne(name, watch) : ConvertOne(name, watch);
            if (holder >= 0) {
                ::close(holder);
            }
            if (!leased) {
                GTEST_SKIP() << "no write lease here";
            }
            if (kept) {
                EXPECT_FALSE(outcome.done) << what;
                EXPECT_TRUE(outcome.inUse) << what;
                EXPECT_EQ(outcome.skip, tool::Skip::CannotReplace) << what;
                EXPECT_EQ(outcome.detail, tool::ops::InUseReason) << what;
                EXPECT_EQ(Contents(scratch.Path() / "tree"), before) << what;
            } else {
                EXPECT_TRUE(outcome.done) << what << ": " << outcome.detail;
                EXPECT_EQ(watch.seen[tool::Moment::BeforeExchange], 2) << what;
                const std::map<std::string, std::string> after{{"doc.txt", undo ? original : converted}};
                const std::map<std::string, std::string> withBackup{{"doc.txt", converted},
                                                                    {"doc.txt.before-utf8.TAG", original}};
                EXPECT_EQ(Contents(scratch.Path() / "tree"), undo ? after : withBackup) << what;
            }
        }
    }
}

// A Windows run killed between the two renames of its exchange leaves the
// original under its backup name and a name of the tool's own, the
// converted file under another, and nothing under the name.  The undo
// gives the original its name back; nothing else is there after it.
TEST(ConvertRuns, AnUndoGivesTheNameBackWhenAKillBetweenTheRenamesLeftItEmpty) {
    const ScratchFolder scratch("glyphset-convert-between");
    const Numbered tree = NumberedTree(scratch, 1);
    const fs::path folder = scratch.Path() / "tree";
    ASSERT_FALSE(Convert(folder, false, false).failed);
    std::string backup;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".before-utf8.") != std::string::npos) {
            backup = entry.path().string();
        }
    }
    struct stat dir {};
    struct stat was {};
    struct stat now {};
    ASSERT_EQ(::stat(folder.c_str(), &dir), 0);
    ASSERT_EQ(::stat(backup.c_str(), &was), 0);
    ASSERT_EQ(::stat((folder / "f0.txt").c_str(), &now), 0);
    const auto own = [&](char role) {
        return (folder / tool::TemporaryName(dir.st_dev, {now.st_ino, was.st_ino, role})).string();
    };
    ASSERT_EQ(::link(backup.c_str(), own('a').c_str()), 0);
    ASSERT_EQ(std::rename((folder / "f0.txt").c_str(), own('n').c_str()), 0);

    const Result dry = Convert(folder, true, true);
    EXPECT_FALSE(dry.failed) << ::testing::PrintToString(dry.skips);
    EXPECT_EQ(dry.lines.back(), "would restore 1 file");
    const Result undo = Convert(folder, true, false);
    EXPECT_FALSE(undo.failed) << ::testing::PrintToString(undo.skips);
    EXPECT_EQ(undo.lines, (std::vector<std::string>{(folder / "f0.txt").string(), "restored 1 file"}));
    EXPECT_EQ(Contents(folder), (std::map<std::string, std::string>{{"f0.txt", tree.originals[0]}}));

    // A file that appears under the empty name meanwhile is never replaced.
    ASSERT_FALSE(Convert(folder, false, false).failed);
    ASSERT_EQ(::unlink((folder / "f0.txt").c_str()), 0);
    Meanwhile watch([&](tool::Moment moment, int /*times*/) {
        if (moment == tool::Moment::BeforePutBack) {
            scratch.Write("tree/f0.txt", "someone's new file\n");
        }
    });
    const tool::Outcome outcome = RestoreOne(folder / "f0.txt", watch);
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(outcome.skip, tool::Skip::Changed) << outcome.detail;
    EXPECT_EQ(Contents(folder), (std::map<std::string, std::string>{{"f0.txt", "someone's new file\n"},
                                                                    {"f0.txt.before-utf8.TAG", tree.originals[0]}}));

    // A file saved over the name just after the original took it: the
    // backup name, the original's last, stays.
    ASSERT_EQ(::unlink((folder / "f0.txt").c_str()), 0);
    Meanwhile saved([&](tool::Moment moment, int /*times*/) {
        if (moment == tool::Moment::BeforeBackupGoes) {
            scratch.Write("tree/saved.tmp", "an editor's save\n");
            ASSERT_EQ(std::rename((folder / "saved.tmp").c_str(), (folder / "f0.txt").c_str()), 0);
        }
    });
    const tool::Outcome kept = RestoreOne(folder / "f0.txt", saved);
    EXPECT_FALSE(kept.done);
    EXPECT_EQ(kept.skip, tool::Skip::Changed) << kept.detail;
    EXPECT_NE(kept.detail.find("f0.txt was replaced meanwhile; the original is left under f0.txt.before-utf8."),
              std::string::npos)
        << kept.detail;
    EXPECT_EQ(Contents(folder), (std::map<std::string, std::string>{{"f0.txt", "an editor's save\n"},
                                                                    {"f0.txt.before-utf8.TAG", tree.originals[0]}}));
}

// The undo is judged by content: a byte-identical copy (cp -a) undoes, an
// edit of the same size with its time set back does not.
TEST(ConvertRuns, UndoIsJudgedByContent) {
    const ScratchFolder scratch("glyphset-convert-content");
    const Numbered tree = NumberedTree(scratch, 3);
    ASSERT_FALSE(Convert(scratch.Path() / "tree", false, false).failed);
    ASSERT_EQ(
        std::system(("cp -a '" + (scratch.Path() / "tree").string() + "' '" + (scratch.Path() / "copy").string() + "'")
                        .c_str()),
        0);
    const Result copy = Convert(scratch.Path() / "copy", true, false);
    EXPECT_FALSE(copy.failed) << ::testing::PrintToString(copy.skips);
    for (std::size_t i = 0; i < tree.originals.size(); ++i) {
        EXPECT_EQ(ReadQuietly(AT_FDCWD, (scratch.Path() / "copy" / NumberedName(i)).string()), tree.originals[i]);
    }

    const fs::path edited = scratch.Path() / "tree/f1.txt";
    struct stat was {};
    ASSERT_EQ(::stat(edited.c_str(), &was), 0);
    std::string text = tree.converted[1];
    text[text.find("\r\n1\r\n") + 2] = '7';  // the same size
    scratch.Write("tree/f1.txt", text);
    const std::array<timespec, 2> times{was.st_atim, was.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, edited.c_str(), times.data(), 0), 0);
    const Result undo = Convert(scratch.Path() / "tree", true, false);
    EXPECT_TRUE(undo.failed);
    ASSERT_EQ(undo.skips.size(), 1U);
    EXPECT_NE(undo.skips[0].find("f1.txt changed since; both are left as they are"), std::string::npos);
    EXPECT_EQ(ReadQuietly(AT_FDCWD, edited.string()), text);
}

// A bare file name is in the working folder, as ./name is.
TEST(ConvertRuns, ABareFileNameConvertsLikeDotSlash) {
    const ScratchFolder scratch("glyphset-convert-bare");
    const Numbered tree = NumberedTree(scratch, 1);
    const fs::path was = fs::current_path();
    fs::current_path(scratch.Path() / "tree");
    tool::WalkRequest options;
    options.paths = {"f0.txt"};
    Log log;
    tool::Converter converter({false, false, false}, Label, log);
    EXPECT_TRUE(tool::WalkAll(options, converter));
    converter.Finish();
    fs::current_path(was);
    EXPECT_FALSE(converter.Failed()) << ::testing::PrintToString(log.skips);
    ExpectOriginalOrConverted(scratch.Path() / "tree", tree, "bare name");
    EXPECT_EQ(ReadQuietly(AT_FDCWD, (scratch.Path() / "tree/f0.txt").string()), tree.converted[0]);
}

// A second name a killed run gave the original is the tool's own: the run
// removes it and converts, and its dry run says so, not "hard-linked".
TEST(ConvertRuns, AKilledRunsSecondNameIsTheToolsOwnOnADryRunToo) {
    const ScratchFolder scratch("glyphset-convert-second-name");
    const Numbered tree = NumberedTree(scratch, 1);
    const fs::path file = scratch.Path() / "tree/f0.txt";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    const std::string backup =
        tool::BackupName(file.string(), tool::Tag(static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec));
    ASSERT_EQ(::link(file.c_str(), backup.c_str()), 0);
    for (const bool dryRun : {true, false}) {
        const Result run = Convert(scratch.Path() / "tree", false, dryRun);
        EXPECT_FALSE(run.failed) << dryRun << ::testing::PrintToString(run.skips);
        EXPECT_TRUE(run.lines.back().starts_with(dryRun ? "would convert 1 file" : "converted 1 file"))
            << run.lines.back();
    }
    EXPECT_EQ(ReadQuietly(AT_FDCWD, file.string()), tree.converted[0]);
    EXPECT_EQ(ReadQuietly(AT_FDCWD, backup), tree.originals[0]);
}

// Killed at random moments (seeded, so that a failure repeats): every name
// holds its original or its whole converted text, and the next runs clean
// up what the killed one left and convert and undo as if it had not run.
TEST(ConvertRuns, AKilledRunLeavesWholeFilesAndTheNextRunCleansUp) {
    const ScratchFolder timing("glyphset-convert-timing");
    NumberedTree(timing, 200);
    const auto started = std::chrono::steady_clock::now();
    Convert(timing.Path() / "tree", false, false);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    for (unsigned seed = 1; seed <= 16; ++seed) {
        std::mt19937 random(seed);
        const ScratchFolder scratch("glyphset-convert-kill");
        const Numbered tree = NumberedTree(scratch, 200);
        const bool undo = seed % 2 == 0;
        if (undo) {
            Convert(scratch.Path() / "tree", false, false);
        }
        const pid_t child = RunInChild(scratch.Path() / "tree", undo);
        ASSERT_GT(child, 0);
        ::usleep(static_cast<useconds_t>(std::uniform_int_distribution<long>(0, span.count() + 1)(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        const std::string when = "seed " + std::to_string(seed);
        // What the killed run left may include its own files, checked by
        // the runs after it.
        for (std::size_t i = 0; i < tree.originals.size(); ++i) {
            const std::string now = ReadQuietly(AT_FDCWD, (scratch.Path() / "tree" / NumberedName(i)).string());
            EXPECT_TRUE(now == tree.originals[i] || now == tree.converted[i]) << when << ": f" << i;
        }
        const Result again = Convert(scratch.Path() / "tree", false, false);
        EXPECT_FALSE(again.failed) << when << ::testing::PrintToString(again.skips);
        ExpectOriginalOrConverted(scratch.Path() / "tree", tree, when + ", converted again");
        const Result back = Convert(scratch.Path() / "tree", true, false);
        EXPECT_FALSE(back.failed) << when << ::testing::PrintToString(back.skips);
        for (std::size_t i = 0; i < tree.originals.size(); ++i) {
            EXPECT_EQ(ReadQuietly(AT_FDCWD, (scratch.Path() / "tree" / NumberedName(i)).string()), tree.originals[i])
                << when;
        }
        ExpectOriginalOrConverted(scratch.Path() / "tree", tree, when + ", undone");
    }
}

// Under a file size limit the write fails with a clear reason, the process
// is not killed, and nothing of the tool's is left.
TEST(ConvertRuns, AFileSizeLimitIsAClearErrorAndLeavesNothing) {
    const ScratchFolder scratch("glyphset-convert-fsize");
    fs::create_directories(scratch.Path() / "tree");
    std::string big;
    while (big.size() < 256 * 1024) {
        big += Join(RussianCp1251, "\r\n");
    }
    scratch.Write("tree/big.txt", big);
    const int exitCode = InChild([&] {
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const Result result = Convert(scratch.Path() / "tree", false, false);
        const bool said = result.skips.size() == 1 &&
                          result.skips[0].find("larger than the file size limit (ulimit -f)") != std::string::npos;
        return result.failed && said ? 0 : 1;
    });
    EXPECT_EQ(exitCode, 0);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scratch.Path() / "tree")) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"big.txt"});
    EXPECT_EQ(ReadQuietly(AT_FDCWD, (scratch.Path() / "tree/big.txt").string()), big);
}

// A file of someone else's under the backup name is neither replaced nor
// removed: the original stays as it is, and the message says why.
TEST(ConvertRuns, ABackupNameTakenByAnotherFileLeavesBothAlone) {
    const ScratchFolder scratch("glyphset-convert-taken");
    fs::create_directories(scratch.Path() / "tree");
    const std::string win = Join(RussianCp1251, "\r\n");
    scratch.Write("tree/win.txt", win);
    struct stat st {};
    ASSERT_EQ(::stat((scratch.Path() / "tree/win.txt").c_str(), &st), 0);
    const std::string backup =
        tool::BackupName("win.txt", tool::Tag(static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec));
    scratch.Write(fs::path("tree") / backup, "someone's own\n");
    const Result result = Convert(scratch.Path() / "tree", false, false);
    const std::string t = (scratch.Path() / "tree").string();
    EXPECT_EQ(result.skips, std::vector<std::string>{t + "/win.txt: not converted: its backup name is taken (" +
                                                     Log::Tagless(backup) + ")"});
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(ReadQuietly(AT_FDCWD, t + "/win.txt"), win);
    EXPECT_EQ(ReadQuietly(AT_FDCWD, t + "/" + backup), "someone's own\n");
}

// "Changed meanwhile" is any change of size or either time: a rewrite to
// the same size with its modification time set back still moves the
// change time, which no user can set.
TEST(ConvertRuns, AnyChangeOfSizeOrTimesIsAChange) {
    const tool::ops::Status before{1, 2, 3, 4, 5, 1};
    struct Case {
        const char* what;
        tool::ops::Status now;
        bool unchanged;
    };
    for (const Case& c : std::initializer_list<Case>{{"the same", {1, 2, 3, 4, 5, 1}, true},
                                                     {"another file", {1, 9, 3, 4, 5, 1}, false},
                                                     {"another size", {1, 2, 9, 4, 5, 1}, false},
                                                     {"modified", {1, 2, 3, 9, 5, 1}, false},
                                                     {"modification time set back", {1, 2, 3, 4, 9, 1}, false}}) {
        EXPECT_EQ(tool::ops::Unchanged(before, c.now), c.unchanged) << c.what;
    }
}

// The converted file gets the original's extended attributes, and never
// the wider access a folder's default ACL gives new files.
TEST(ConvertRuns, TheConvertedFileKeepsTheOriginalsAccessAndNoWider) {
    const ScratchFolder scratch("glyphset-convert-acl");
    const Numbered tree = NumberedTree(scratch, 1);
    const fs::path folder = scratch.Path() / "tree";
    // A default ACL that lets user 65534 read and write every new file.
    struct AclEntry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    const std::array<AclEntry, 5> entries{{{0x01, 7, 0xFFFFFFFFU},
                                           {0x02, 7, Nobody},
                                           {0x04, 5, 0xFFFFFFFFU},
                                           {0x10, 7, 0xFFFFFFFFU},
                                           {0x20, 0, 0xFFFFFFFFU}}};
    std::string value("\x02\x00\x00\x00", 4);
    value.append(reinterpret_cast<const char*>(entries.data()), sizeof entries);
    if (::setxattr(folder.c_str(), "system.posix_acl_default", value.data(), value.size(), 0) != 0) {
        GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
    }
    const fs::path file = folder / "f0.txt";
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    if (::setxattr(file.c_str(), "user.note", "kept", 4, 0) != 0) {
        GTEST_SKIP() << "no user attributes here: " << std::strerror(errno);
    }
    ASSERT_FALSE(Convert(folder, false, false).failed);
    ASSERT_EQ(ReadQuietly(AT_FDCWD, file.string()), tree.converted[0]);
    EXPECT_LT(::getxattr(file.c_str(), "system.posix_acl_access", nullptr, 0), 0) << "the folder's ACL came in";
    std::array<char, 16> note{};
    EXPECT_EQ(::getxattr(file.c_str(), "user.note", note.data(), note.size()), 4);
    EXPECT_EQ(std::string(note.data(), 4), "kept");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777U, 0600U);
}

// Under a low descriptor limit every file still converts: the folders a
// batch holds open are the share of the limit the settings step gives.
TEST(ConvertRuns, FoldersHeldOpenFitTheDescriptorLimit) {
    for (const rlim_t most : {rlim_t{12}, rlim_t{128}}) {
        const ScratchFolder scratch("glyphset-convert-nofile");
        // Folders deep enough that the walk holds several while the batch
        // holds its own.
        for (int i = 0; i < 300; ++i) {
            const std::string folder = "tree/d" + std::to_string(i);
            fs::create_directories(scratch.Path() / folder / "x/y");
            scratch.Write(fs::path(folder) / "a.txt", Join(RussianCp1251, "\n"));
            scratch.Write(fs::path(folder) / "x/y/b.txt", Join(RussianCp1251, "\n"));
        }
        const int exitCode = InChild([&] {
            const rlimit limit{most, most};
            ::setrlimit(RLIMIT_NOFILE, &limit);
            tool::Options options;
            options.action = tool::Options::Action::ToUtf8;
            options.walk.paths = {(scratch.Path() / "tree").string()};
            options.walk.recursive = true;
            options.module = "glyphset-module";  // named: the settings step looks for none
            std::string problem;
            const std::optional<tool::Settings> settings = tool::Resolve(options, "glyphset", {}, problem);
            const Result result =
                settings ? Convert(settings->walk, settings->conversion) : Result{{}, {problem}, true};
            return result.failed ? 1 : 0;
        });
        EXPECT_EQ(exitCode, 0) << most;
        for (int i = 0; i < 300; ++i) {
            for (const char* name : {"a.txt", "x/y/b.txt"}) {
                EXPECT_EQ(ReadQuietly(AT_FDCWD, (scratch.Path() / ("tree/d" + std::to_string(i)) / name).string()),
                          Join(RussianUtf8, "\n"))
                    << most << ": " << i << "/" << name;
            }
        }
    }
}

// A read-only file system is named as such, not as a missing right.
TEST(ConvertRuns, AReadOnlyFileSystemIsNamed) {
    const ScratchFolder scratch("glyphset-convert-rofs");
    fs::create_directories(scratch.Path() / "tree");
    const int exitCode = InChild([&] {
        // A file system of its own, in a mount namespace of its own.
        const std::string tree = (scratch.Path() / "tree").string();
        if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("glyphset", tree.c_str(), "tmpfs", 0, nullptr) != 0) {
            return 77;
        }
        scratch.Write("tree/a.txt", Join(RussianCp1251, "\n"));
        if (::mount(nullptr, tree.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
            return 77;
        }
        const Result result = Convert(tree, false, false);
        const bool said =
            result.skips ==
            std::vector<std::string>{tree + "/a.txt: not converted: cannot be replaced (a read-only file system)"};
        return result.failed && said ? 0 : 1;
    });
    if (exitCode == 77) {
        GTEST_SKIP() << "cannot mount a file system of its own here (needs root)";
    }
    EXPECT_EQ(exitCode, 0);
}

// In a folder that only lets names be added nothing is begun, so no name
// of the tool's is left there.
TEST(ConvertRuns, AnAppendOnlyFolderIsLeftAsItIs) {
    const ScratchFolder scratch("glyphset-convert-append");
    const Numbered tree = NumberedTree(scratch, 1);
    const fs::path folder = scratch.Path() / "tree";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0 ||
        ::ioctl(fd, FS_IOC_SETFLAGS, &(flags |= FS_APPEND_FL)) != 0) {
        ::close(fd);
        GTEST_SKIP() << "cannot make a folder append-only here: " << std::strerror(errno);
    }
    const Result result = Convert(folder, false, false);
    flags &= ~FS_APPEND_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    EXPECT_TRUE(result.failed);
    EXPECT_EQ(result.skips, (std::vector<std::string>{(folder / "f0.txt").string() +
                                                      ": not converted: cannot be replaced (its folder is "
                                                      "append-only or immutable)"}));
    ExpectOriginalOrConverted(folder, tree, "append-only");
}

// Out of memory is an error that fails the run, never a file skipped in
// silence: a run either converts the file or says it could not.
TEST(ConvertRuns, OutOfMemoryFailsTheRun) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's allocator ends the process instead of failing the allocation";
#else
    const ScratchFolder scratch("glyphset-convert-memory");
    fs::create_directories(scratch.Path() / "tree");
    std::string piece;
    while (piece.size() < (std::size_t{1} << 20)) {
        piece += Join(RussianCp1251, "\r\n");
    }
    {
        std::ofstream out(scratch.Path() / "tree/big.txt", std::ios::binary);
        for (int i = 0; i < 256; ++i) {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        }
    }
    const int exitCode = InChild([&] {
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = std::size_t{192} << 20;  // less than the file
        ::setrlimit(RLIMIT_AS, &limit);
        const Result result = Convert(scratch.Path() / "tree", false, false);
        const bool said = result.skips.size() == 1 && result.skips[0].find("not enough memory") != std::string::npos;
        return result.failed ? (said ? 1 : 3) : 0;
    });
    ASSERT_GE(exitCode, 0);
    const std::string now = ReadQuietly(AT_FDCWD, (scratch.Path() / "tree/big.txt").string());
    if (exitCode == 0) {
        EXPECT_EQ(now.substr(0, Join(RussianUtf8, "\r\n").size()), Join(RussianUtf8, "\r\n"));
    } else {
        EXPECT_EQ(exitCode, 1) << "failed without saying it was out of memory";
        EXPECT_EQ(now.substr(0, piece.size()), piece);
    }
#endif
}

// Whatever is swapped under a name, conversion and undo never open a FIFO:
// a writer waiting in its open of one stays waiting.
TEST(ConvertRuns, ANameSwappedForAFifoIsNeverOpened) {
    const ScratchFolder scratch("glyphset-convert-swapped");
    fs::create_directories(scratch.Path() / "tree");
    const fs::path file = scratch.Path() / "tree/x.txt";
    const fs::path fifo = scratch.Path() / "tree/x.fifo";
    scratch.Write("tree/x.txt", Join(RussianCp1251, "\r\n"));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::link(fifo.c_str(), (scratch.Path() / "w.fifo").c_str()), 0);
    const FifoWriter writer(scratch.Path() / "w.fifo");
    ASSERT_TRUE(writer.Started());
    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        for (;;) {
            ::syscall(SYS_renameat2, AT_FDCWD, file.c_str(), AT_FDCWD, fifo.c_str(), 2U /* RENAME_EXCHANGE */);
        }
    }
    // The module's way of reading a head: what the name holds is looked at
    // before it is opened.
    const auto label = [](const std::string& path) -> tool::Answer {
        const int look = ::open(path.c_str(), O_PATH | O_CLOEXEC);
        struct stat st {};
        if (look < 0 || ::fstat(look, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (look >= 0) {
                ::close(look);
            }
            return {""};
        }
        const std::string answer = Label("/proc/self/fd/" + std::to_string(look));
        ::close(look);
        return {answer};
    };
    for (int run = 0; run < 1000; ++run) {
        tool::WalkRequest options;
        options.paths = {(scratch.Path() / "tree").string()};
        options.recursive = true;
        Log log;
        tool::Converter converter({run % 2 == 1, false, true}, label, log);
        static_cast<void>(tool::WalkAll(options, converter));
        converter.Finish();
    }
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    EXPECT_TRUE(writer.StillWaiting()) << "a FIFO was opened: its writer went on";
}

}  // namespace
