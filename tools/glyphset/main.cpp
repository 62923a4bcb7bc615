// glyphset: labels files with the plug-in exactly as a file manager would,
// by loading the module and asking it for the "Glyphset" field.
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "host/plugin_host.hpp"

namespace fs = std::filesystem;
namespace host = glyphset::host;

namespace {

constexpr int ExitOk = 0;
constexpr int ExitTrouble = 1;
constexpr int ExitUsage = 2;

// Room for any label with space to spare, as a file manager would give.
constexpr std::int32_t ValueBufferSize = 256;
// How many paths are gathered before they are labelled and printed, so that
// output flows on huge trees and memory stays bounded.
constexpr std::size_t BatchSize = 4096;
constexpr int LabelColumnWidth = 7;

constexpr std::string_view Usage =
    "Usage: glyphset [OPTION]... [FILE|DIR]...\n"
    "Print the likely text encoding of each file, judged from its first 64 bytes,\n"
    "by loading the Glyphset content plug-in as a file manager does.\n"
    "\n"
    "With no FILE or DIR, label the bundled samples folder.\n"
    "A DIR is listed in name order; its subfolders are labelled, not entered.\n"
    "\n"
    "  -r, --recursive     descend into subfolders (symbolic links are not followed)\n"
    "  -j, --jobs N        label on N threads (default: number of cores)\n"
    "      --module FILE   load this plug-in module instead of the one beside glyphset\n"
    "      --summary       print a count per label at the end\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "Labels: RTF, UTF8BOM, BIN (control bytes), LAT (7-bit), UTF8, WIN, KOI, DOS\n"
    "(Cyrillic code pages), n/a (1 to 3 bytes), - (nothing could be read).\n"
    "\n"
    "Exit status: 0 when every path was labelled, 1 when a path is missing, a\n"
    "folder cannot be listed or the module cannot be used, 2 for a usage error.\n";

struct Options {
    std::vector<std::string> paths;
    std::string module;
    bool recursive = false;
    bool summary = false;
    unsigned jobs = 0;
};

struct UsageError {
    std::string message;
};

// What the walk hands to the labeller: a path to label, or a problem to
// report at the same place in the output.
struct Entry {
    std::string path;
    std::string problem;
    std::string label;
};

unsigned DefaultJobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

std::optional<unsigned> ParseJobs(std::string_view text) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value == 0 || value > 1024) {
        return std::nullopt;
    }
    return value;
}

// Returns the options, or nullopt after printing help or version.
std::optional<Options> ParseArguments(int argc, char** argv) {
    Options options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            options.paths.emplace_back(arg);
            continue;
        }
        // Takes the value of an option, from "--opt=value" or the next argument.
        auto value = [&](std::string_view name) -> std::string {
            if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
                return std::string(arg.substr(name.size() + 1));
            }
            if (name.size() == 2 && arg.size() > 2) {  // -j4
                return std::string(arg.substr(2));
            }
            if (i + 1 >= argc) {
                throw UsageError{"option " + std::string(name) + " needs a value"};
            }
            return argv[++i];
        };
        auto is = [&](std::string_view name) {
            return arg == name || (arg.substr(0, name.size()) == name && arg.size() > name.size() &&
                                   (arg[name.size()] == '=' || name.size() == 2));
        };
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(Usage.data(), stdout);
            return std::nullopt;
        } else if (arg == "--version") {
            std::printf("glyphset %s\n", GLYPHSET_VERSION);
            return std::nullopt;
        } else if (arg == "-r" || arg == "--recursive") {
            options.recursive = true;
        } else if (arg == "--summary") {
            options.summary = true;
        } else if (is("--module")) {
            options.module = value("--module");
            if (options.module.empty()) {
                throw UsageError{"option --module needs a file name"};
            }
        } else if (is("-j") || is("--jobs")) {
            const std::string text = value(arg.substr(0, 2) == "--" ? "--jobs" : "-j");
            const auto jobs = ParseJobs(text);
            if (!jobs) {
                throw UsageError{"invalid number of jobs '" + text + "' (expected 1 to 1024)"};
            }
            options.jobs = *jobs;
        } else {
            throw UsageError{"unknown option '" + std::string(arg) + "'"};
        }
    }
    if (options.jobs == 0) {
        options.jobs = DefaultJobs();
    }
    return options;
}

