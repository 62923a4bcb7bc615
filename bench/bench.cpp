// glyphset_bench: measures the plug-in against the file access it cannot
// avoid and against what users would otherwise run, and prints one table.
// Every row comes from this run, on the same generated files, with the
// repetitions of all rows interleaved in random order so that a busy moment
// of the machine spreads over all of them instead of spoiling one.
//
// Usage: glyphset_bench [--rounds N] [--module FILE] [--benchmark_... flags]
//   --rounds N     rounds of the whole-process timings (default 3)
//   --module FILE  time another build of the module (the CLI rows keep the
//                  module beside the built tool)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <magic.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <uchardet.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "classify/classify.hpp"
#include "convert/judge.hpp"
#include "corpus.hpp"
#include "host/plugin_host.hpp"
#include "module_calls.hpp"
#include "support/allocation_counter.hpp"
#include "support/label_cases.hpp"
#include "support/scratch_folder.hpp"

// posix_spawnp takes the child's environment explicitly; this one is handed on so that the peers
// are found and run as they would be from the shell.
extern char** environ;

namespace gs = glyphset;
namespace host = glyphset::host;
namespace bench = glyphset::bench;

namespace {

constexpr std::size_t TreeFiles = 20000;
constexpr std::size_t FilesPerFolder = 200;
constexpr std::size_t RequestFiles = 3000;  // the first files of the tree
constexpr std::size_t ArgumentsPerProcess = 4000;
constexpr std::int32_t ValueBufferSize = 256;
constexpr int FileRepetitions = 31;
constexpr int SampleRepetitions = 15;
constexpr double FileMinSeconds = 0.05;
constexpr double SampleMinSeconds = 0.02;
constexpr double ValueGoal = 1.05;
// Where the kernel opens only regular files when asked, a request is that
// open, fstat, read and close: held against what any reader pays.
constexpr double RegularOnlyValueGoal = 1.30;
// `glyphset -r` over a tree shaped like /usr/share: many small folders.
constexpr std::size_t LargeTreeGroups = 50;
constexpr std::size_t LargeTreeFilesPerGroup = 1600;
constexpr std::size_t LargeTreeFilesPerFolder = 16;
constexpr double DefaultJobsGoal8 = 4.0;  // × -j 1, on 8 cores or more
constexpr double DefaultJobsGoal2 = 1.7;  // × -j 1, on 2 cores
// The classification is written plainly; it only has to stay a small part
// of what a value request costs, which is the file access.
constexpr double ClassifyGoalShare = 0.10;
// Upper limit for the `-j 1` run only, because the floor program works in one thread and would be
// no fair reference for several jobs.
constexpr double CliFloorGoal = 1.20;
// Converting small Cyrillic files in place: glyphset --to-utf8 against
// iconv run once per file, as a shell loop does.
constexpr std::size_t ConversionFiles = 2000;
// Lower limit, unlike the ratios above: the time of the iconv loop divided by the time of the
// tool.
constexpr double ConversionGoal = 20.0;
constexpr double DeferredGoalNs = 10.0;
// Far more than the 3000 names, which are reused in turn; a single read in the whole run still
// makes the average differ from zero.
constexpr std::uint64_t DeferredCountedRequests = 1000000;

// ---------------------------------------------------------------- timings

// Keeps the median CPU time of each benchmark's repetitions and prints
// nothing.  CPU time (the kernel's share included) leaves out the moments
// when other programs held the processor, which wall time on a shared
// machine would count against whichever row was running.
class MedianCollector : public benchmark::BenchmarkReporter {
public:
    // False would tell Google Benchmark not to run the suite.
    bool ReportContext(const Context& /*context*/) override { return true; }
    // With repetitions the library reports several aggregates (mean, median, deviation) for one
    // benchmark, and only the median is kept. The key is function_name, which is the registered
    // name without the suffixes for repetitions and minimum time, so the table code can look it up
    // by the name used in RegisterAll. The adjusted time is per iteration, in nanoseconds as long
    // as no other unit is set.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians_[run.run_name.function_name] = run.GetAdjustedCPUTime();
            }
        }
    }
    // Returns -1 for a benchmark that did not run, for example one left out by a
    // --benchmark_filter flag. Time() prints that as "failed", and the code computing ratios and
    // goals has to test for it, since -1 would otherwise pass any "less than" goal.
    [[nodiscard]] double Ns(const std::string& name) const {
        const auto found = medians_.find(name);
        return found == medians_.end() ? -1.0 : found->second;
    }

private:
    std::map<std::string, double> medians_;
};

// The result points into the strings of `paths`, so that vector must outlive it and stay
// unchanged. main keeps requestPaths for the whole run for this reason.
std::vector<const char*> Names(const std::vector<std::string>& paths) {
    std::vector<const char*> names;
    names.reserve(paths.size());
    for (const std::string& path : paths) {
        names.push_back(path.c_str());
    }
    return names;
}

// One call a repetition, on the names in turn.
template <typename Call>
void OverNames(benchmark::State& state, const std::vector<const char*>& names, Call call) {
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(call(names[next]));
        next = next + 1 == names.size() ? 0 : next + 1;
    }
}

// The least any reader of a file's head pays: open, one read, close.
void Floor(benchmark::State& state, const std::vector<const char*>& names) {
    std::array<char, gs::SampleSize> head{};
    OverNames(state, names, [&](const char* name) {
        const int fd = ::open(name, O_RDONLY);
        const ssize_t got = ::read(fd, head.data(), head.size());
        ::close(fd);
        return got;
    });
}

// Looking by name before the open and again on what was opened, as a
// careful reader without O_PATH does: a name swapped between the two still
// reaches a FIFO or device.  Shows what the race-free form costs beside it.
void FloorLookingByName(benchmark::State& state, const std::vector<const char*>& names) {
    std::array<char, gs::SampleSize> head{};
    OverNames(state, names,
              [&](const char* name) { return bench::ReadHeadLookingByName(name, head.data(), head.size()); });
}

// Every call a reader makes that never opens anything but a regular file:
// the module's system calls, without the module, where the kernel has no
// regular-only open.
void FloorLookingFirst(benchmark::State& state, const std::vector<const char*>& names) {
    std::array<char, gs::SampleSize> head{};
    OverNames(state, names,
              [&](const char* name) { return bench::ReadHeadLookingFirst(name, head.data(), head.size()); });
}

