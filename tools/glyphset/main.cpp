// glyphset: labels files with the plug-in exactly as a file manager would,
// by loading the module and asking it for the "Glyphset" field.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "host/plugin_host.hpp"
#include "names.hpp"
#include "records.hpp"

namespace fs = std::filesystem;
namespace host = glyphset::host;
namespace tool = glyphset::tool;

namespace {

constexpr int ExitOk = 0;
constexpr int ExitTrouble = 1;
constexpr int ExitUsage = 2;

constexpr std::string_view FieldName = "Glyphset";
// Room for any label with space to spare, as a file manager would give.
constexpr std::int32_t ValueBufferSize = 256;
// How many paths are gathered before they are labelled and printed, so that
// output flows on huge trees and memory stays bounded.
constexpr std::size_t BatchSize = 4096;
constexpr auto ProgressInterval = std::chrono::milliseconds(250);

constexpr std::string_view Usage =
    "Usage: glyphset [OPTION]... [FILE|DIR]...\n"
    "Print the likely text encoding of each file, judged from its first 64 bytes,\n"
    "by loading the Glyphset content plug-in as a file manager does.\n"
    "\n"
    "With no FILE or DIR (and no names file), label the bundled samples folder.\n"
    "A DIR is listed in name order; its subfolders are labelled, not entered.\n"
    "\n"
    "Choosing files:\n"
    "  -r, --recursive         descend into subfolders (symbolic links are not\n"
    "                          followed)\n"
    "      --files-from FILE   also label the names in FILE, one per line (- reads\n"
    "                          standard input); each name is taken like an argument\n"
    "      --files0-from FILE  the same with names ended by NUL bytes, as\n"
    "                          find -print0 writes them\n"
    "      --only LABEL[,LABEL]...\n"
    "                          print only files with one of these labels; - stands\n"
    "                          for the empty label; may be given more than once\n"
    "\n"
    "Output:\n"
    "  -b, --brief             print the label alone, without the path\n"
    "      --charset           print the character set name that iconv accepts\n"
    "                          instead of the label where the label names one\n"
    "  -0, --null              end each record with a NUL byte instead of a newline,\n"
    "                          and put one TAB between label and path instead of\n"
    "                          padding, so that any path reads back exactly\n"
    "      --json              one JSON object a line: \"path\", \"label\" (\"\" for the\n"
    "                          empty label) and \"charset\" (null where the label\n"
    "                          names none)\n"
    "  -q, --quiet             no line per file; on a terminal, show progress on\n"
    "                          standard error instead\n"
    "      --summary           print a count per label at the end (of the files that\n"
    "                          --only lets through); with --json, one more object:\n"
    "                          {\"summary\": {LABEL: COUNT, ...}, \"total\": N}\n"
    "\n"
    "Running:\n"
    "  -j, --jobs N            label on N threads (default: number of cores)\n"
    "      --module FILE       load this plug-in module instead of the one installed\n"
    "                          with glyphset\n"
    "  -h, --help              show this help and exit\n"
    "      --version           show the version and exit\n"
    "\n"
    "Labels: RTF, UTF8BOM, BIN (binary data), LAT (7-bit), UTF8, WIN, KOI, DOS\n"
    "(Cyrillic code pages), n/a (1 to 3 bytes), - (nothing could be read).\n"
    "\n"
    "Character set names (--charset, --json): UTF8 and UTF8BOM are UTF-8, LAT is\n"
    "US-ASCII, WIN is WINDOWS-1251, KOI is KOI8-R, DOS is CP866; RTF, BIN, n/a and\n"
    "- name none and print as they are.\n"
    "\n"
    "Names: each line shows the label, padded to a column, then the path.  When\n"
    "standard output is a terminal, control characters and backslashes in names\n"
    "are shown as C escapes (\\n, \\033, \\\\), as GNU ls does.  -0 and --json keep\n"
    "names exact: in JSON, bytes that are not UTF-8 are written as \\udc80 to\n"
    "\\udcff, as Python's surrogateescape reads them (os.fsencode gives the bytes\n"
    "back).  A symbolic-link loop is labelled -, like any file that cannot be read.\n"
    "\n"
    "Exit status:\n"
    "  0  every path was labelled\n"
    "  1  a path is missing or cannot be reached, a folder cannot be listed, a\n"
    "     names file cannot be read, output cannot be written, or the module\n"
    "     cannot be used (everything else is still labelled)\n"
    "  2  usage error\n"
    "\n"
    "Examples:\n"
    "  glyphset -r --charset --only WIN,KOI,DOS -0 DIR\n"
    "                          Cyrillic code-page files below DIR, for xargs -0\n"
    "  find DIR -name '*.srt' -print0 | glyphset --files0-from - --json\n"
    "                          label the names find gives, as JSON lines\n"
    "  glyphset -rq --summary DIR\n"
    "                          only the count per label\n";

struct NamesFile {
    std::string file;
    char separator = '\n';
};

struct Options {
    std::vector<std::string> paths;
    std::vector<NamesFile> namesFiles;
    std::string module;
    std::set<std::string, std::less<>> only;  // labels as the module gives them
    tool::RecordStyle style;
    bool recursive = false;
    bool summary = false;
    bool quiet = false;
    unsigned jobs = 0;
};

struct UsageError {
    std::string message;
};

// Standard output could not be written: the run stops there.
struct WriteError {
    int error = 0;
};

// What the walk hands to the labeller: a path to label, or a problem to
// report at the same place in the output.
struct Entry {
    std::string path;
    std::string problem;
    std::string label;
};

// Writes to standard output, and stops the run at the first failure.
void Write(std::string_view bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
        throw WriteError{errno};
    }
}

