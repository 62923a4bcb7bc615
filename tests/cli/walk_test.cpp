// The walk on its own: real folders and names files, what it hands over
// written to a log, in the order it hands it over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_folder.hpp"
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
        if (onFile) {
            onFile(found.path);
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

    std::function<void(const std::string&)> onFile;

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
    fs::create_directories(top / "b");
    fs::create_directories(scratch.Path() / "outside");
    scratch.Write("top/a.txt", "a\n");
    scratch.Write("top/b/inner.txt", "inner\n");
    scratch.Write("outside/secret.txt", "secret\n");
    LogSink sink;
    sink.onFile = [&](const std::string& path) {
        if (path == (top / "a.txt").string()) {
            fs::rename(top / "b", top / "was-b");
            fs::create_directory_symlink(scratch.Path() / "outside", top / "b");
        }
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
    fs::create_directories(top / "a/b");
    fs::create_directories(scratch.Path() / "outside");
    scratch.Write("top/a/b/f.txt", "f\n");
    scratch.Write("top/a/c.txt", "c\n");
    scratch.Write("outside/c.txt", "not in the tree\n");
    LogSink sink;
    sink.onFile = [&](const std::string& path) {
        if (path == (top / "a/b/f.txt").string()) {
            fs::rename(top / "a/b", scratch.Path() / "outside/b");
        }
    };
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
    fs::create_directories(top / "sub");
    scratch.Write("top/sub/file.txt", "text\n");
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

}  // namespace