// The same where it has one: that open, fstat, read, close.
void FloorRegularOnly(benchmark::State& state, const std::vector<const char*>& names) {
    std::array<char, gs::SampleSize> head{};
    OverNames(state, names,
              [&](const char* name) { return bench::ReadHeadRegularOnly(name, head.data(), head.size()); });
}

// What a request's first try costs a kernel without the flag.
void RefusedTry(benchmark::State& state, const std::vector<const char*>& names) {
    OverNames(state, names, [](const char* name) { return bench::RefusedTry(name); });
}

// The price of entering the kernel at all on this machine.
void BareSystemCall(benchmark::State& state) {
    for (auto _ : state) {
        // getppid takes no arguments and does next to no work in the kernel, so what is timed is
        // the way in and out.
        benchmark::DoNotOptimize(::getppid());
    }
}

void ValueRequest(benchmark::State& state, const host::PluginModule& module, const std::vector<const char*>& names,
                  std::int32_t flags) {
    std::array<char, ValueBufferSize> value{};
    OverNames(state, names, [&](const char* name) {
        const std::int32_t code = module.GetValue(name, 0, 0, value.data(), ValueBufferSize, flags);
        benchmark::DoNotOptimize(value.data());
        return code;
    });
}

void Classify(benchmark::State& state, const std::vector<std::uint8_t>& sample) {
    for (auto _ : state) {
        // Works on bytes already in memory, so this time holds no file access and can be set
        // against the whole value request in AddSampleRows.
        const std::string_view label = gs::ClassifySample(sample);
        benchmark::DoNotOptimize(label.data());
    }
}

void Uchardet(benchmark::State& state, uchardet_t detector, const std::vector<std::uint8_t>& sample) {
    const char* bytes = reinterpret_cast<const char*>(sample.data());
    for (auto _ : state) {
        // The order matters: the end call makes the detector decide, the charset has to be read
        // before the reset clears it, and the reset must come last because one detector serves
        // every uchardet row. Without it, bytes of one iteration or sample would count towards the
        // next answer.
        uchardet_handle_data(detector, bytes, sample.size());
        uchardet_data_end(detector);
        const char* charset = uchardet_get_charset(detector);
        benchmark::DoNotOptimize(charset);
        uchardet_reset(detector);
    }
}

void Libmagic(benchmark::State& state, magic_t cookie, const std::vector<std::uint8_t>& sample) {
    for (auto _ : state) {
        // The returned text belongs to the cookie and lasts until its next call, so it is not
        // freed here.
        const char* encoding = magic_buffer(cookie, sample.data(), sample.size());
        benchmark::DoNotOptimize(encoding);
    }
}

// ------------------------------------------------------ counts of effects

// Read calls the process has made so far, as the kernel counts them.
std::optional<std::uint64_t> ReadCalls() {
    // Each line of this file is a name with its colon and a number, such as "syscr: 120", which is
    // why the key is compared with the colon included. Where the file cannot be opened the loop
    // never runs and the result is empty.
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "syscr:") {
            return value;
        }
    }
    return std::nullopt;
}

// Read calls per request, less the reads that looking the count up costs.
std::optional<double> ReadsPerRequest(const host::PluginModule& module, const std::vector<const char*>& names,
                                      std::int32_t flags, std::uint64_t requests) {
    // Looking the count up reads a file and so raises the count itself. Two lookups in a row show
    // by how much. Say they give 100 and 102: a lookup costs 2. If the next one gives 104 and 3000
    // requests with one read each follow, the last gives 3106, and 3106 - 104 - 2 leaves 3000, or
    // 1.00 per request.
    const auto probe0 = ReadCalls();
    const auto probe1 = ReadCalls();
    if (!probe0 || !probe1) {
        return std::nullopt;
    }
    const std::uint64_t lookupCost = *probe1 - *probe0;
    std::array<char, ValueBufferSize> value{};
    const auto before = ReadCalls();
    for (std::uint64_t i = 0; i < requests; ++i) {
        // The modulo lets a caller ask for more requests than there are names, as the deferred
        // count does.
        static_cast<void>(module.GetValue(names[i % names.size()], 0, 0, value.data(), ValueBufferSize, flags));
    }
    const auto after = ReadCalls();
    if (!before || !after) {
        return std::nullopt;
    }
    return static_cast<double>(*after - *before - lookupCost) / static_cast<double>(requests);
}

std::uint64_t AllocationsDuring(const host::PluginModule& module, const std::vector<const char*>& names) {
    std::array<char, ValueBufferSize> value{};
    // The buffer lives on the stack and the loop creates no strings, so this function adds no
    // allocation of its own between the two readings.
    const std::uint64_t before = gs::testing::AllocationCount();
    for (const char* name : names) {
        static_cast<void>(module.GetValue(name, 0, 0, value.data(), ValueBufferSize, 0));
    }
    return gs::testing::AllocationCount() - before;
}

// ------------------------------------------------------- whole processes

// Runs one program to its end with its output into the new file `output`,
// or discarded when none is named; the wall time in seconds, or nullopt when
// it cannot be started or fails.  `peakKb`, when given, gets the child's
// largest resident size.
std::optional<double> RunProcess(const std::vector<std::string>& arguments, const std::string& output = {},
                                 long* peakKb = nullptr) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int started = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        return std::nullopt;
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (peakKb != nullptr) {
        *peakKb = usage.ru_maxrss;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return took.count();
}

// A tool run over every file, as xargs would: as few processes as the
// argument limit allows, one after another.
std::optional<double> RunOverFiles(const std::vector<std::string>& command, const std::vector<std::string>& paths) {
    double total = 0;
    for (std::size_t first = 0; first < paths.size(); first += ArgumentsPerProcess) {
        std::vector<std::string> arguments = command;
        // The last batch may be smaller: with 9000 paths the batches would be 0 to 3999, 4000 to
        // 7999 and 8000 to 8999. One failed batch voids the whole run, because a sum over fewer
        // files would look like a faster tool.
        const std::size_t last = std::min(paths.size(), first + ArgumentsPerProcess);
        arguments.insert(arguments.end(), paths.begin() + static_cast<std::ptrdiff_t>(first),
                         paths.begin() + static_cast<std::ptrdiff_t>(last));
        const auto took = RunProcess(arguments);
        if (!took) {
            return std::nullopt;
        }
        total += *took;
    }
    return total;
}

