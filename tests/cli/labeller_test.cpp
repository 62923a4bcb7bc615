// The labeller: labels in the order gathered on any number of threads,
// --only and --quiet, the field it asks and where it asks from.  First on
// its own (labels from a table or the built module, output to a log), then
// through the built glyphset run as a child process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "convert/convert.hpp"
#include "host/plugin_host.hpp"
#include "label/asking.hpp"
#include "label/field.hpp"
#include "label/labeller.hpp"
#include "output/records.hpp"
#include "support/sample_tree.hpp"
#include "support/scratch_folder.hpp"
#include "tool_runs.hpp"
#include "walk/walk.hpp"

namespace fs = std::filesystem;
namespace tool = glyphset::tool;

namespace {

// Everything the labeller hands on, in the order it does.
class LogSink final : public tool::LabelSink {
public:
    void Write(std::string_view records) override { log += records; }
    void Report(const std::string& path, const std::string& problem) override {
        log += "!" + path + ": " + problem + "\n";
    }
    void Flush() override { log += "<flushed>"; }
    std::string log;
};

// The module's answer for each path: its first word.
std::string LabelOf(const std::string& path) {
    return path.substr(0, path.find(' '));
}

// Paths of mixed labels, with a problem every seventh, and what the
// labeller must print for them with the padded form.
struct Batch {
    std::vector<std::string> paths;
    std::string expected;
};

Batch MixedRun(std::size_t count) {
    // The label the module gives, and its column in the output.
    struct Shown {
        std::string_view label;
        std::string_view column;
    };
    constexpr std::array<Shown, 5> labels{{
        {"LAT", "LAT      "},
        {"UTF8", "UTF8     "},
        {"", "-        "},
        {"KOI", "KOI      "},
        {"n/a", "n/a      "},
    }};
    Batch run;
    for (std::size_t i = 0; i < count; ++i) {
        const Shown& shown = labels[i % labels.size()];
        const std::string path = std::string(shown.label).append(" file").append(std::to_string(i));
        run.paths.push_back(path);
        if (i % 7 == 3) {
            run.expected += "!" + path + ": gone\n";
            continue;
        }
        run.expected.append(shown.column).append(path).append("\n");
    }
    return run;
}

std::string Label(const Batch& run, unsigned jobs, std::size_t batch, const tool::Labeller::StartThread& start = {}) {
    LogSink sink;
    tool::LabelSettings settings;
    settings.jobs = jobs;
    tool::Labeller labeller(LabelOf, settings, sink, batch, start);
    for (std::size_t i = 0; i < run.paths.size(); ++i) {
        if (i % 7 == 3) {
            labeller.Problem(run.paths[i], "gone");
        } else {
            labeller.Add(run.paths[i]);
        }
    }
    labeller.Flush();
    EXPECT_TRUE(labeller.Failed());
    return sink.log;
}

TEST(Labeller, PrintsInTheOrderGatheredWhateverTheThreadsAndBatches) {
    const Batch run = MixedRun(250);
    for (const unsigned jobs : {1U, 2U, 8U}) {
        for (const std::size_t batch : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{4096}}) {
            SCOPED_TRACE("jobs " + std::to_string(jobs) + ", batch " + std::to_string(batch));
            EXPECT_EQ(Label(run, jobs, batch), run.expected);
        }
    }
}

TEST(Labeller, ThreadsTheSystemRefusesLeaveTheirWorkToTheOthers) {
    const Batch run = MixedRun(300);
    int started = 0;
    // The first two threads start, then the system says no, as under a
    // process or memory limit.
    const auto refuseAfterTwo = [&started](std::function<void()> work) {
        if (started == 2) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        ++started;
        return std::thread(std::move(work));
    };
    const auto refuseAll = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    EXPECT_EQ(Label(run, 8, 100, refuseAfterTwo), run.expected);
    EXPECT_EQ(Label(run, 8, 100, refuseAll), run.expected);
}

TEST(Labeller, AFailureInAWorkerReachesTheCaller) {
    LogSink sink;
    tool::LabelSettings settings;
    settings.jobs = 4;
    tool::Labeller labeller(
        [](const std::string& path) -> std::string {
            if (path == "f13") {
                throw std::runtime_error("cannot ask");
            }
            return "LAT";
        },
        settings, sink);
    for (int i = 0; i < 40; ++i) {
        labeller.Add(std::string("f").append(std::to_string(i)));
    }
    EXPECT_THROW(labeller.Flush(), std::runtime_error);
    EXPECT_EQ(sink.log, "") << "nothing of a failed batch is printed";
}