// A file that ships with the program: beside it (a build tree, an unpacked
// Windows archive), or where the install put it, reached from the
// program's own folder (bin/ to lib/glyphset/ or share/doc/glyphset/), so
// that an installed tree works wherever it was moved.  Links are resolved,
// so that what is shown is the real place.
fs::path ShippedFile(const std::string& name, const char* installedFolder) {
    std::error_code ec;
    const fs::path programFolder = fs::path(host::DefaultModulePath()).parent_path();
    for (const fs::path& candidate : {programFolder / name, programFolder / installedFolder / name}) {
        if (fs::exists(candidate, ec)) {
            const fs::path real = fs::canonical(candidate, ec);
            return ec ? candidate : real;
        }
    }
    return programFolder / name;
}

std::optional<fs::path> FindSamples() {
    std::error_code ec;
    const fs::path samples = ShippedFile("samples", GLYPHSET_INSTALLED_DOC_FOLDER);
    if (fs::is_directory(samples, ec)) {
        return samples;
    }
    return std::nullopt;
}

// Shorter to read when the folder lies below the current one, as it does
// for `make demo`.
fs::path ShownPath(const fs::path& path) {
    std::error_code ec;
    fs::path relative = fs::relative(path, fs::current_path(ec), ec);
    if (ec || relative.empty() || *relative.begin() == "..") {
        return path;
    }
    return relative;
}

class Labeller {
public:
    Labeller(host::PluginModule& module, const Options& options) : module_(module), options_(options) {}

    void Add(Entry entry) {
        batch_.push_back(std::move(entry));
        if (batch_.size() >= BatchSize) {
            Flush();
        }
    }

    void Problem(const std::string& path, const std::string& reason) { Add(Entry{path, reason, {}}); }

    void Flush() {
        LabelBatch();
        for (const Entry& entry : batch_) {
            if (!entry.problem.empty()) {
                std::fflush(stdout);
                std::fprintf(stderr, "glyphset: %s: %s\n", entry.path.c_str(), entry.problem.c_str());
                failed_ = true;
                continue;
            }
            const std::string_view shown = entry.label.empty() ? std::string_view{"-"} : entry.label;
            std::printf("%-*.*s  %s\n", LabelColumnWidth, static_cast<int>(shown.size()), shown.data(),
                        entry.path.c_str());
            ++counts_[std::string(shown)];
        }
        batch_.clear();
    }

    void PrintSummary() const {
        // Chain order reads better than alphabetical order.
        static constexpr std::array<std::string_view, 10> Order{"RTF", "UTF8BOM", "BIN", "LAT", "UTF8",
                                                                "WIN", "KOI",     "DOS", "n/a", "-"};
        std::size_t total = 0;
        std::printf("\nsummary:\n");
        for (const std::string_view name : Order) {
            const auto found = counts_.find(std::string(name));
            const std::size_t count = found == counts_.end() ? 0 : found->second;
            total += count;
            std::printf("  %-*.*s  %zu\n", LabelColumnWidth, static_cast<int>(name.size()), name.data(), count);
        }
        std::printf("  %-*s  %zu\n", LabelColumnWidth, "total", total);
    }

    [[nodiscard]] bool Failed() const noexcept { return failed_; }

private:
    [[nodiscard]] std::string Ask(const std::string& path) const {
        std::array<char, ValueBufferSize> value{};
        // A file manager first asks with the delay flag and, told to wait,
        // asks again without it from a background thread; do the same.
        static_cast<void>(
            module_.GetValue(path.c_str(), 0, 0, value.data(), ValueBufferSize, host::CONTENT_DELAYIFSLOW));
        const std::int32_t type = module_.GetValue(path.c_str(), 0, 0, value.data(), ValueBufferSize, 0);
        if (type != host::ft_string) {
            return "?";
        }
        return {value.data(), ::strnlen(value.data(), value.size())};
    }

    void LabelBatch() {
        std::atomic<std::size_t> next{0};
        auto work = [&] {
            for (std::size_t i = next++; i < batch_.size(); i = next++) {
                if (batch_[i].problem.empty()) {
                    batch_[i].label = Ask(batch_[i].path);
                }
            }
        };
        const std::size_t threads = std::min<std::size_t>(options_.jobs, batch_.size());
        if (threads <= 1) {
            work();
            return;
        }
        std::vector<std::thread> pool;
        pool.reserve(threads - 1);
        for (std::size_t t = 1; t < threads; ++t) {
            pool.emplace_back(work);
        }
        work();
        for (std::thread& thread : pool) {
            thread.join();
        }
    }