// An empty field means that at least one round of that command failed. TimeProcesses fills the
// fields by position, so their order must match its list of commands.
struct ProcessTimings {
    std::optional<double> tool;
    std::optional<double> toolOneJob;
    std::optional<double> file;
    std::optional<double> uchardet;
    std::optional<double> cliFloor;
};

// Takes a copy because it sorts. With an even number of values it returns the upper of the two
// middle ones: the third of four, the second of three.
std::optional<double> Median(std::vector<double> values) {
    if (values.empty()) {
        return std::nullopt;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

using TimedRun = std::function<std::optional<double>()>;

// The runs take turns, round after round, so that a busy moment of the
// machine spreads over all of them; each gets the median of its times, or
// none if one of them failed.  `ready`, where given, goes before every run
// (false fails that run).
std::vector<std::optional<double>> TakeTurns(const std::vector<TimedRun>& runs, int rounds,
                                             const std::function<bool()>& ready = {}) {
    std::vector<std::vector<double>> times(runs.size());
    std::vector<bool> failed(runs.size(), false);
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const std::optional<double> took = ready && !ready() ? std::nullopt : runs[i]();
            failed[i] = failed[i] || !took;
            if (took) {
                times[i].push_back(*took);
            }
        }
    }
    std::vector<std::optional<double>> medians;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        medians.push_back(failed[i] ? std::nullopt : Median(times[i]));
    }
    return medians;
}

// The five commands take turns, round after round; each gets its median.
ProcessTimings TimeProcesses(const std::string& tree, const std::vector<std::string>& paths, int rounds) {
    const std::string tool = GLYPHSET_BENCH_TOOL;
    const std::vector<std::string> glyphset{tool, "-r", tree};
    const std::vector<std::string> glyphsetOneJob{tool, "-j", "1", "-r", tree};
    const std::vector<std::string> file{"file", "--mime-encoding"};
    const std::vector<std::string> uchardet{"uchardet"};
    const std::vector<std::string> cliFloor{GLYPHSET_BENCH_CLI_FLOOR, tree};
    // The files are in the page cache already; a short first run brings
    // each program and its data files in too.
    const std::vector<std::string> few(paths.begin(), paths.begin() + 100);
    static_cast<void>(RunProcess(glyphset));
    static_cast<void>(RunOverFiles(file, few));
    static_cast<void>(RunOverFiles(uchardet, few));
    static_cast<void>(RunProcess(cliFloor));
    const std::vector<std::optional<double>> took =
        TakeTurns({[&] { return RunProcess(glyphset); }, [&] { return RunProcess(glyphsetOneJob); },
                   [&] { return RunOverFiles(file, paths); }, [&] { return RunOverFiles(uchardet, paths); },
                   [&] { return RunProcess(cliFloor); }},
                  rounds);
    return {took[0], took[1], took[2], took[3], took[4]};
}

// ConversionFiles small Windows-1251 texts (about 100 bytes to 1 KB) in
// folders of 100, in the page cache.
std::vector<std::string> WriteCyrillicTree(const glyphset::testing::ScratchFolder& folder, const std::string& root) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < ConversionFiles; ++i) {
        const std::string sub = root + "/" + std::to_string(i / 100);
        std::filesystem::create_directories(folder.Path() / sub);
        // Lengths cycle through one to eight copies of the line, so file 0 gets one, file 7 eight
        // and file 8 one again. With folders of 100, the last file, 1999, lands in folder 19.
        const std::string text = glyphset::testing::Times(1 + i % 8, std::string(gs::testing::RussianCp1251) + "\r\n");
        paths.push_back(folder.Write(sub + "/" + std::to_string(i) + ".txt", text));
    }
    bench::WarmUp(paths);
    return paths;
}

// Both fields are empty when either way of converting failed, since TimeConversion then gives up
// the comparison as a whole.
struct ConversionTimings {
    std::optional<double> tool;
    std::optional<double> script;
};

// Each round converts a fresh tree both ways: `glyphset --to-utf8 -r` once,
// and iconv once per file into a new file that then takes the name (the
// script's other work, its listing and its backups, is left out in its
// favour).  A run that leaves a file unconverted counts as failed.
ConversionTimings TimeConversion(const glyphset::testing::ScratchFolder& folder, int rounds) {
    std::vector<double> tool;
    std::vector<double> script;
    bool failed = false;
    for (int round = 0; round < rounds && !failed; ++round) {
        // Conversion changes the files in place, so a tree can be used once; the round number in
        // the name keeps the trees apart.
        const std::string ours = "convert-tool-" + std::to_string(round);
        WriteCyrillicTree(folder, ours);
        const auto took = RunProcess({GLYPHSET_BENCH_TOOL, "--to-utf8", "-q", "-r", (folder.Path() / ours).string()});
        // The exit status alone would not show that each file was converted. The tool leaves a
        // backup with this mark in its name, so the number of backups must equal the number of
        // files written. The counting happens outside the timed run.
        std::size_t kept = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path() / ours)) {
            kept += entry.path().filename().string().find(".before-utf8.") != std::string::npos ? 1U : 0U;
        }
        failed = !took || kept != ConversionFiles;
        // The 0 only fills the place of a failed run; it never reaches a median, because a failure
        // makes the function return nothing.
        tool.push_back(took.value_or(0));

        const std::vector<std::string> paths = WriteCyrillicTree(folder, "convert-script-" + std::to_string(round));
        double total = 0;
        for (const std::string& path : paths) {
            // This name is new in the fresh tree, as RunProcess requires of an output file.
            const std::string converted = path + ".utf8";
            // A separate clock, because the rename belongs to the script's work too. The time
            // RunProcess returns is used only to tell success from failure, and writing the tree
            // stays outside.
            const auto start = std::chrono::steady_clock::now();
            const auto ran = RunProcess({"iconv", "-f", "WINDOWS-1251", "-t", "UTF-8", "--", path}, converted);
            // iconv cannot write over the file it is reading, so its output goes to a second file,
            // and the rename then replaces the original in one step.
            if (!ran || std::rename(converted.c_str(), path.c_str()) != 0) {
                failed = true;
                break;
            }
            total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        script.push_back(total);
    }
    if (failed) {
        return {};
    }
    return {Median(tool), Median(script)};
}

// Russian text in Windows-1251 of at least `bytes`, from the benchmark's
// files (every tenth of them is such a text).
std::string RussianText(std::size_t bytes) {
    std::string text;
    for (std::size_t i = 3; text.size() < bytes; i += 10) {
        text += bench::FileContent(i);
    }
    return text;
}

