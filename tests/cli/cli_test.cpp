// Runs the built glyphset as a child process, as a user would, and checks
// what it prints, how it exits and that it leaves every file alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/scratch_folder.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path Tool = GLYPHSET_TOOL;
const fs::path Samples = GLYPHSET_SAMPLES;
const fs::path HalfPlugin = GLYPHSET_HALF_PLUGIN;

// A hang must fail the test, not stall the whole suite.
constexpr std::string_view Watchdog = "timeout 60";

struct Labelled {
    std::string label;
    std::string name;
};

// Every bundled sample with its label, in the name order the tool lists
// them, as the table in samples/README.md gives them: one place says what
// each sample is, for every test that labels them.
std::vector<Labelled> ReadSampleLabels() {
    std::ifstream readme(Samples / "README.md");
    std::vector<Labelled> samples;
    std::string line;
    while (std::getline(readme, line)) {
        // | `name` | LABEL | why |, the empty label written as `-`
        if (!line.starts_with("| `")) {
            continue;
        }
        const std::size_t nameEnd = line.find('`', 3);
        const std::size_t labelEnd = line.find('|', nameEnd + 3);
        if (nameEnd == std::string::npos || labelEnd == std::string::npos) {
            continue;
        }
        std::string label = line.substr(nameEnd + 3, labelEnd - nameEnd - 3);
        std::erase(label, ' ');
        std::erase(label, '`');
        samples.push_back({label, line.substr(3, nameEnd - 3)});
    }
    std::sort(samples.begin(), samples.end(), [](const Labelled& a, const Labelled& b) { return a.name < b.name; });
    return samples;
}

const std::vector<Labelled> SampleLabels = ReadSampleLabels();

struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string Quote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the tool in `cwd` with the given arguments; stderr goes to a file
// outside every tree the tests look at.
Result RunTool(const std::vector<std::string>& args, const fs::path& cwd = fs::current_path()) {
    const fs::path errFile = fs::temp_directory_path() / ("glyphset-cli-stderr-" + std::to_string(::getpid()));
    std::string command = "cd " + Quote(cwd.string()) + " && " + std::string(Watchdog) + " " + Quote(Tool.string());
    for (const std::string& arg : args) {
        command.append(" ").append(Quote(arg));
    }
    command.append(" 2>").append(Quote(errFile.string()));

    Result result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return result;
    }
    std::array<char, 4096> chunk{};
    for (std::size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) {
        result.out.append(chunk.data(), got);
    }
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = ReadAll(errFile);
    fs::remove(errFile);
    return result;
}

std::string Line(std::string_view label, const std::string& path) {
    std::string line(label);
    line.resize(std::max<std::size_t>(line.size(), 7), ' ');
    return line + "  " + path + "\n";
}

std::string Lines(const std::vector<Labelled>& expected, const std::string& folder) {
    std::string text;
    for (const Labelled& entry : expected) {
        text += Line(entry.label, folder + "/" + entry.name);
    }
    return text;
}

std::string SampleLines(const std::string& folder) {
    return Lines(SampleLabels, folder);
}

TEST(CliSamples, LabelsEverySampleInNameOrder) {
    const Result result = RunTool({Samples.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, SampleLines(Samples.string()));
    EXPECT_EQ(result.err, "");
}

TEST(CliSamples, NoArgumentLabelsTheBundledSamples) {
    const Result result = RunTool({});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::istringstream lines(result.out);
    std::string line;
    for (const Labelled& sample : SampleLabels) {
        ASSERT_TRUE(std::getline(lines, line)) << "missing " << sample.name;
        EXPECT_EQ(line.substr(0, line.find(' ')), sample.label) << line;
        EXPECT_TRUE(line.ends_with("/samples/" + sample.name)) << line;
    }
    EXPECT_FALSE(std::getline(lines, line)) << "unexpected " << line;
}

TEST(CliSamples, SummaryCountsEveryLabelInChainOrder) {
    ASSERT_FALSE(SampleLabels.empty()) << "no sample table in samples/README.md";
    std::map<std::string_view, int> counts;
    for (const Labelled& sample : SampleLabels) {
        ++counts[sample.label];
    }
    std::string summary = "\nsummary:\n";
    for (const std::string_view label : {"RTF", "UTF8BOM", "BIN", "LAT", "UTF8", "WIN", "KOI", "DOS", "n/a", "-"}) {
        summary += "  " + Line(label, std::to_string(counts[label]));
    }
    summary += "  " + Line("total", std::to_string(SampleLabels.size()));

    const Result result = RunTool({"--summary", Samples.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, SampleLines(Samples.string()) + summary);
}

TEST(CliExit, CodesAndMessages) {
    const std::string english = (Samples / "english.txt").string();
    const std::string tiny = (Samples / "tiny.txt").string();
    const std::string missing = (fs::temp_directory_path() / "glyphset-no-such-file").string();
    struct Case {
        std::string what;
        std::vector<std::string> args;
        int exitCode;
        std::string outHas;
        std::string errHas;
    };
    const std::vector<Case> cases{
        {"missing path, others still labelled", {english, missing, tiny}, 1, Line("n/a", tiny), missing},
        {"missing path, the first one", {missing, english}, 1, Line("LAT", english), missing},
        {"module that is a plain file", {"--module", english, tiny}, 1, "", english},
        {"module that does not exist", {"--module", missing, tiny}, 1, "", missing},
        {"library without the entry points",
         {"--module", HalfPlugin.string(), tiny},
         1,
         "",
         "ContentGetSupportedField"},
        {"unknown option", {"--bogus", tiny}, 2, "", "--bogus"},
        {"unknown short option", {"-x", tiny}, 2, "", "-x"},
        {"jobs not a number", {"-j", "many", tiny}, 2, "", "many"},
        {"jobs zero", {"-j0", tiny}, 2, "", "0"},
        {"module without a value", {"--module"}, 2, "", "--module"},
        {"help", {"--help"}, 0, "Usage: glyphset", ""},
        {"version", {"--version"}, 0, "glyphset ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result result = RunTool(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.out.find(c.outHas), std::string::npos) << result.out;
        if (c.exitCode == 0) {
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_NE(result.err.find(c.errHas), std::string::npos) << result.err;
        }
        if (c.exitCode != 0 && c.outHas.empty()) {
            EXPECT_EQ(result.out, "") << "nothing is labelled after a usage or module error";
        }
    }
}

// A folder with names that sort differently byte-wise and by locale, a
// FIFO nobody writes to, a subfolder with a link back up (a loop when
// followed) and a dangling link.
class CliTree : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tree_ / "sub" / "deeper");
        scratch_.Write("tree/B.txt", "Upper case sorts before lower case.\n");
        // "Там было тепло и тихо." in Windows-1251, UTF-8, KOI8-R and code page 866.
        scratch_.Write("tree/a-b.txt", "\xD2\xE0\xEC \xE1\xFB\xEB\xEE \xF2\xE5\xEF\xEB\xEE \xE8 \xF2\xE8\xF5\xEE.\n");
        scratch_.Write("tree/a.txt", "\xD0\xA2\xD0\xB0\xD0\xBC \xD1\x82\xD0\xB8\xD1\x85\xD0\xBE.\n");
        scratch_.Write("tree/ab.txt", "");
        ASSERT_EQ(::mkfifo((tree_ / "fifo").c_str(), 0600), 0);
        scratch_.Write("tree/sub/inner.txt",
                       "\xF4\xC1\xCD \xC2\xD9\xCC\xCF \xD4\xC5\xD0\xCC\xCF \xC9 \xD4\xC9\xC8\xCF.\n");
        scratch_.Write("tree/sub/deeper/deep.txt",
                       "\x92\xA0\xAC \xA1\xEB\xAB\xAE \xE2\xA5\xAF\xAB\xAE \xA8 \xE2\xA8\xE5\xAE.\n");
        fs::create_directory_symlink("..", tree_ / "sub" / "up");
        fs::create_symlink("nowhere", tree_ / "sub" / "dangling");
    }
    const glyphset::testing::ScratchFolder scratch_{"glyphset-cli"};
    const fs::path root_ = scratch_.Path();
    const fs::path tree_ = root_ / "tree";
};