// What the walk hands over: a file by its path, and a pause before the walk
// waits for names prints what came so far and pushes it out; an answer
// that cannot be trusted is a problem, not a label.
TEST(Labeller, TakesTheWalkAndPrintsAtEachPause) {
    LogSink sink;
    tool::Labeller labeller(
        [](const std::string& path) -> tool::Answer {
            return path == "out" ? tool::Answer{{}, "cannot be read: Too many open files"} : tool::Answer{"LAT"};
        },
        {}, sink);
    const std::string first = "first";
    labeller.File(tool::Found{first, -1, first.c_str()});
    labeller.Pause();
    EXPECT_EQ(sink.log, "LAT      first\n<flushed>");
    const std::string out = "out";
    labeller.File(tool::Found{out, -1, out.c_str()});
    labeller.Problem("gone", "No such file or directory");
    labeller.Flush();
    EXPECT_EQ(sink.log,
              "LAT      first\n<flushed>!out: cannot be read: Too many open files\n!gone: No such file or "
              "directory\n");
    EXPECT_TRUE(labeller.Failed());
}

TEST(Labeller, OnlyAndQuietChooseWhatIsPrintedAndCounted) {
    LogSink sink;
    tool::LabelSettings settings;
    const tool::LabelSet only = {"KOI", ""};
    settings.style.form = tool::Form::Null;
    tool::Labeller labeller([&](const std::string& path) { return tool::ApplyOnly(LabelOf(path), only); }, settings,
                            sink, 2);
    for (const char* path : {"KOI a", "LAT b", " c", "KOI d", "ODD e"}) {
        labeller.Add(path);
    }
    labeller.Flush();
    EXPECT_EQ(sink.log, std::string("KOI\tKOI a\0-\t c\0KOI\tKOI d\0", 25));
    EXPECT_EQ(labeller.Counts(), (tool::LabelCounts{{"KOI", 2}, {"", 1}}));
    EXPECT_FALSE(labeller.Failed());

    LogSink quietSink;
    settings.quiet = true;
    tool::Labeller quiet(LabelOf, settings, quietSink);
    quiet.Add("ODD x");
    quiet.Flush();
    EXPECT_EQ(quietSink.log, "");
    EXPECT_EQ(quiet.Counts(), (tool::LabelCounts{{"ODD", 1}}));
}

// Opens of files in `folder` (not of the folder itself) while it is watched.
class OpenWatch {
public:
    explicit OpenWatch(const fs::path& folder) : inotify_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        watch_ = inotify_ >= 0 ? ::inotify_add_watch(inotify_, folder.c_str(), IN_OPEN | IN_ACCESS) : -1;
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    ~OpenWatch() { ::close(inotify_); }
    [[nodiscard]] bool Watching() const noexcept { return watch_ >= 0; }
    std::size_t FileOpens() {
        std::size_t opens = 0;
        alignas(inotify_event) std::array<char, 4096> events{};
        ssize_t got = 0;
        while ((got = ::read(inotify_, events.data(), events.size())) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events.data() + at);
                opens += (event->mask & IN_ISDIR) == 0 ? 1U : 0U;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return opens;
    }

private:
    int inotify_;
    int watch_ = -1;
};

// Every --to-utf8 line and message, for the swap test below.
class ReportLog final : public tool::ConvertReport {
public:
    void Line(const std::string& text) override { log += text + "\n"; }
    void Skipped(const std::string& path, const std::string& why) override { log += path + ": " + why + "\n"; }
    void Progress(std::size_t /*done*/) override {}
    std::string log;
};