// One Windows-1251 file of 2 GB converted and put back: the conversion
// reads it twice and the undo converts the original again to compare, each
// in pieces, so neither needs memory that grows with the file.
constexpr std::uint64_t LargeConvertedBytes = std::uint64_t{2} << 30;
constexpr long LargeConvertedGoalKb = 64L << 10;
struct LargeConversion {
    std::optional<double> convert;
    std::optional<double> undo;
    long convertKb = -1;
    long undoKb = -1;
};
LargeConversion TimeLargeConversion(const glyphset::testing::ScratchFolder& folder) {
    const std::filesystem::path where = folder.Path() / "large-file";
    std::filesystem::create_directories(where);
    const std::string path = (where / "large.txt").string();
    const std::string piece = RussianText(std::size_t{1} << 20);
    {
        std::ofstream out(path, std::ios::binary);
        for (std::uint64_t written = 0; written < LargeConvertedBytes && out; written += piece.size()) {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        }
        if (!out) {
            return {};
        }
    }
    const std::uintmax_t size = std::filesystem::file_size(path);
    LargeConversion result;
    result.convert = RunProcess({GLYPHSET_BENCH_TOOL, "--to-utf8", "-q", path}, {}, &result.convertKb);
    const bool converted = result.convert && std::filesystem::file_size(path) != size;
    result.undo = RunProcess({GLYPHSET_BENCH_TOOL, "--undo-utf8", "-q", where.string()}, {}, &result.undoKb);
    const bool restored = result.undo && std::filesystem::file_size(path) == size &&
                          std::distance(std::filesystem::directory_iterator(where), {}) == 1;
    std::filesystem::remove_all(where);
    if (!converted || !restored) {
        return {};
    }
    return result;
}

// The conversion's first pass over a 1 MB Windows-1251 text: the median
// time of Feed and Finish, in one thread.
constexpr std::size_t JudgedBytes = std::size_t{1} << 20;
constexpr double JudgeGoalMBs = 200;
std::optional<double> TimeJudging(int rounds) {
    std::string text = RussianText(JudgedBytes);
    text.resize(JudgedBytes);
    std::vector<double> times;
    for (int round = 0; round < rounds * 10; ++round) {
        const auto judge = std::make_unique<glyphset::tool::WholeFileJudge>();
        const auto start = std::chrono::steady_clock::now();
        judge->Feed(text);
        const glyphset::tool::Verdict verdict = judge->Finish();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!verdict.convert) {
            return std::nullopt;  // it must read as what it is
        }
    }
    return Median(times);
}

// ---------------------------------------------------------------- output

std::string Time(double ns) {
    // Picks the unit by size: 1234 ns gives "1.23 µs" and 42100000 ns gives "42.1 ms". A negative
    // time is the mark for a missing measurement.
    char text[32];
    if (ns < 0) {
        return "failed";
    }
    if (ns < 1e3) {
        std::snprintf(text, sizeof text, "%.1f ns", ns);
    } else if (ns < 1e6) {
        std::snprintf(text, sizeof text, "%.2f µs", ns / 1e3);
    } else if (ns < 1e9) {
        std::snprintf(text, sizeof text, "%.1f ms", ns / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.2f s", ns / 1e9);
    }
    return text;
}

std::string Seconds(const std::optional<double>& seconds) {
    return seconds ? Time(*seconds * 1e9) : "failed";
}

// Appends how many times longer the peer took: 1500 ns against our 200 gives " (7.5×)", while
// 15000 gives " (75×)", the decimal being dropped from ten up. When either time is missing the
// text comes back without a ratio.
std::string WithRatio(const std::string& shown, double theirs, double ours) {
    if (theirs < 0 || ours <= 0) {
        return shown;
    }
    char text[64];
    const double ratio = theirs / ours;
    std::snprintf(text, sizeof text, ratio < 10 ? " (%.1f×)" : " (%.0f×)", ratio);
    return shown + text;
}

std::string SecondsWithRatio(const std::optional<double>& theirs, const std::optional<double>& ours) {
    if (!theirs) {
        return "failed";
    }
    // A missing time of ours becomes -1, which WithRatio takes as a reason to show the peer's time
    // alone.
    return WithRatio(Seconds(theirs), *theirs, ours ? *ours : -1.0);
}

// One line of the table, already formatted; an empty string gives an empty cell. Rows are built by
// position, so the fields must keep the order of the headings in PrintTable.
struct Row {
    std::string measurement;
    std::string glyphset;
    std::string uchardet;
    std::string other;
    std::string goal;
    std::string result;
};

// Column widths count characters, not bytes: µ and × take two bytes.
std::size_t Width(std::string_view text) {
    std::size_t width = 0;
    for (const char c : text) {
        // In UTF-8 every byte after the first of a character has the form 10xxxxxx, and those are
        // not counted. µ is C2 B5: C2 counts and B5 does not, giving a width of 1. The three bytes
        // of ≤ also give 1.
        width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return width;
}

void PrintTable(const std::vector<Row>& rows) {
    const std::array<std::string, 6> head{"Measurement", "Glyphset", "uchardet", "libmagic / file", "Goal", "Result"};
    std::array<std::size_t, 6> widths{};
    auto cells = [](const Row& row) {
        return std::array<std::string, 6>{row.measurement, row.glyphset, row.uchardet, row.other, row.goal, row.result};
    };
    for (std::size_t c = 0; c < head.size(); ++c) {
        widths[c] = Width(head[c]);
    }
    for (const Row& row : rows) {
        const auto line = cells(row);
        for (std::size_t c = 0; c < line.size(); ++c) {
            // Each width ends as the largest of the heading and all cells of its column. The
            // padding below subtracts unsigned numbers and relies on this: a cell wider than its
            // column would wrap around to a huge count.
            widths[c] = std::max(widths[c], Width(line[c]));
        }
    }
    auto print = [&](const std::array<std::string, 6>& line) {
        std::string out = "|";
        for (std::size_t c = 0; c < line.size(); ++c) {
            out += " " + line[c] + std::string(widths[c] - Width(line[c]), ' ') + " |";
        }
        std::puts(out.c_str());
    };
    print(head);
    std::string rule = "|";
    for (const std::size_t width : widths) {
        // Two more dashes than the width, for the blanks on either side of a cell; the line also
        // makes the output a valid Markdown table.
        rule += std::string(width + 2, '-') + "|";
    }
    std::puts(rule.c_str());
    for (const Row& row : rows) {
        print(cells(row));
    }
}

std::string Met(bool met) {
    return met ? "met" : "MISSED";
}

std::string CpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            // Lines look like "model name : NAME", so two characters from the colon on are
            // skipped. The entry repeats for each logical processor and the first is enough. Some
            // architectures have no such line and get the fallback.
            return line.substr(line.find(':') + 2);
        }
    }
    return "unknown CPU";
}