void FlushOutput() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        throw WriteError{errno};
    }
}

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

// The option a CLI11 message is about: its text up to the first colon.
std::string OptionIn(const std::string& message) {
    return message.substr(0, message.find(':'));
}

// Returns the options, or nullopt after printing help or version.
std::optional<Options> ParseArguments(int argc, char** argv) {
    Options options;
    CLI::App app{"", "glyphset"};
    app.set_help_flag();  // the help text is ours, and it is the manual page
    bool help = false;
    bool version = false;
    bool null = false;
    bool json = false;
    std::string jobs;
    std::vector<std::string> only;
    std::vector<std::string> filesFrom;
    std::vector<std::string> files0From;
    app.add_flag("-h,--help", help);
    app.add_flag("--version", version);
    app.add_flag("-r,--recursive", options.recursive);
    app.add_option("-j,--jobs", jobs);
    app.add_option("--module", options.module);
    app.add_flag("--summary", options.summary);
    app.add_option("--only", only)->delimiter(',')->allow_extra_args(false);
    app.add_flag("-b,--brief", options.style.brief);
    app.add_flag("--charset", options.style.charset);
    app.add_flag("-0,--null", null);
    app.add_flag("--json", json);
    app.add_option("--files-from", filesFrom)->allow_extra_args(false);
    app.add_option("--files0-from", files0From)->allow_extra_args(false);
    app.add_flag("-q,--quiet", options.quiet);
    app.add_option("paths", options.paths);
    // CLI11 would take the next argument as the value of "--opt=".
    for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--") && arg.ends_with("=")) {
            throw UsageError{"option '" + std::string(arg.substr(0, arg.size() - 1)) + "' needs a value"};
        }
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ExtrasError&) {
        throw UsageError{"unknown option '" + app.remaining().front() + "'"};
    } catch (const CLI::ArgumentMismatch& error) {
        throw UsageError{"option '" + OptionIn(error.what()) + "' needs a value"};
    } catch (const CLI::ParseError& error) {
        throw UsageError{error.what()};
    }

    if (help) {
        Write(Usage);
        FlushOutput();
        return std::nullopt;
    }
    if (version) {
        Write("glyphset " GLYPHSET_VERSION "\n");
        FlushOutput();
        return std::nullopt;
    }
    if (!jobs.empty() || app.count("--jobs") > 0) {
        const auto parsed = ParseJobs(jobs);
        if (!parsed) {
            throw UsageError{"invalid number of jobs '" + jobs + "' (expected 1 to 1024)"};
        }
        options.jobs = *parsed;
    } else {
        options.jobs = DefaultJobs();
    }
    if (app.count("--module") > 0 && options.module.empty()) {
        throw UsageError{"option '--module' needs a file name"};
    }
    for (const std::string& label : only) {
        if (std::find(tool::KnownLabels.begin(), tool::KnownLabels.end(), label == "-" ? "" : label) ==
            tool::KnownLabels.end()) {
            std::string message = "unknown label '" + label + "' in --only (labels: ";
            for (const std::string_view name : tool::KnownLabels) {
                message.append(tool::ShownLabel(name)).append(name.empty() ? ")" : ", ");
            }
            throw UsageError{message};
        }
        options.only.insert(label == "-" ? "" : label);
    }
    if (json && options.style.brief) {
        throw UsageError{"--brief and --json cannot be combined: every JSON record names its path"};
    }
    if (json && null) {
        throw UsageError{"--null and --json cannot be combined: JSON records end with a newline"};
    }
    options.style.form = json ? tool::Form::Json : null ? tool::Form::Null : tool::Form::Columns;
    // Exact bytes are what -0 and --json promise; a terminal gets names it
    // can show safely.
    options.style.escape = options.style.form == tool::Form::Columns && tool::IsTerminal(stdout);