// A subfolder exchanged, again and again during the run, with a link to a
// folder outside the tree whose files have the same names but another
// label: the labels are asked through the folder the walk opened, so no
// outside file is ever opened and no name of the tree shows an outside
// label, on every thread count, and none is judged for conversion.
TEST(Labeller, SubfolderSwappedForALinkOutsideNeverLeadsThere) {
    const glyphset::testing::ScratchFolder scratch("glyphset-label-swap");
    const fs::path top = scratch.Path() / "top";
    const fs::path outside = scratch.Path() / "outside";
    fs::create_directories(top / "sub");
    fs::create_directories(outside);
    constexpr int Files = 200;
    for (int i = 0; i < Files; ++i) {
        const std::string name = std::to_string(1000 + i).append(".txt");
        scratch.Write(fs::path("top") / "sub" / name, "plain seven-bit text inside the tree\n");
        scratch.Write(fs::path("outside") / name, "\xd0\xb2\xd0\xbd\xd0\xb5 UTF-8 text outside the tree\n");
    }
    fs::create_directory_symlink(outside, top / "link");
    glyphset::host::PluginModule module;
    ASSERT_TRUE(module.Load(GLYPHSET_TEST_MODULE)) << module.Error();
    std::string offered;
    const auto field = tool::FindField(module, offered);
    ASSERT_TRUE(field.has_value()) << offered;
    OpenWatch watch(outside);
    ASSERT_TRUE(watch.Watching());

    std::atomic<bool> stop{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        while (!stop) {
            if (::renameat2(AT_FDCWD, (top / "sub").c_str(), AT_FDCWD, (top / "link").c_str(), RENAME_EXCHANGE) == 0) {
                ++swaps;
            }
        }
    });
    std::size_t outsideLabels = 0;
    std::string firstOutside;
    for (int round = 0; round < 40; ++round) {
        for (const unsigned jobs : {1U, 4U}) {
            LogSink sink;
            tool::LabelSettings settings;
            settings.jobs = jobs;
            tool::Labeller labeller([&](const std::string& name) { return tool::AskLabel(module, *field, name); },
                                    settings, sink);
            tool::WalkRequest options;
            options.paths = {top.string()};
            options.recursive = true;
            tool::WalkAll(options, labeller);
            labeller.Flush();
            if (jobs == 1) {
                // The conversion asks on the walk's own thread.
                ReportLog report;
                tool::Converter converter(
                    {false, true, true}, [&](const std::string& name) { return tool::AskLabel(module, *field, name); },
                    report);
                tool::WalkAll(options, converter);
                converter.Finish();
                sink.log += report.log;
            }
            std::size_t line = 0;
            for (std::size_t end = 0; (end = sink.log.find('\n', line)) != std::string::npos; line = end + 1) {
                const std::string record = sink.log.substr(line, end - line);
                const bool outsideLabel =
                    record.rfind("UTF8", 0) == 0 || record.find("already holds UTF-8") != std::string::npos;
                if (outsideLabel && outsideLabels++ == 0) {
                    firstOutside = record;
                }
            }
        }
    }
    stop = true;
    swapper.join();
    EXPECT_GT(swaps.load(), 0) << "names cannot be exchanged here (no RENAME_EXCHANGE)";
    EXPECT_EQ(outsideLabels, 0U) << "tree names with an outside label, the first: " << firstOutside;
    EXPECT_EQ(watch.FileOpens(), 0U) << "files outside the tree were opened";
}

// Each worker moves into the folder of the files it asks about, and names
// given as they are resolve from where the program began: a file of the
// tree is never asked about from the starting folder, even where it holds a
// file of the same name, whatever the descriptors' numbers, the batches and
// the threads (in many small batches, workers join and some get no work).
TEST(Labeller, FilesAreAskedAboutFromTheirOwnFolder) {
    const glyphset::testing::ScratchFolder scratch("glyphset-label-where");
    const fs::path top = scratch.Path() / "top";
    const fs::path start = scratch.Path() / "start";
    fs::create_directories(start);
    constexpr int Folders = 60;
    for (int i = 0; i < Folders; ++i) {
        fs::create_directories(top / std::to_string(100 + i));
        for (const char* name : {"a.txt", "b.txt"}) {
            scratch.Write(fs::path("top") / std::to_string(100 + i) / name, "plain seven-bit text in the tree\n");
        }
    }
    for (const char* name : {"a.txt", "b.txt"}) {
        scratch.Write(fs::path("start") / name, "\xd0\xb2\xd0\xbd\xd0\xb5 UTF-8 text where the run began\n");
    }
    glyphset::host::PluginModule module;
    ASSERT_TRUE(module.Load(GLYPHSET_TEST_MODULE)) << module.Error();
    std::string offered;
    const auto field = tool::FindField(module, offered);
    ASSERT_TRUE(field.has_value()) << offered;
    const fs::path before = fs::current_path();
    fs::current_path(start);
    std::string shown;
    for (const unsigned jobs : {1U, 3U, 8U}) {
        for (const std::size_t batch : {std::size_t{1}, std::size_t{5}, std::size_t{4096}}) {
            LogSink sink;
            tool::LabelSettings settings;
            settings.jobs = jobs;
            tool::Labeller labeller([&](const std::string& name) { return tool::AskLabel(module, *field, name); },
                                    settings, sink, batch);
            tool::WalkRequest options;
            options.paths = {top.string(), "a.txt"};
            options.recursive = true;
            tool::WalkAll(options, labeller);
            labeller.Flush();
            shown = sink.log;
            const std::size_t tree = static_cast<std::size_t>(Folders) * 2;
            EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), tree + 1) << shown;
            EXPECT_EQ(shown.find("UTF8     " + top.string()), std::string::npos)
                << "jobs " << jobs << ", batch " << batch;
            EXPECT_NE(shown.find("UTF8     a.txt\n"), std::string::npos) << "jobs " << jobs << ", batch " << batch;
        }
    }
    fs::current_path(before);
}