void PrintMachine(const char* when) {
    utsname system{};
    ::uname(&system);
    std::array<double, 3> load{};
    // Returns how many averages it could get, or -1, so the first is used only if there is one.
    // main prints this before and after the run, which lets a reader see whether the machine was
    // busy.
    const int loads = ::getloadavg(load.data(), 3);
    std::printf("%s: %s, %u logical cores, %s %s, load average %.2f\n", when, CpuModel().c_str(),
                std::thread::hardware_concurrency(), system.sysname, system.release, loads > 0 ? load[0] : -1.0);
}

// Takes "--NAME VALUE" out of the arguments, leaving the rest for Google
// Benchmark.
std::optional<std::string> TakeOption(int& argc, char** argv, const char* name) {
    // The bound requires a value after the name. An option given last without one stays in the
    // arguments and is later reported as unrecognized. Only the first occurrence is taken out.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            std::string value = argv[i + 1];
            // Moves the rest down by two, the closing null pointer included. With argc 4 and
            // "--rounds" at 1, argv[3] goes to 1 and the null at argv[4] goes to 2, leaving argc
            // 2.
            for (int j = i; j + 2 <= argc; ++j) {
                argv[j] = argv[j + 2];
            }
            argc -= 2;
            return value;
        }
    }
    return std::nullopt;
}