    host::PluginModule& module_;
    const Options& options_;
    std::vector<Entry> batch_;
    std::map<std::string, std::size_t> counts_;
    bool failed_ = false;
};

// Lists a folder in byte-wise name order; subfolders are entered when
// recursive, but never through a symbolic link, so the walk cannot loop.
void Walk(const fs::path& folder, const std::string& shownFolder, bool recursive, Labeller& labeller) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        labeller.Problem(shownFolder, "cannot list folder: " + ec.message());
        return;
    }
    std::vector<std::string> names;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    if (ec) {
        labeller.Problem(shownFolder, "cannot list folder: " + ec.message());
        return;
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const fs::path child = folder / name;
        // Joined with the platform's own separator, as the user typed the folder.
        const std::string shown = (fs::path(shownFolder) / name).string();
        std::error_code statError;
        if (recursive && fs::is_directory(fs::symlink_status(child, statError))) {
            Walk(child, shown, recursive, labeller);
        } else {
            labeller.Add(Entry{shown, {}, {}});
        }
    }
}

void LabelArgument(const std::string& argument, bool recursive, Labeller& labeller) {
    std::error_code ec;
    const fs::file_status status = fs::status(argument, ec);
    if (status.type() == fs::file_type::none) {
        // It may exist, but cannot be looked at (a folder on the way is closed to us).
        labeller.Problem(argument, ec.message());
        return;
    }
    if (!fs::exists(status)) {
        // Perhaps a dangling symbolic link: label it like any entry would be.
        const fs::file_status link = fs::symlink_status(argument, ec);
        if (fs::is_symlink(link)) {
            labeller.Add(Entry{argument, {}, {}});
            return;
        }
        labeller.Problem(argument, "No such file or directory");
        return;
    }
    if (fs::is_directory(status)) {
        Walk(argument, argument, recursive, labeller);
        return;
    }
    labeller.Add(Entry{argument, {}, {}});
}

int Run(int argc, char** argv) {
    std::optional<Options> parsed;
    try {
        parsed = ParseArguments(argc, argv);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "glyphset: %s\nTry 'glyphset --help' for more information.\n", error.message.c_str());
        return ExitUsage;
    }
    if (!parsed) {
        return ExitOk;
    }
    Options& options = *parsed;

    if (options.paths.empty()) {
        const auto samples = FindSamples();
        if (!samples) {
            std::fprintf(stderr, "glyphset: no samples folder found; name files or folders to label\n");
            return ExitTrouble;
        }
        options.paths.push_back(ShownPath(*samples).string());
    }

    host::PluginModule module;
    const std::string modulePath = options.module.empty()
                                       ? ShippedFile(host::ModuleFileName(), GLYPHSET_INSTALLED_MODULE_FOLDER).string()
                                       : options.module;
    if (!module.Load(modulePath)) {
        std::fprintf(stderr, "glyphset: %s\n", module.Error().c_str());
        return ExitTrouble;
    }
    // Discover the field the way a host does; this tool shows field 0.
    std::array<char, 256> name{};
    std::array<char, 256> units{};
    if (module.GetSupportedField(0, name.data(), units.data(), static_cast<std::int32_t>(name.size())) !=
        host::ft_string) {
        std::fprintf(stderr, "glyphset: module %s offers no text field\n", modulePath.c_str());
        return ExitTrouble;
    }
    for (std::int32_t index = 1; index < 1024; ++index) {
        if (module.GetSupportedField(index, name.data(), units.data(), static_cast<std::int32_t>(name.size())) ==
            host::ft_nomorefields) {
            break;
        }
    }

    Labeller labeller(module, options);
    for (const std::string& path : options.paths) {
        LabelArgument(path, options.recursive, labeller);
    }
    labeller.Flush();
    if (options.summary) {
        labeller.PrintSummary();
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "glyphset: cannot write output: %s\n", std::strerror(errno));
        return ExitTrouble;
    }
    return labeller.Failed() ? ExitTrouble : ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "glyphset: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "glyphset: unexpected failure\n");
    }
    return ExitTrouble;
}