// A worker's own folder and the folders it is handed are numbered in two
// tables: a held folder that bears the number of the worker's home is still
// entered before its files are named.
TEST(Labeller, AHeldFolderNumberedLikeTheWorkersHomeIsStillEntered) {
    const glyphset::testing::ScratchFolder scratch("glyphset-label-numbers");
    fs::create_directories(scratch.Path() / "held");
    const std::string inside = scratch.Write("held/a.txt", "in the held folder\n");
    const int folder = ::open((scratch.Path() / "held").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    std::mutex lock;
    std::condition_variable changed;
    tool::AskingPlace place;
    bool placed = false;
    int held = -1;
    std::string named;
    std::thread worker([&] {
        place = tool::TakeOwnPlace();
        std::unique_lock<std::mutex> hold(lock);
        placed = true;
        changed.notify_all();
        changed.wait(hold, [&] { return held >= 0; });
        named = tool::NameWithin(place, held, "a.txt", inside);
        struct stat there {};
        struct stat wanted {};
        if (::stat(named.c_str(), &there) != 0 || ::stat(inside.c_str(), &wanted) != 0 ||
            there.st_ino != wanted.st_ino) {
            named = "leads elsewhere: " + named;
        }
        tool::LeavePlace(place);
    });
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return placed; });
        // The lowest number at or above the worker's home: its very number
        // where the worker's table is its own.
        held = ::fcntl(folder, F_DUPFD_CLOEXEC, std::max(place.home, 0));
        changed.notify_all();
    }
    worker.join();
    ::close(held);
    ::close(folder);
    EXPECT_EQ(named.rfind("leads elsewhere", 0), std::string::npos) << named;
}

// --- the labeller in whole runs ---

using namespace glyphset::testing;
using CliTree = SampleTree;  // one suite on the one fixture tree, whichever file its tests are in

TEST_F(CliTree, TwoJobsPrintWhatOneJobPrints) {
    // More files than the tool labels in one batch (4096), of mixed labels,
    // so that two threads interleave their work and batches meet.
    constexpr int Files = 4200;
    const fs::path many = fs::path("tree") / "many";
    fs::create_directory(root_ / many);
    // The label each content gets, and the content.
    const std::array<Labelled, 5> contents{{{"-        ", ""},
                                            {"LAT      ", "plain text here\n"},
                                            {"UTF8BOM  ", "\xEF\xBB\xBFmark"},
                                            {"BIN      ", std::string("NUL\0inside", 10)},
                                            {"KOI      ", "\xC1\xC9\xCF\xD4 \xC1\xC9\xCF\xD4"}}};
    std::vector<Labelled> expected;
    for (int i = 0; i < Files; ++i) {
        const Labelled& content = contents[static_cast<std::size_t>(i) % contents.size()];
        const std::string name = std::string("f").append(std::to_string(i));
        scratch_.Write(many / name, content.name);
        expected.push_back({content.column, std::string("many/").append(name)});
    }
    std::sort(expected.begin(), expected.end(), [](const Labelled& a, const Labelled& b) { return a.name < b.name; });
    const Result one = RunTool({"-j", "1", "-r", tree_.string()});
    const Result two = RunTool({"-j", "2", "-r", tree_.string()});
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(two.exitCode, 0) << two.err;
    EXPECT_EQ(two.out, one.out);
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 9 + Files);
    const std::size_t manyStart = one.out.find("-        " + (tree_ / "many" / "f0").string() + "\n");
    ASSERT_NE(manyStart, std::string::npos) << one.out.substr(0, 1000);
    EXPECT_EQ(one.out.substr(manyStart, Listing(expected, tree_.string()).size()), Listing(expected, tree_.string()));

    const Result counted = RunTool({"-j2", "-rq", "--summary", "--only", "KOI,UTF8BOM", (tree_ / "many").string()});
    EXPECT_EQ(counted.exitCode, 0) << counted.err;
    EXPECT_NE(counted.out.find("KOI      " + std::to_string(Files / 5) + "\n"), std::string::npos) << counted.out;
    EXPECT_NE(counted.out.find("total    " + std::to_string(Files * 2 / 5) + "\n"), std::string::npos) << counted.out;
}