// printf into a std::string, for table cells.
template <typename... Args>
std::string Format(const char* format, Args... args) {
    // Longer text is cut to 159 characters. The arguments go straight to snprintf, so a
    // std::string has to be passed as its c_str().
    char text[160];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// The two peers' handles, opened once for all sample rows.
class Peers {
public:
    Peers() : detector_(uchardet_new()), cookie_(magic_open(MAGIC_MIME_ENCODING)) {
        // The order of the tests keeps magic_load from being called with a null cookie. Its null
        // argument selects the default database. A failure is only recorded here, and main asks
        // Ready() before it uses either handle.
        ready_ = detector_ != nullptr && cookie_ != nullptr && magic_load(cookie_, nullptr) == 0;
    }
    // The object owns both handles, and a copy would close them a second time.
    Peers(const Peers&) = delete;
    Peers& operator=(const Peers&) = delete;
    ~Peers() {
        // The destructor also runs when only one of the two could be opened, hence the separate
        // tests.
        if (detector_ != nullptr) {
            uchardet_delete(detector_);
        }
        if (cookie_ != nullptr) {
            magic_close(cookie_);
        }
    }
    [[nodiscard]] bool Ready() const noexcept { return ready_; }
    [[nodiscard]] uchardet_t Detector() const noexcept { return detector_; }
    [[nodiscard]] magic_t Cookie() const noexcept { return cookie_; }

private:
    uchardet_t detector_;
    magic_t cookie_;
    bool ready_ = false;
};

// The names given here are the keys under which AddRequestRows and AddSampleRows fetch the
// medians, so a change on one side alone turns the cell into "failed". Google Benchmark keeps
// copies of the arguments, but the path pointers, the module and the peers' handles still refer to
// the caller's objects, which must live until the benchmarks have run.
void RegisterAll(const std::vector<const char*>& names, const host::PluginModule& module,
                 const std::vector<bench::LabelledSample>& samples, const Peers& peers) {
    auto fileBench = [](benchmark::internal::Benchmark* b) {
        // Reporting aggregates only spares the collector the single repetitions, which it would
        // ignore. File rows get more and longer repetitions than the sample rows.
        b->Repetitions(FileRepetitions)->MinTime(FileMinSeconds)->ReportAggregatesOnly(true);
    };
    auto sampleBench = [](benchmark::internal::Benchmark* b) {
        b->Repetitions(SampleRepetitions)->MinTime(SampleMinSeconds)->ReportAggregatesOnly(true);
    };
    fileBench(benchmark::RegisterBenchmark("floor", Floor, names));
    fileBench(benchmark::RegisterBenchmark("by name", FloorLookingByName, names));
    fileBench(benchmark::RegisterBenchmark("module's calls", FloorLookingFirst, names));
    fileBench(benchmark::RegisterBenchmark("syscall", BareSystemCall));
    // The wrapper hands over a reference; without it the library would try to store a copy of the
    // module.
    fileBench(benchmark::RegisterBenchmark("value", ValueRequest, std::cref(module), names, 0));
    fileBench(benchmark::RegisterBenchmark("deferred", ValueRequest, std::cref(module), names, 1));
    for (const bench::LabelledSample& sample : samples) {
        const std::string label(sample.label);
        // The label is part of the key, so it must be different for each sample: a second one with
        // the same label would replace the first one's median.
        sampleBench(benchmark::RegisterBenchmark(("classify " + label).c_str(), Classify, sample.bytes));
        sampleBench(
            benchmark::RegisterBenchmark(("uchardet " + label).c_str(), Uchardet, peers.Detector(), sample.bytes));
        sampleBench(
            benchmark::RegisterBenchmark(("libmagic " + label).c_str(), Libmagic, peers.Cookie(), sample.bytes));
    }
}

// What the request rows report besides the timings.
struct RequestCounts {
    std::size_t requests = 0;
    bool regularOnly = false;  // the kernel offers the regular-only open
    std::uint64_t allocations = 0;
    // Both read counts are empty where the kernel's counters cannot be read, and their goals then
    // show as missed.
    std::optional<double> valueReads;
    std::optional<double> deferredReads;
};

void AddRequestRows(const MedianCollector& medians, const RequestCounts& counts, std::vector<Row>& rows) {
    const double floor = medians.Ns("floor");
    const double byName = medians.Ns("by name");
    const double lookingFirst = medians.Ns("module's calls");
    const double value = medians.Ns("value");
    const double deferred = medians.Ns("deferred");
    const bool regularOnly = counts.regularOnly;
    const double ratio =
        regularOnly ? (floor > 0 ? value / floor : -1.0) : (lookingFirst > 0 ? value / lookingFirst : -1.0);
    const double goal = regularOnly ? RegularOnlyValueGoal : ValueGoal;
    rows.push_back({"one bare system call (getppid)", Time(medians.Ns("syscall")), "", "", "", "price of any call"});
    rows.push_back({"open + one 64-byte read + close", Time(floor), "", "", "", "the least any reader pays"});
    rows.push_back({"by name: stat + open + fstat + read + close", Time(byName), "", "", "",
                    Format("%.3f × open + read + close", floor > 0 ? byName / floor : -1.0)});
    rows.push_back({"floor: open O_PATH + fstat + reopen + read + 2 close", Time(lookingFirst), "", "", "",
                    Format("reference (%.3f × open + read + close)", floor > 0 ? lookingFirst / floor : -1.0)});
    rows.push_back({regularOnly ? "value request via the module (flags 0), regular-only open"
                                : "value request via the module (flags 0), looking first",
                    Time(value), "", "",
                    regularOnly ? Format("≤ %.2f × open + read + close", goal) : Format("≤ %.2f × floor", goal),
                    Format("%.3f × floor (%.3f × open + read + close), ",
                           lookingFirst > 0 ? value / lookingFirst : -1.0, floor > 0 ? value / floor : -1.0) +
                        Met(ratio > 0 && ratio <= goal)});
    const bool noReads = counts.deferredReads && *counts.deferredReads == 0.0;
    rows.push_back({"deferred request (flags 1)", Time(deferred), "", "", "no I/O, a few ns",
                    Format("%.2f reads per request, ", counts.deferredReads.value_or(-1.0)) +
                        Met(noReads && deferred >= 0 && deferred < DeferredGoalNs)});
    rows.push_back({"read calls per value request", Format("%.2f", counts.valueReads.value_or(-1.0)), "", "",
                    "one read", Met(counts.valueReads && *counts.valueReads < 1.01)});
    rows.push_back({"heap allocations per value request",
                    Format("%.0f (%llu in %zu requests)",
                           static_cast<double>(counts.allocations) / static_cast<double>(counts.requests),
                           static_cast<unsigned long long>(counts.allocations), counts.requests),
                    "", "", "0", Met(counts.allocations == 0)});
}

void AddSampleRows(const MedianCollector& medians, const std::vector<bench::LabelledSample>& samples,
                   std::vector<Row>& rows) {
    const double value = medians.Ns("value");
    for (const bench::LabelledSample& sample : samples) {
        const std::string label(sample.label);
        const double ours = medians.Ns("classify " + label);
        const double uchardet = medians.Ns("uchardet " + label);
        const double libmagic = medians.Ns("libmagic " + label);
        // The limit moves with the measured value request: at 2000 ns per request a classification
        // may take just under 200 ns. If either time is missing, the goal counts as missed.
        rows.push_back({Format("classification, %s sample (%zu bytes)", label.c_str(), sample.bytes.size()), Time(ours),
                        WithRatio(Time(uchardet), uchardet, ours), WithRatio(Time(libmagic), libmagic, ours),
                        "< 10% of a value request", Met(ours >= 0 && value > 0 && ours < ClassifyGoalShare * value)});
    }
}

void AddConversionRow(const ConversionTimings& conversion, std::vector<Row>& rows) {
    // Script over tool, so larger is better: 4 s against 0.1 s gives 40 and meets the goal of 20.
    // A missing time gives -1, which fails it.
    const double faster =
        conversion.tool && conversion.script && *conversion.tool > 0 ? *conversion.script / *conversion.tool : -1.0;
    rows.push_back({Format("--to-utf8 -r over %zu small Windows-1251 files", ConversionFiles), Seconds(conversion.tool),
                    "", "", Format("≥ %.0f × iconv per file", ConversionGoal),
                    "iconv per file " + Seconds(conversion.script) + Format(": %.1f × faster, ", faster) +
                        Met(faster >= ConversionGoal)});
}

void AddLargeConversionRow(const LargeConversion& large, std::vector<Row>& rows) {
    const long peak = std::max(large.convertKb, large.undoKb);
    const bool ran = large.convert && large.undo;
    rows.push_back({Format("--to-utf8, then --undo-utf8, of one %llu GB Windows-1251 file",
                           static_cast<unsigned long long>(LargeConvertedBytes >> 30)),
                    ran ? Seconds(large.convert) + " + " + Seconds(large.undo) : "failed", "", "",
                    Format("≤ %ld MB resident", LargeConvertedGoalKb >> 10),
                    ran ? Format("at most %.1f MB resident, ", static_cast<double>(peak) / 1024) +
                              Met(peak <= LargeConvertedGoalKb)
                        : "failed"});
}

void AddJudgeRow(const std::optional<double>& seconds, std::vector<Row>& rows) {
    const double rate = seconds && *seconds > 0 ? static_cast<double>(JudgedBytes) / 1e6 / *seconds : -1.0;
    rows.push_back({"--to-utf8's judge over a 1 MB Windows-1251 file", Seconds(seconds), "", "",
                    Format("≥ %.0f MB/s, one core", JudgeGoalMBs),
                    Format("%.0f MB/s, ", rate) + Met(rate >= JudgeGoalMBs)});
}

void AddProcessRows(const ProcessTimings& processes, std::vector<Row>& rows) {
    auto ratio = [](const std::optional<double>& ours, const std::optional<double>& base) {
        return ours && base && *base > 0 ? *ours / *base : -1.0;
    };
    // Only the one-job time is held against the floor program.
    const double overFloor = ratio(processes.toolOneJob, processes.cliFloor);
    rows.push_back({Format("CLI floor over the same %zu files (plain C)", TreeFiles), Seconds(processes.cliFloor), "",
                    "", "", "reference, one thread"});
    // The result cell compares the default number of jobs with a single one: 0.25 would mean four
    // times as fast. It carries no goal, as the gain depends on the number of cores.
    rows.push_back({Format("CLI over a tree of %zu files, default jobs", TreeFiles), Seconds(processes.tool),
                    SecondsWithRatio(processes.uchardet, processes.tool),
                    SecondsWithRatio(processes.file, processes.tool), "",
                    Format("%.2f × -j 1", ratio(processes.tool, processes.toolOneJob))});
    rows.push_back({Format("CLI over a tree of %zu files, -j 1", TreeFiles), Seconds(processes.toolOneJob),
                    SecondsWithRatio(processes.uchardet, processes.toolOneJob),
                    SecondsWithRatio(processes.file, processes.toolOneJob), Format("≤ %.2f × floor", CliFloorGoal),
                    Format("%.2f × CLI floor, ", overFloor) + Met(overFloor > 0 && overFloor <= CliFloorGoal)});
}

// ----------------------------------------- the request's two kernel ways

// The request as kernels without the regular-only open make it, by the
// module built to look first; beside the calls it makes, and the failed
// try that such a kernel pays per request.
void RegisterKernelWays(const std::vector<const char*>& names, const host::PluginModule& looksFirst, bool loaded) {
    auto fileBench = [](benchmark::internal::Benchmark* b) {
        b->Repetitions(FileRepetitions)->MinTime(FileMinSeconds)->ReportAggregatesOnly(true);
    };
    fileBench(benchmark::RegisterBenchmark("regular-only calls", FloorRegularOnly, names));
    fileBench(benchmark::RegisterBenchmark("refused try", RefusedTry, names));
    if (loaded) {
        fileBench(benchmark::RegisterBenchmark("value looking first", ValueRequest, std::cref(looksFirst), names, 0));
    }
}

// `allocations` is negative when the module built to look first could not be loaded.
void AddKernelWayRows(const MedianCollector& medians, bool offered, long long allocations, std::size_t requests,
                      std::vector<Row>& rows) {
    const double floor = medians.Ns("floor");
    const double lookingFirst = medians.Ns("module's calls");
    const double regularOnly = medians.Ns("regular-only calls");
    const double value = medians.Ns("value looking first");
    const double refused = medians.Ns("refused try");
    const double ratio = lookingFirst > 0 && value > 0 ? value / lookingFirst : -1.0;
    rows.push_back({"floor: openat2 regular-only + fstat + read + close", offered ? Time(regularOnly) : "not offered",
                    "", "", "",
                    offered ? Format("%.3f × open + read + close", floor > 0 ? regularOnly / floor : -1.0)
                            : "this kernel has no OPENAT2_REGULAR"});
    rows.push_back({"value request, the module built to look first", value > 0 ? Time(value) : "failed", "", "",
                    Format("≤ %.2f × floor (O_PATH)", ValueGoal),
                    Format("%.3f × floor (%.3f × open + read + close), ", ratio, floor > 0 ? value / floor : -1.0) +
                        Met(ratio > 0 && ratio <= ValueGoal)});
    rows.push_back({"openat2 refused for an unknown flag", Time(refused), "", "", "",
                    Format("what a kernel without the flag pays per request: %.1f%% of looking first",
                           lookingFirst > 0 ? 100.0 * refused / lookingFirst : -1.0)});
    rows.push_back({"heap allocations per value request, looking first",
                    allocations >= 0 ? Format("%lld in %zu requests", allocations, requests) : "failed", "", "", "0",
                    Met(allocations == 0)});
}

// ----------------------------------------------- walking a large tree

// Drops the page cache, where the bench runs as root; false elsewhere.
bool DropCaches() {
    if (::geteuid() != 0) {
        return false;
    }
    ::sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "3\n";
    drop.flush();
    return static_cast<bool>(drop);
}

struct WalkTimings {
    std::vector<std::pair<std::string, std::optional<double>>> warm;  // in the order of the commands
    std::vector<std::pair<std::string, std::optional<double>>> cold;  // empty when caches cannot be dropped
};

// `glyphset -r` at several job counts, the race-free C walker, and find
// with head, over the same tree, taking turns round after round; warm
// (after one run of each) and, as root, cold (the page cache dropped before
// each run).
WalkTimings TimeWalks(const std::string& tree, int rounds) {
    const std::string tool = GLYPHSET_BENCH_TOOL;
    const std::vector<std::pair<std::string, std::vector<std::string>>> commands{
        {"-j 1", {tool, "-j", "1", "-r", tree}},
        {"-j 2", {tool, "-j", "2", "-r", tree}},
        {"-j 4", {tool, "-j", "4", "-r", tree}},
        {"-j 8", {tool, "-j", "8", "-r", tree}},
        {"default", {tool, "-r", tree}},
        {"C walker", {GLYPHSET_BENCH_CLI_FLOOR, tree}},
        {"find", {"find", tree, "-type", "f", "-exec", "head", "-q", "-c", "64", "{}", "+"}},
    };
    std::vector<TimedRun> runs;
    for (const auto& command : commands) {
        runs.emplace_back([&command] { return RunProcess(command.second); });
    }
    WalkTimings timings;
    for (const bool cold : {false, true}) {
        if (cold && !DropCaches()) {
            break;
        }
        if (!cold) {
            for (const TimedRun& run : runs) {
                static_cast<void>(run());
            }
        }
        const std::vector<std::optional<double>> took =
            TakeTurns(runs, rounds, cold ? std::function<bool()>(DropCaches) : std::function<bool()>());
        auto& into = cold ? timings.cold : timings.warm;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            into.emplace_back(commands[i].first, took[i]);
        }
    }
    return timings;
}