#if defined(_WIN32)
    options.style.escape = false;  // Windows names hold no control characters
#endif
    // Names files in the order given: the lines first, then the NUL-ended ones.
    for (const std::string& file : filesFrom) {
        options.namesFiles.push_back({file, '\n'});
    }
    for (const std::string& file : files0From) {
        options.namesFiles.push_back({file, '\0'});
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

// A line on standard error, rewritten in place, while -q keeps standard
// output quiet on a long run.
class Progress {
public:
    explicit Progress(bool shown) : shown_(shown) {}
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress() { Clear(); }

    void Update(std::size_t done) {
        if (!shown_) {
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < ProgressInterval) {
            return;
        }
        last_ = now;
        const std::chrono::duration<double> took = now - start_;
        const double rate = took.count() > 0 ? static_cast<double>(done) / took.count() : 0.0;
        std::fprintf(stderr, "\rglyphset: %zu files, %.0f files/s ", done, rate);
        std::fflush(stderr);
        drawn_ = true;
    }

    void Clear() {
        if (drawn_) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            drawn_ = false;
        }
    }

private:
    bool shown_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_ = start_;
};

void AppendFileRecord(std::string& out, const tool::RecordStyle& style, const Entry& entry) {
#if defined(_WIN32)
    // JSON is Unicode: the ANSI name goes out as the UTF-8 it stands for.
    if (style.form == tool::Form::Json) {
        tool::AppendRecord(out, style, tool::NameAsUtf8(entry.path), entry.label);
        return;
    }
#endif
    tool::AppendRecord(out, style, entry.path, entry.label);
}

class Labeller {
public:
    Labeller(host::PluginModule& module, std::int32_t field, const Options& options)
        : module_(module),
          field_(field),
          options_(options),
          escapeErrors_(tool::IsTerminal(stderr)),
          progress_(options.quiet && tool::IsTerminal(stderr)) {
        batch_.reserve(BatchSize);
    }

    void Add(std::string path) { Push(Entry{std::move(path), {}, {}}); }

    // A problem keeps its place among the labels: it is reported when its
    // batch is printed.
    void Problem(std::string path, std::string reason) { Push(Entry{std::move(path), std::move(reason), {}}); }

    void Flush() {
        LabelBatch();
        std::string out;
        for (const Entry& entry : batch_) {
            if (!entry.problem.empty()) {
                Write(out);
                out.clear();
                FlushOutput();
                progress_.Clear();
                const std::string shown = escapeErrors_ ? tool::EscapeControls(entry.path) : entry.path;
                std::fprintf(stderr, "glyphset: %s: %s\n", shown.c_str(), entry.problem.c_str());
                failed_ = true;
                continue;
            }
            ++done_;
            if (!options_.only.empty() && options_.only.find(entry.label) == options_.only.end()) {
                continue;
            }
            ++counts_[entry.label];
            if (!options_.quiet) {
                AppendFileRecord(out, options_.style, entry);
            }
        }
        Write(out);
        batch_.clear();
        progress_.Update(done_);
    }