// Threads the system will not give (a memory or process limit) leave their
// work to the threads that exist: every label, exit 0, never an abort.
TEST(CliLimits, ThreadsTheSystemRefusesNeverAbort) {
    if (!GLYPHSET_TEST_PLAIN_PROCESS) {
        GTEST_SKIP() << "a sanitizer runtime or an emulator needs threads and address space of its own";
    }
    const glyphset::testing::ScratchFolder scratch("glyphset-cli-limits");
    for (int i = 0; i < 300; ++i) {
        scratch.Write(std::string("f").append(std::to_string(i)),
                      i % 2 == 0 ? "plain text\n" : "\xD0\xA2\xD0\xB0\xD0\xBC\n");
    }
    const std::string folder = scratch.Path().string();
    const Result alone = RunTool({"-j1", folder});
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    struct Case {
        std::string what;
        std::string command;
    };
    // The limits apply inside the watchdog, which itself needs a process.
    const std::string limited = std::string(Watchdog) + " bash -c ";
    std::vector<Case> cases{
        {"no new process for the user",
         AsUnprivileged(limited + Quote("ulimit -u 1 && exec " + Unwatched({"-j8", folder})))},
    };
    cases.push_back(
        {"60 MB of address space", limited + Quote("ulimit -v 60000 && exec " + Unwatched({"-j8", folder}))});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.command.empty()) {
            GTEST_SKIP() << "running as root, and nobody cannot reach " << Tool << ": a process limit cannot be set";
        }
        const Result result = RunShell(c.command);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(result.out == alone.out) << "every file labelled as with one thread";
        EXPECT_EQ(result.err, "");
    }
}

// Modules that are not Glyphset: the tool asks the field it enumerates by
// name, and counts whatever labels that field gives; an answer that is no
// text is no label, but an error.
TEST(CliModule, AsksTheFieldNamedGlyphsetAndCountsEveryLabel) {
    const glyphset::testing::ScratchFolder scratch("glyphset-cli-module");
    const std::string odd = scratch.Write("a.odd", "x");
    const std::string plain = scratch.Write("b.txt", "x");
    const std::string number = scratch.Write("c.num", "x");
    const Result result = RunTool({"--module", GLYPHSET_OTHER_PLUGIN, "--summary", odd, plain, number});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "glyphset: " + number + ": the module gave no label (its answer is of field type 1, not text)\n");
    EXPECT_EQ(result.out, "ODD      " + odd + "\n" + "LAT      " + plain + "\n" +
                              "\n"
                              "summary:\n"
                              "  RTF      0\n"
                              "  UTF8BOM  0\n"
                              "  BIN      0\n"
                              "  LAT      1\n"
                              "  UTF8     0\n"
                              "  WIN      0\n"
                              "  KOI      0\n"
                              "  DOS      0\n"
                              "  n/a      0\n"
                              "  -        0\n"
                              "  ODD      1\n"
                              "  total    2\n");

    const Result fieldless = RunTool({"--module", GLYPHSET_FIELDLESS_PLUGIN, plain});
    EXPECT_EQ(fieldless.exitCode, 1);
    EXPECT_EQ(fieldless.out, "");
    EXPECT_NE(fieldless.err.find("has no text field named \"Glyphset\" (it offers \"Words\")"), std::string::npos)
        << fieldless.err;
}

// --only narrows what --to-utf8 looks at as it narrows what is printed: a
// file it leaves out is no candidate, and is not counted.
TEST(CliConvert, OnlyNarrowsTheCandidates) {
    const std::string koi = (Samples / "russian-koi8r.txt").string();
    const Result result =
        RunTool({"--to-utf8", "--dry-run", "--only", "KOI", (Samples / "russian-cp1251.txt").string(), koi});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "KOI      KOI8-R        " + koi + "\nwould convert 1 file\n");
}

}  // namespace
