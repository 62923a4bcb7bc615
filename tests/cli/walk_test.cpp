// The walk: what it lists and descends, the names files it reads, what it
// cannot reach and the limits it works within, and that it leaves every
// entry alone.  First on its own (real folders and names files, what it
// hands over written to a log, in the order it hands it over), then through
// the built glyphset run as a child process, mostly on the fixture tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/bytes_posix.hpp"
#include "support/sample_tree.hpp"
#include "support/scratch_folder.hpp"
#include "tool_runs.hpp"
#include "walk/walk.hpp"

namespace fs = std::filesystem;
namespace tool = glyphset::tool;

namespace {

// "F path" for a file, "P path: reason" for a problem, "pause" when the
// walk is about to wait for names.  Each file is checked to be the very
// entry its folder descriptor and name lead to.
class LogSink : public tool::WalkSink {
public:
    void File(const tool::Found& found) override {
        struct stat byPath {};
        struct stat byFolder {};
        EXPECT_EQ(::lstat(found.path.c_str(), &byPath), 0) << found.path;
        EXPECT_EQ(::fstatat(found.folder, found.name, &byFolder, AT_SYMLINK_NOFOLLOW), 0) << found.path;
        EXPECT_EQ(byPath.st_ino, byFolder.st_ino) << found.path;
        Log("F " + found.path);
        if (found.path == changeAt) {
            change();
        }
    }
    void Problem(std::string path, std::string reason) override { Log("P " + path + ": " + reason); }
    void Pause() override { Log("pause"); }

    std::vector<std::string> Lines() {
        const std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }
    // Waits until `line` was logged, for at most ten seconds.
    bool WaitFor(const std::string& line) {
        std::unique_lock<std::mutex> hold(lock_);
        return logged_.wait_for(hold, std::chrono::seconds(10),
                                [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
    }

    // What the test does to the tree once `changeAt` was handed over.
    std::string changeAt;
    std::function<void()> change;

private:
    void Log(std::string line) {
        const std::lock_guard<std::mutex> hold(lock_);
        lines_.push_back(std::move(line));
        logged_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable logged_;
    std::vector<std::string> lines_;
};

tool::WalkRequest Walking(std::vector<std::string> paths, bool recursive) {
    tool::WalkRequest options;
    options.paths = std::move(paths);
    options.recursive = recursive;
    return options;
}

using Lines = std::vector<std::string>;

// A subfolder replaced by a link to a folder outside the tree after its
// parent was listed, before it is entered: the link is handed over as the
// entry it now is, and nothing behind it is.
TEST(Walk, LinkSwappedInForASubfolderIsNeverEntered) {
    const glyphset::testing::ScratchFolder scratch("glyphset-walk-swap");
    const fs::path top = scratch.Path() / "top";
    scratch.WriteTree({{"top/a.txt", "a\n"}, {"top/b/inner.txt", "inner\n"}, {"outside/secret.txt", "secret\n"}});
    LogSink sink;
    sink.changeAt = (top / "a.txt").string();
    sink.change = [&] {
        fs::rename(top / "b", top / "was-b");
        fs::create_directory_symlink(scratch.Path() / "outside", top / "b");
    };
    EXPECT_TRUE(tool::WalkAll(Walking({top.string()}, true), sink));
    EXPECT_EQ(sink.Lines(), (Lines{"F " + (top / "a.txt").string(), "F " + (top / "b").string()}));
}

// Deeper than the folders the walk holds open at once: it climbs back
// through "..", and every file is still met, depth first in name order.
TEST(Walk, DeepTreesInNameOrderDepthFirst) {
    const glyphset::testing::ScratchFolder scratch("glyphset-walk-deep");
    constexpr int Levels = 600;
    fs::path folder;
    Lines expected;
    for (int level = 0; level < Levels; ++level) {
        folder /= "d";
        fs::create_directory(scratch.Path() / folder);
        expected.push_back("F " + scratch.Write(folder / "e.txt", "e\n"));
    }
    scratch.Write("z.txt", "z\n");
    expected.push_back("F " + (scratch.Path() / "z.txt").string());
    // Each folder's subfolder "d" sorts before its file "e.txt".
    std::reverse(expected.begin(), expected.end() - 1);
    LogSink sink;
    EXPECT_TRUE(tool::WalkAll(Walking({scratch.Path().string()}, true), sink));
    EXPECT_EQ(sink.Lines(), expected);
}

// A folder moved out of the tree while the walk is below it, with its
// parent's descriptor given back: climbing through ".." would lead to the
// folder it was moved to, so the rest of its parent is not walked.  The
// moved folder is named; the folder above, with nothing left, is not.
TEST(Walk, AFolderMovedMidWalkIsNotClimbedOutOf) {
    const glyphset::testing::ScratchFolder scratch("glyphset-walk-moved");
    const fs::path top = scratch.Path() / "top";
    scratch.WriteTree({{"top/a/b/f.txt", "f\n"}, {"top/a/c.txt", "c\n"}, {"outside/c.txt", "not in the tree\n"}});
    LogSink sink;
    sink.changeAt = (top / "a/b/f.txt").string();
    sink.change = [&] { fs::rename(top / "a/b", scratch.Path() / "outside/b"); };
    tool::WalkRequest request = Walking({top.string()}, true);
    request.folderBudget = 1;
    EXPECT_FALSE(tool::WalkAll(request, sink));
    EXPECT_EQ(sink.Lines(),
              (Lines{"F " + (top / "a/b/f.txt").string(),
                     "P " + (top / "a/b").string() + ": moved out of its folder during the walk; the rest of " +
                         (top / "a").string() + " is not walked"}));
}

// Listing must not move a folder's access time: it is set far back (where
// relatime would move it) and must stay there.
TEST(Walk, LeavesTheFoldersAccessTimesAlone) {
    const glyphset::testing::ScratchFolder scratch("glyphset-walk-atime");
    const fs::path top = scratch.Path() / "top";
    scratch.WriteTree({{"top/sub/file.txt", "text\n"}});
    const timespec longAgo[2] = {{978307200, 0}, {0, UTIME_OMIT}};  // 2001-01-01
    for (const fs::path& folder : {top, top / "sub"}) {
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), longAgo, 0), 0);
    }
    LogSink sink;
    EXPECT_TRUE(tool::WalkAll(Walking({top.string()}, true), sink));
    EXPECT_EQ(sink.Lines(), Lines{"F " + (top / "sub" / "file.txt").string()});
    for (const fs::path& folder : {top, top / "sub"}) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_atim.tv_sec, longAgo[0].tv_sec) << folder;
    }
}