    void PrintSummary() {
        progress_.Clear();
        // Chain order reads better than alphabetical order; labels of
        // another module come after the known ones.
        std::vector<std::pair<std::string_view, std::size_t>> rows;
        std::size_t total = 0;
        for (const std::string_view label : tool::KnownLabels) {
            const auto found = counts_.find(label);
            rows.emplace_back(label, found == counts_.end() ? 0 : found->second);
        }
        for (const auto& [label, count] : counts_) {
            if (std::find(tool::KnownLabels.begin(), tool::KnownLabels.end(), label) == tool::KnownLabels.end()) {
                rows.emplace_back(label, count);
            }
        }
        std::string out;
        if (options_.style.form == tool::Form::Json) {
            out += "{\"summary\":{";
            for (const auto& [label, count] : rows) {
                tool::AppendJsonString(out, label);
                out += ":" + std::to_string(count) + (&label == &rows.back().first ? "" : ",");
                total += count;
            }
            out += "},\"total\":" + std::to_string(total) + "}\n";
        } else {
            out += options_.quiet ? "summary:\n" : "\nsummary:\n";
            for (const auto& [label, count] : rows) {
                AppendSummaryLine(out, tool::ShownLabel(label), count);
                total += count;
            }
            AppendSummaryLine(out, "total", total);
        }
        Write(out);
    }

    [[nodiscard]] bool Failed() const noexcept { return failed_; }

private:
    void Push(Entry entry) {
        batch_.push_back(std::move(entry));
        if (batch_.size() >= BatchSize) {
            Flush();
        }
    }

    static void AppendSummaryLine(std::string& out, std::string_view name, std::size_t count) {
        char line[128];
        std::snprintf(line, sizeof line, "  %-*.*s  %zu\n", static_cast<int>(tool::LabelColumnWidth),
                      static_cast<int>(name.size()), name.data(), count);
        out += line;
    }

    [[nodiscard]] std::string Ask(const std::string& path) const {
        std::array<char, ValueBufferSize> value{};
        // A file manager first asks with the delay flag and, told to wait,
        // asks again without it from a background thread; do the same.
        static_cast<void>(
            module_.GetValue(path.c_str(), field_, 0, value.data(), ValueBufferSize, host::CONTENT_DELAYIFSLOW));
        const std::int32_t type = module_.GetValue(path.c_str(), field_, 0, value.data(), ValueBufferSize, 0);
        if (type != host::ft_string) {
            return "?";
        }
        return {value.data(), ::strnlen(value.data(), value.size())};
    }

    void LabelBatch() {
        std::atomic<std::size_t> next{0};
        // Only the calling thread draws the progress line, so slow files
        // still show movement within a batch.
        auto work = [&](bool drawsProgress) {
            for (std::size_t i = next++; i < batch_.size(); i = next++) {
                if (batch_[i].problem.empty()) {
                    batch_[i].label = Ask(batch_[i].path);
                }
                if (drawsProgress && i % 64 == 0) {
                    progress_.Update(done_ + i);
                }
            }
        };
        const std::size_t threads = std::min<std::size_t>(options_.jobs, batch_.size());
        if (threads <= 1) {
            work(true);
            return;
        }
        std::vector<std::thread> pool;
        pool.reserve(threads - 1);
        for (std::size_t t = 1; t < threads; ++t) {
            pool.emplace_back(work, false);
        }
        work(true);
        for (std::thread& thread : pool) {
            thread.join();
        }
    }

    host::PluginModule& module_;
    std::int32_t field_;
    const Options& options_;
    bool escapeErrors_;
    Progress progress_;
    std::vector<Entry> batch_;
    std::map<std::string, std::size_t, std::less<>> counts_;
    std::size_t done_ = 0;
    bool failed_ = false;
};

// Lists a folder in byte-wise name order; subfolders are entered when
// recursive, but never through a symbolic link, so the walk cannot loop.
// The folder is closed before its subfolders are entered, so that depth
// costs no open descriptors.
void Walk(const std::string& folder, bool recursive, Labeller& labeller) {
    std::vector<tool::Child> children;
    std::string error;
    if (!tool::ListFolder(folder, children, error)) {
        labeller.Problem(folder, "cannot list folder: " + error);
        return;
    }
    std::sort(children.begin(), children.end(),
              [](const tool::Child& a, const tool::Child& b) { return a.name < b.name; });
    for (tool::Child& child : children) {
        std::string path = tool::JoinName(folder, child.name);
        if (!child.problem.empty()) {
            labeller.Problem(std::move(path), std::move(child.problem));
        } else if (tool::TooLongToOpen(path)) {
            // The module is handed whole names: one this long cannot be opened.
            labeller.Problem(std::move(path), child.folder && recursive ? "cannot enter folder: File name too long"
                                                                        : "File name too long");
        } else if (child.folder && recursive) {
            Walk(path, recursive, labeller);
        } else {
            labeller.Add(std::move(path));
        }
    }
}