void AddWalkRows(const WalkTimings& walks, std::size_t files, std::size_t folders, std::vector<Row>& rows) {
    const unsigned cores = std::thread::hardware_concurrency();
    for (const bool cold : {false, true}) {
        const auto& timings = cold ? walks.cold : walks.warm;
        if (timings.empty()) {
            rows.push_back(
                {"glyphset -r, cold cache", "not measured", "", "", "", "needs root to drop the page cache"});
            continue;
        }
        const std::optional<double> one = timings.front().second;
        std::optional<double> best;
        for (std::size_t i = 0; i < timings.size() && i < 5; ++i) {
            if (timings[i].second && (!best || *timings[i].second < *best)) {
                best = timings[i].second;
            }
        }
        for (const auto& [name, took] : timings) {
            const bool tool = name.rfind("-j", 0) == 0 || name == "default";
            std::string goal;
            std::string result = took && one && *took > 0 ? Format("%.2f × faster than -j 1", *one / *took) : "";
            if (name == "default" && took && one && best) {
                const double faster = *one / *took;
                const bool notSlower = *took <= *best * 1.05;
                if (cold) {
                    goal = "≥ -j 1, ≤ best -j";
                    result += ", " + Met(faster >= 1.0 && notSlower);
                } else if (cores >= 8 || cores == 2) {
                    const double wanted = cores >= 8 ? DefaultJobsGoal8 : DefaultJobsGoal2;
                    goal = Format("≥ %.1f × -j 1 (%u cores), ≤ best -j", wanted, cores);
                    result += ", " + Met(faster >= wanted && notSlower);
                } else {
                    goal = "≤ best -j";
                    result += ", " + Met(notSlower);
                }
            }
            const std::string measurement =
                (tool                 ? Format("glyphset -r %s", name.c_str())
                 : name == "C walker" ? std::string("race-free C walker, one thread")
                                      : std::string("find -exec head -c 64 {} +")) +
                Format(", %s, %zu files in %zu folders", cold ? "cold" : "warm", files, folders);
            rows.push_back({measurement, Seconds(took), "", "", goal, result});
        }
    }
}