// Names files: each name taken like an argument, except that a folder is
// an entry unless -r; a name that cannot be one is an error by its line.
TEST(Walk, NamesFilesByLine) {
    const glyphset::testing::ScratchFolder scratch("glyphset-walk-names");
    fs::create_directory(scratch.Path() / "dir");
    const std::string a = scratch.Write("a.txt", "a\n");
    const std::string b = scratch.Write("b.txt", "b\n");
    const std::string inner = scratch.Write("dir/inner.txt", "inner\n");
    const std::string dir = (scratch.Path() / "dir").string();
    const std::string missing = (scratch.Path() / "missing").string();
    struct Case {
        std::string what;
        std::string names;
        char separator;
        bool recursive;
        Lines expected;
    };
    const std::string list = (scratch.Path() / "list").string();
    const std::vector<Case> cases{
        {"a NUL inside a line", a + "\n" + b + std::string(1, '\0') + "/etc/shadow\n" + b + "\n", '\n', false,
         Lines{"F " + a,
               "P " + list + ":2: NUL byte in the name (names ended by NUL bytes are read with --files0-from)",
               "F " + b}},
        {"a name longer than the system opens", std::string(5000, 'n') + "\n" + a, '\n', false,
         Lines{"P " + list + ":1: name longer than 4095 bytes, the longest the system opens", "F " + a}},
        {"NUL-ended names, the longest one that fits", a + '\0' + std::string(4095, 'n') + '\0', '\0', false,
         Lines{"F " + a, "P " + std::string(4095, 'n') + ": File name too long"}},
        {"CRLF line ends", a + "\r\n", '\n', false,
         Lines{"P " + a +
               "\r: No such file or directory (the name ends in a carriage return: the list has CRLF line "
               "ends)"}},
        {"a missing name, no CR", missing + "\n", '\n', false, Lines{"P " + missing + ": No such file or directory"}},
        {"a folder is an entry", dir + "\n", '\n', false, Lines{"F " + dir}},
        {"a folder is walked with -r", dir + "\n", '\n', true, Lines{"F " + inner}},
        {"empty lines are skipped, the last line may be unended", "\n\n" + a, '\n', false, Lines{"F " + a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        scratch.Write("list", c.names);
        tool::WalkRequest options = Walking({}, c.recursive);
        options.namesFiles.push_back({list, c.separator});
        LogSink sink;
        const bool walked = tool::WalkAll(options, sink);
        EXPECT_EQ(sink.Lines(), c.expected);
        EXPECT_EQ(walked, std::none_of(c.expected.begin(), c.expected.end(),
                                       [](const std::string& line) { return line[0] == 'P'; }));
    }
}

// From a pipe, a name is handed over before the walk waits for the next.
TEST(Walk, NamesFromAPipeFlow) {
    const glyphset::testing::ScratchFolder scratch("glyphset-walk-pipe");
    const std::string a = scratch.Write("a.txt", "a\n");
    const std::string b = scratch.Write("b.txt", "b\n");
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    tool::WalkRequest options;
    options.namesFiles.push_back({"/dev/fd/" + std::to_string(ends[0]), '\n'});
    LogSink sink;
    std::thread walk([&] { tool::WalkAll(options, sink); });
    const std::string first = a + "\n";
    ASSERT_EQ(::write(ends[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
    EXPECT_TRUE(sink.WaitFor("pause")) << "the first name waits for more input";
    const std::string second = b + "\n";
    ASSERT_EQ(::write(ends[1], second.data(), second.size()), static_cast<ssize_t>(second.size()));
    ::close(ends[1]);
    walk.join();
    ::close(ends[0]);
    const Lines lines = sink.Lines();
    ASSERT_GE(lines.size(), 3U);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3), (Lines{"F " + a, "pause", "F " + b}));
}

// --- the walk in whole runs ---

using namespace glyphset::testing;
using CliTree = SampleTree;  // one suite on the one fixture tree, whichever file its tests are in

// Names files: one name a line or NUL-ended, from a file or standard input,
// each taken like an argument.
TEST(CliNamesFiles, LabelTheNamesTheyHold) {
    const glyphset::testing::ScratchFolder scratch("glyphset-cli-names");
    const std::string english = (Samples / "english.txt").string();
    const std::string tiny = (Samples / "tiny.txt").string();
    const std::string missing = (scratch.Path() / "no-such-file").string();
    const std::string lines = scratch.Write("lines", english + "\n" + tiny + "\n");
    const std::string nulls = scratch.Write("nulls", english + '\0' + tiny + '\0');
    const std::string withMissing = scratch.Write("with-missing", english + "\n" + missing + "\n" + tiny);
    const std::string empty = scratch.Write("empty", "");
    const std::string both = "LAT      " + english + "\n" + "n/a      " + tiny + "\n";
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        std::string out;
        std::string errHas;
    };
    const std::vector<Case> cases{
        {"lines", {"--files-from", lines}, "", 0, both, ""},
        {"NUL-ended names", {"--files0-from", nulls}, "", 0, both, ""},
        {"lines on standard input, last line unended", {"--files-from", "-"}, english + "\n" + tiny, 0, both, ""},
        {"NUL-ended names on standard input", {"--files0-from=-"}, english + '\0' + tiny + '\0', 0, both, ""},
        {"arguments come first", {"--files-from", lines, tiny}, "", 0, "n/a      " + tiny + "\n" + both, ""},
        {"empty names file labels nothing", {"--files-from", empty}, "", 0, "", ""},
        {"a missing name is reported, the others labelled",
         {"--files-from", withMissing},
         "",
         1,
         both,
         missing + ": No such file or directory"},
        {"names file that does not exist", {"--files-from", missing, tiny}, "", 1, "n/a      " + tiny + "\n", missing},
        {"a folder named in the file is an entry, as in a listing",
         {"--files0-from", "-"},
         Samples.string() + '\0',
         0,
         "-        " + Samples.string() + "\n",
         ""},
        {"a folder named in the file is walked with -r",
         {"-r", "--only", "DOS", "--files0-from", "-"},
         Samples.string() + '\0',
         0,
         "DOS      " + (Samples / "russian-cp866.txt").string() + "\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result result = RunToolWithInput(c.args, c.input);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_NE(result.err.find(c.errHas), std::string::npos) << result.err;
    }
}

TEST_F(CliTree, FolderListsItsEntriesInNameOrderWithoutEnteringSubfolders) {
    const Result result = RunTool({tree_.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, Listing({{"LAT      ", "B.txt"},
                                   {"WIN      ", "a-b.txt"},
                                   {"UTF8     ", "a.txt"},
                                   {"-        ", "ab.txt"},
                                   {"-        ", "fifo"},
                                   {"-        ", "sub"}},
                                  tree_.string()));
}

TEST_F(CliTree, RecursiveDescendsButNeverFollowsLinks) {
    const Result result = RunTool({"-r", tree_.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, Listing({{"LAT      ", "B.txt"},
                                   {"WIN      ", "a-b.txt"},
                                   {"UTF8     ", "a.txt"},
                                   {"-        ", "ab.txt"},
                                   {"-        ", "fifo"},
                                   {"-        ", "sub/dangling"},
                                   {"DOS      ", "sub/deeper/deep.txt"},
                                   {"KOI      ", "sub/inner.txt"},
                                   {"-        ", "sub/up"}},
                                  tree_.string()));
}

// What the tool could have touched, as `before` shows it: every entry's
// kind, size, time of last change and bytes.  Links and FIFOs are looked
// at, never opened.
void ExpectUntouched(const fs::path& top, const std::map<std::string, glyphset::testing::Entry>& before) {
    const std::map<std::string, glyphset::testing::Entry> after = glyphset::testing::Snapshot(top);
    std::vector<std::string> names;
    std::vector<std::string> namesAfter;
    for (const auto& [name, entry] : before) {
        names.push_back(name);
    }
    for (const auto& [name, entry] : after) {
        namesAfter.push_back(name);
    }
    EXPECT_EQ(namesAfter, names) << top;
    for (const auto& [name, was] : before) {
        const auto found = after.find(name);
        if (found == after.end()) {
            continue;
        }
        const glyphset::testing::Entry& is = found->second;
        const std::string path = (top / name).string();
        EXPECT_EQ(is.st.st_mode, was.st.st_mode) << path;
        EXPECT_EQ(is.st.st_size, was.st.st_size) << path;
        EXPECT_EQ(glyphset::testing::Nanoseconds(is.st.st_mtim), glyphset::testing::Nanoseconds(was.st.st_mtim))
            << path;
        EXPECT_EQ(is.bytes, was.bytes) << path;
    }
}

TEST_F(CliTree, NeverCreatesChangesOrDeletesAFile) {
    const fs::path cwd = root_ / "cwd";
    fs::create_directory(cwd);
    const auto treeBefore = glyphset::testing::Snapshot(tree_);
    const auto samplesBefore = glyphset::testing::Snapshot(Samples);
    RunTool({"-r", "--summary", tree_.string(), Samples.string()}, cwd);
    RunTool({}, cwd);
    RunTool({"--summary", (tree_ / "missing").string(), (tree_ / "fifo").string()}, cwd);
    ExpectUntouched(tree_, treeBefore);
    ExpectUntouched(Samples, samplesBefore);
    EXPECT_TRUE(fs::is_empty(cwd));
}

TEST(CliReach, LinkLoopArgumentIsLabelledLikeAnyUnreadableFile) {
    const glyphset::testing::ScratchFolder scratch("glyphset-cli-loop");
    const fs::path loop = scratch.Path() / "loop";
    fs::create_symlink("loop", loop);
    const Result result = RunTool({loop.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "-        " + loop.string() + "\n");
}

// A tree deeper than the longest name the system opens: what lies below is
// reported, never labelled '-' in silence.
TEST(CliReach, TooDeepForAWholeNameIsReported) {
    const glyphset::testing::ScratchFolder scratch("glyphset-cli-deep");
    const std::string level(250, 'd');
    constexpr int Levels = 20;
    std::vector<int> folders{::open(scratch.Path().c_str(), O_RDONLY | O_DIRECTORY)};
    for (int i = 0; i < Levels; ++i) {
        ASSERT_EQ(::mkdirat(folders.back(), level.c_str(), 0700), 0);
        folders.push_back(::openat(folders.back(), level.c_str(), O_RDONLY | O_DIRECTORY));
        ASSERT_GE(folders.back(), 0);
        ASSERT_TRUE(WriteAt(folders.back(), "file.txt", "text\n"));
    }
    const Result result = RunTool({"-r", scratch.Path().string()});
    EXPECT_EQ(result.exitCode, 1);
    std::string path = scratch.Path().string();
    // Each folder's subfolder sorts before its file, so the deepest comes first.
    std::string labelled;
    int reached = 0;
    while ((path + "/" + level + "/file.txt").size() < PATH_MAX) {
        path += "/" + level;
        labelled = "LAT      " + path + "/file.txt" + "\n" + labelled;
        ++reached;
    }
    EXPECT_GT(reached, 10);
    EXPECT_LT(reached, Levels);
    EXPECT_TRUE(result.out == labelled) << "the " << reached << " files within reach, and only those, are labelled";
    EXPECT_NE(result.err.find(": File name too long"), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << "one folder cannot be entered";

    // The scratch folder's own clean-up would meet the same limit.
    for (int i = Levels; i > 0; --i) {
        ::unlinkat(folders[static_cast<std::size_t>(i)], "file.txt", 0);
        ::close(folders[static_cast<std::size_t>(i)]);
        ::unlinkat(folders[static_cast<std::size_t>(i) - 1], level.c_str(), AT_REMOVEDIR);
    }
    ::close(folders.front());
}

// One rule: what the tool cannot look at (a folder it may not list or
// search, a name it cannot reach) is reported, exit 1; a file it can look
// at but the module cannot read is labelled -, exit 0.
TEST(CliReach, WhatCannotBeLookedAtIsReportedWhatCannotBeReadIsDash) {
    const glyphset::testing::ScratchFolder scratch("glyphset-cli-reach");
    const fs::path top = scratch.Path() / "top";
    fs::create_directories(top / "closed");
    fs::create_directories(top / "unlistable");
    const std::string ok = scratch.Write("top/ok.txt", "plain text\n");
    const std::string unreadable = scratch.Write("top/unreadable.txt", "plain text\n");
    scratch.Write("top/closed/inside.txt", "plain text\n");
    scratch.Write("top/unlistable/hidden.txt", "plain text\n");
    const std::string closed = (top / "closed").string();
    const std::string unlistable = (top / "unlistable").string();
    // The same bits for owner and others: the rule holds for whoever runs it.
    fs::permissions(unreadable, fs::perms::none);
    fs::permissions(closed, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(unlistable, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    struct Case {
        std::string what;
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::vector<std::string> errHas;
    };
    const std::vector<Case> cases{
        {"a folder it may read but not search",
         {closed},
         1,
         "",
         {closed + ": cannot search folder: Permission denied"}},
        {"a name in that folder", {closed + "/inside.txt"}, 1, "", {"inside.txt: Permission denied"}},
        {"a folder it may not list", {unlistable}, 1, "", {unlistable + ": cannot list folder: Permission denied"}},
        {"a file it may not read", {unreadable}, 0, "-        " + unreadable + "\n", {}},
        {"the tree, recursively",
         {"-r", top.string()},
         1,
         "LAT      " + ok + "\n" + "-        " + unreadable + "\n",
         {closed + ": cannot search folder", unlistable + ": cannot list folder"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string command = AsUnprivileged(Command(c.args));
        if (command.empty()) {
            GTEST_SKIP() << "running as root, and nobody cannot reach " << Tool << ": permissions cannot be tested";
        }
        const Result result = RunShell(command);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, c.out);
        for (const std::string& wanted : c.errHas) {
            EXPECT_NE(result.err.find(wanted), std::string::npos) << wanted << "\n" << result.err;
        }
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), static_cast<std::ptrdiff_t>(c.errHas.size()))
            << result.err;
    }
    const auto all = fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all;
    for (const std::string& path : {closed, unlistable, unreadable}) {
        fs::permissions(path, all);
    }
}

// Five descriptors: the standard streams, and two for the walk, a listing
// and the module to share; folders give theirs back as the walk goes
// deeper and take them again on the way back.  Every file is labelled.
TEST(CliLimits, AFewDescriptorsAreEnoughForADeepWalk) {
    if (!GLYPHSET_TEST_PLAIN_PROCESS) {
        GTEST_SKIP() << "a sanitizer runtime or an emulator needs descriptors of its own";
    }
    const glyphset::testing::ScratchFolder scratch("glyphset-cli-few");
    fs::create_directories(scratch.Path() / "a" / "b" / "c");
    std::string expected;
    for (const char* name : {"a/b/2.txt", "a/b/c/3.txt", "a/b/z.txt", "a/z.txt", "z.txt"}) {
        expected += "LAT      " + scratch.Write(name, "text\n") + "\n";
    }
    const Result result = RunShell(std::string(Watchdog) + " bash -c " +
                                   Quote(std::string(ClosingInherited) + "ulimit -n 5 && exec " +
                                         Unwatched({"-r", "-j4", scratch.Path().string()})));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
}

// A tree far deeper than the longest name, on a small call stack: the walk
// keeps its own stack, labels what lies within reach and reports, once,
// the folder beyond it.
TEST(CliReach, DeepTreeOnASmallStack) {
    if (!GLYPHSET_TEST_PLAIN_PROCESS) {
        GTEST_SKIP() << "a sanitizer runtime or an emulator needs a stack of its own";
    }
    const glyphset::testing::ScratchFolder scratch("glyphset-cli-deeper");
    constexpr int Levels = 3000;
    constexpr int WithFile = 1000;
    std::string path = scratch.Path().string();
    std::string beyond;
    std::string labelled;
    int folder = ::open(scratch.Path().c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 1; level <= Levels; ++level) {
        ASSERT_EQ(::mkdirat(folder, "d", 0700), 0);
        const int next = ::openat(folder, "d", O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = next;
        ASSERT_GE(folder, 0);
        path += "/d";
        if (level == WithFile) {
            ASSERT_TRUE(WriteAt(folder, "f", "text\n"));
            labelled = "LAT      " + path + "/f" + "\n";
        }
        if (beyond.empty() && path.size() >= PATH_MAX) {
            beyond = path;
        }
    }
    ::close(folder);
    const Result result = RunShell(std::string(Watchdog) + " bash -c " +
                                   Quote("ulimit -s 256 && exec " + Unwatched({"-r", scratch.Path().string()})));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, labelled);
    EXPECT_EQ(result.err, "glyphset: " + beyond + ": cannot enter folder: File name too long\n");
    // Deeper than the scratch folder's own clean-up reaches.
    RunShell("rm -rf " + Quote(scratch.Path().string()));
}

// What cannot be labelled is an error with its reason, exit 1, and nothing
// is printed in its place: running out of descriptors, a standard error
// that cannot take the -0 summary, names that lead nowhere, and names
// files that cannot hold a name where a line is.
TEST(CliLimits, RunningOutAndUnusableNamesAreErrorsNotLabels) {
    const glyphset::testing::ScratchFolder scratch("glyphset-cli-errors");
    const std::string english = (Samples / "english.txt").string();
    fs::create_symlink("loop", scratch.Path() / "loop");
    const std::string throughLoop = (scratch.Path() / "loop" / "x").string();
    const std::string tooLong = (scratch.Path() / std::string(300, 'n')).string();
    struct Case {
        std::string what;
        std::string command;  // run by bash
        int exitCode;
        std::string out;
        std::string err;
        bool limits = false;  // sets a process limit
    };
    const std::vector<Case> cases{
        {"out of descriptors: a names pipe holds the last one",
         "echo " + Quote(english) + " | (" + std::string(ClosingInherited) + "ulimit -n 4 && exec " +
             Unwatched({"--files-from", "/dev/stdin"}) + ")",
         1, "", "glyphset: " + english + ": cannot be read: Too many open files\n", true},
        {"-0 --summary with standard error full", Unwatched({"-0", "--summary", english}) + " 2>/dev/full", 1,
         "LAT\t" + english + '\0', ""},
        {"a link loop on the way", Unwatched({throughLoop}), 1, "",
         "glyphset: " + throughLoop + ": Too many levels of symbolic links\n"},
        {"a file on the way", Unwatched({english + "/x"}), 1, "", "glyphset: " + english + "/x: Not a directory\n"},
        {"a name longer than a folder holds", Unwatched({tooLong}), 1, "",
         "glyphset: " + tooLong + ": File name too long\n"},
        {"a NUL inside a line of names",
         "printf '%s\\0/etc/shadow\\n' " + Quote(english) + " | " + Unwatched({"--files-from", "-", "-0"}), 1, "",
         "glyphset: standard input:1: NUL byte in the name (names ended by NUL bytes are read with --files0-from)\n"},
        {"an endless line, in little memory",
         "head -c 50000000 /dev/zero | tr '\\0' n | (ulimit -v 60000 && exec " + Unwatched({"--files-from", "-"}) + ")",
         1, "", "glyphset: standard input:1: name longer than 4095 bytes, the longest the system opens\n", true},
        {"a list with CRLF line ends", "printf '%s\\r\\n' " + Quote(english) + " | " + Unwatched({"--files-from", "-"}),
         1, "",
         "glyphset: " + english +
             "\r: No such file or directory (the name ends in a carriage return: the list has CRLF line ends)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.limits && !GLYPHSET_TEST_PLAIN_PROCESS) {
            continue;  // a sanitizer runtime or an emulator needs descriptors and memory of its own
        }
        const Result result = RunShell(std::string(Watchdog) + " bash -c " + Quote(c.command));
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

}  // namespace