void LabelArgument(const std::string& argument, bool recursive, Labeller& labeller) {
    const tool::Look look = tool::LookAt(argument);
    switch (look.kind) {
        case tool::NameKind::Folder:
            Walk(argument, recursive, labeller);
            break;
        case tool::NameKind::File:
            labeller.Add(argument);
            break;
        case tool::NameKind::Missing:
        case tool::NameKind::Unreachable:
            labeller.Problem(argument, look.error);
            break;
    }
}

// Labels each name in a names file as it is read, so that a long list from
// a pipe flows.  Returns false when the file cannot be read.
bool LabelNamesFile(const NamesFile& names, bool recursive, Labeller& labeller) {
    std::FILE* in = names.file == "-" ? stdin : std::fopen(names.file.c_str(), "rb");
    if (in == nullptr) {
        labeller.Problem(names.file, std::string("cannot read names: ") + std::strerror(errno));
        return false;
    }
    if (in == stdin) {
        tool::UseBinaryMode(stdin);
    }
    std::string name;
    auto take = [&] {
#if defined(_WIN32)
        if (names.separator == '\n' && !name.empty() && name.back() == '\r') {
            name.pop_back();  // Windows names never end in CR; its text files do
        }
#endif
        if (!name.empty()) {
            LabelArgument(name, recursive, labeller);
        }
        name.clear();
    };
    std::array<char, 65536> chunk{};
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0) {
        for (std::size_t i = 0; i < got; ++i) {
            if (chunk[i] == names.separator) {
                take();
            } else {
                name += chunk[i];
            }
        }
    }
    take();
    const bool readFailed = std::ferror(in) != 0;
    const int readError = errno;
    if (in != stdin) {
        std::fclose(in);
    }
    if (readFailed) {
        labeller.Problem(names.file, std::string("cannot read names: ") + std::strerror(readError));
        return false;
    }
    return true;
}

// The index of the module's "Glyphset" field, found the way a host finds
// fields: by asking for index 0, 1, ... until there are no more.
std::optional<std::int32_t> FindField(host::PluginModule& module, std::string& offered) {
    std::array<char, 256> name{};
    std::array<char, 256> units{};
    for (std::int32_t index = 0; index < 1024; ++index) {
        name.fill('\0');
        const std::int32_t type =
            module.GetSupportedField(index, name.data(), units.data(), static_cast<std::int32_t>(name.size()));
        if (type == host::ft_nomorefields) {
            break;
        }
        const std::string_view found(name.data(), ::strnlen(name.data(), name.size()));
        if (found == FieldName && type == host::ft_string) {
            return index;
        }
        offered += (offered.empty() ? "" : ", ") + ("\"" + std::string(found) + "\"");
    }
    return std::nullopt;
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

    if (options.paths.empty() && options.namesFiles.empty()) {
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
    std::string offered;
    const auto field = FindField(module, offered);
    if (!field) {
        std::fprintf(stderr, "glyphset: module %s has no text field named \"%s\" (it offers %s)\n", modulePath.c_str(),
                     FieldName.data(), offered.empty() ? "no field at all" : offered.c_str());
        return ExitTrouble;
    }

    if (options.style.form == tool::Form::Null) {
        tool::UseBinaryMode(stdout);
    }
    Labeller labeller(module, *field, options);
    for (const std::string& path : options.paths) {
        LabelArgument(path, options.recursive, labeller);
    }
    for (const NamesFile& names : options.namesFiles) {
        LabelNamesFile(names, options.recursive, labeller);
    }
    labeller.Flush();
    if (options.summary) {
        labeller.PrintSummary();
    }
    FlushOutput();
    return labeller.Failed() ? ExitTrouble : ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const WriteError& error) {
        std::fprintf(stderr, "glyphset: cannot write output: %s\n", std::strerror(error.error));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "glyphset: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "glyphset: unexpected failure\n");
    }
    return ExitTrouble;
}