TEST_F(CliTree, FolderListsItsEntriesInNameOrderWithoutEnteringSubfolders) {
    const Result result = RunTool({tree_.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(
        result.out,
        Lines({{"LAT", "B.txt"}, {"WIN", "a-b.txt"}, {"UTF8", "a.txt"}, {"-", "ab.txt"}, {"-", "fifo"}, {"-", "sub"}},
              tree_.string()));
}

TEST_F(CliTree, RecursiveDescendsButNeverFollowsLinks) {
    const Result result = RunTool({"-r", tree_.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, Lines({{"LAT", "B.txt"},
                                 {"WIN", "a-b.txt"},
                                 {"UTF8", "a.txt"},
                                 {"-", "ab.txt"},
                                 {"-", "fifo"},
                                 {"-", "sub/dangling"},
                                 {"DOS", "sub/deeper/deep.txt"},
                                 {"KOI", "sub/inner.txt"},
                                 {"-", "sub/up"}},
                                tree_.string()));
}

TEST_F(CliTree, TwoJobsPrintWhatOneJobPrints) {
    // Enough files of mixed labels that two threads interleave their work.
    const fs::path many = fs::path("tree") / "many";
    fs::create_directory(root_ / many);
    const std::array<std::string_view, 5> contents{"", "plain text here\n", "\xEF\xBB\xBFmark",
                                                   std::string_view("NUL\0inside", 10),
                                                   "\xC1\xC9\xCF\xD4 \xC1\xC9\xCF\xD4"};
    for (int i = 0; i < 300; ++i) {
        scratch_.Write(many / std::string("f").append(std::to_string(i)),
                       contents[static_cast<std::size_t>(i) % contents.size()]);
    }
    const Result one = RunTool({"-j", "1", "-r", tree_.string()});
    const Result two = RunTool({"-j", "2", "-r", tree_.string()});
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(two.exitCode, 0) << two.err;
    EXPECT_EQ(two.out, one.out);
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 9 + 300);
}

// What the tool could have touched: every entry's kind, size, time of last
// change and bytes.  Links and FIFOs are recorded, never opened.
std::map<std::string, std::string> Snapshot(const fs::path& top) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        std::string state = std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
                            std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
        if (S_ISREG(info.st_mode)) {
            state.append(" ").append(ReadAll(entry.path()));
        }
        entries[entry.path().string()] = state;
    }
    return entries;
}

TEST_F(CliTree, NeverCreatesChangesOrDeletesAFile) {
    const fs::path cwd = root_ / "cwd";
    fs::create_directory(cwd);
    const auto treeBefore = Snapshot(tree_);
    const auto samplesBefore = Snapshot(Samples);
    RunTool({"-r", "--summary", tree_.string(), Samples.string()}, cwd);
    RunTool({}, cwd);
    RunTool({"--summary", (tree_ / "missing").string(), (tree_ / "fifo").string()}, cwd);
    EXPECT_EQ(Snapshot(tree_), treeBefore);
    EXPECT_EQ(Snapshot(Samples), samplesBefore);
    EXPECT_TRUE(fs::is_empty(cwd));
}

}  // namespace