void Progress(const char* message) {
    std::puts(message);
    // Output to a pipe or file is buffered in blocks; without the flush the message would appear
    // only long after the step it announces.
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = std::max(1, std::atoi(TakeOption(argc, argv, "--rounds").value_or("3").c_str()));
    const std::string modulePath = TakeOption(argc, argv, "--module").value_or(GLYPHSET_BENCH_MODULE);
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) {
        return 2;
    }

    const std::time_t now = std::time(nullptr);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    std::printf("Glyphset benchmark, %s, compiled by %s\nmodule: %s\n", date, __VERSION__, modulePath.c_str());
    PrintMachine("machine");

    host::PluginModule module;
    if (!module.Load(modulePath)) {
        std::fprintf(stderr, "glyphset_bench: %s\n", module.Error().c_str());
        return 1;
    }
    const Peers peers;
    if (!peers.Ready()) {
        std::fprintf(stderr, "glyphset_bench: libuchardet or libmagic (with its database) cannot be used\n");
        return 1;
    }
    const glyphset::testing::ScratchFolder folder("glyphset-bench");
    const std::string tree = (folder.Path() / "tree").string();
    Progress(Format("writing %zu files below %s ...", TreeFiles, tree.c_str()).c_str());
    const std::vector<std::string> treePaths = bench::WriteTree(folder, "tree", TreeFiles, FilesPerFolder);
    bench::WarmUp(treePaths);
    const std::vector<std::string> requestPaths(treePaths.begin(),
                                                treePaths.begin() + static_cast<std::ptrdiff_t>(RequestFiles));
    const std::vector<const char*> names = Names(requestPaths);
    const std::vector<bench::LabelledSample> samples = bench::SamplesOfEveryLabel();

    host::PluginModule looksFirst;
    const bool looksFirstLoaded = looksFirst.Load(GLYPHSET_BENCH_MODULE_LOOKS_FIRST);
    if (!looksFirstLoaded) {
        std::fprintf(stderr, "glyphset_bench: %s\n", looksFirst.Error().c_str());
    }
    RegisterAll(names, module, samples, peers);
    RegisterKernelWays(names, looksFirst, looksFirstLoaded);
    Progress(Format("timing requests and samples (%d and %d interleaved repetitions) ...", FileRepetitions,
                    SampleRepetitions)
                 .c_str());
    MedianCollector medians;
    benchmark::RunSpecifiedBenchmarks(&medians);
    const RequestCounts counts{names.size(), bench::RegularOnlyOffered(names[0]), AllocationsDuring(module, names),
                               ReadsPerRequest(module, names, 0, names.size()),
                               ReadsPerRequest(module, names, 1, DeferredCountedRequests)};
    const long long allocationsLookingFirst =
        looksFirstLoaded ? static_cast<long long>(AllocationsDuring(looksFirst, names)) : -1;
    Progress(Format("timing whole processes over %zu files (%d rounds) ...", TreeFiles, rounds).c_str());
    const ProcessTimings processes = TimeProcesses(tree, treePaths, rounds);
    Progress(Format("converting %zu files to UTF-8, with glyphset and with iconv per file (%d rounds) ...",
                    ConversionFiles, rounds)
                 .c_str());
    const ConversionTimings conversion = TimeConversion(folder, rounds);
    constexpr std::size_t LargeFiles = LargeTreeGroups * LargeTreeFilesPerGroup;
    constexpr std::size_t LargeFolders = LargeFiles / LargeTreeFilesPerFolder;
    const std::string large = (folder.Path() / "large").string();
    Progress(Format("writing %zu files in %zu folders below %s ...", LargeFiles, LargeFolders, large.c_str()).c_str());
    for (std::size_t group = 0; group < LargeTreeGroups; ++group) {
        static_cast<void>(bench::WriteTree(folder, std::filesystem::path("large") / Format("g%02zu", group),
                                           LargeTreeFilesPerGroup, LargeTreeFilesPerFolder));
    }
    Progress(Format("walking it with glyphset -r, the C walker and find, warm%s (%d rounds) ...",
                    ::geteuid() == 0 ? " and cold" : "", rounds)
                 .c_str());
    const WalkTimings walks = TimeWalks(large, rounds);

    Progress("converting and undoing one 2 GB file ...");
    const LargeConversion largeConversion = TimeLargeConversion(folder);
    Progress("judging a 1 MB Windows-1251 text as --to-utf8 does ...");
    const std::optional<double> judging = TimeJudging(rounds);

    std::vector<Row> rows;
    AddRequestRows(medians, counts, rows);
    AddSampleRows(medians, samples, rows);
    AddProcessRows(processes, rows);
    AddConversionRow(conversion, rows);
    AddLargeConversionRow(largeConversion, rows);
    AddJudgeRow(judging, rows);
    AddKernelWayRows(medians, counts.regularOnly, allocationsLookingFirst, names.size(), rows);
    AddWalkRows(walks, LargeFiles, LargeFolders, rows);
    std::printf("\n");
    PrintTable(rows);
    std::printf(
        "\nIn-process rows: median CPU time (user + system) of interleaved repetitions.  Whole-process rows: median "
        "wall time.\nRatios in brackets: the peer's time over ours.\nPeers: libuchardet %s, libmagic %d "
        "(magic_buffer, MAGIC_MIME_ENCODING); the CLI rows run `uchardet FILE...` and\n`file --mime-encoding "
        "FILE...` in batches of %zu files against `glyphset -r TREE`; the CLI floor walks TREE with nftw and "
        "makes\nthe module's system calls for each file (on this kernel; see bench/module_calls.hpp) and prints its "
        "path, "
        "in one thread.\n",
        GLYPHSET_BENCH_UCHARDET_VERSION, magic_version(), ArgumentsPerProcess);
    PrintMachine("after the run");
    std::printf("Reproduce with: make bench\n");
    return 0;
}
