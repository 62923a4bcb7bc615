// glyphset: labels files with the plug-in exactly as a file manager would,
// by loading the module and asking it for the "Glyphset" field.
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "console_system.hpp"
#include "host/plugin_host.hpp"
#include "labeller.hpp"
#include "names.hpp"
#include "options.hpp"
#include "records.hpp"
#include "shipped.hpp"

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
constexpr auto ProgressInterval = std::chrono::milliseconds(250);

// Standard output could not be written: the run stops there.
struct WriteError {
    int error = 0;
};

// Writes to standard output, and stops the run at the first failure.
void Write(std::string_view text, tool::TextBytes bytes = tool::TextBytes::Ansi) {
    if (!tool::WriteText(stdout, text, bytes)) {
        throw WriteError{errno};
    }
}

void FlushOutput() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        throw WriteError{errno};
    }
}

// A message on standard error.  On a terminal the names in it are escaped
// like those on standard output, so that none can move the cursor.
void Complain(const std::string& text) {
#if defined(_WIN32)
    const bool escape = false;  // Windows names hold no control characters
#else
    const bool escape = tool::IsTerminal(stderr);
#endif
    std::string line = "glyphset: ";
    line.append(escape ? tool::EscapeControls(text) : text).append("\n");
    // A name read from a UTF-16 list may hold U+0000: the message names it
    // whole instead of ending there.
    for (std::size_t at = line.find('\0'); at != std::string::npos; at = line.find('\0', at)) {
        line.replace(at, 1, "<U+0000>");
    }
    static_cast<void>(tool::WriteText(stderr, line, tool::TextBytes::Ansi));
}

// "A", "A or B": the places something was looked for.
std::string Listed(const std::vector<std::string>& places) {
    std::string text;
    for (const std::string& place : places) {
        text.append(text.empty() ? "" : " or ").append(place);
    }
    return text;
}

// The samples the bare command labels, or the reason there are none.
std::optional<fs::path> FindSamples(const std::string& programFile, std::string& problem) {
    const std::vector<std::string> places = tool::ShippedPlaces(programFile, "samples", GLYPHSET_INSTALLED_DATA_FOLDER);
    std::optional<fs::path> samples = tool::FirstShipped(places, true);
    std::error_code ec;
    if (samples && fs::is_empty(*samples, ec)) {
        problem = "the samples folder " + tool::NameOf(*samples) + " is empty; name files or folders to label";
        return std::nullopt;
    }
    if (!samples) {
        problem = places.empty() ? "cannot tell where glyphset itself is, so no samples folder was found"
                                 : "no samples folder in " + Listed(places);
        problem += "; name files or folders to label";
    }
    return samples;
}

// The module installed with the program; when there is none, the message
// says where it was looked for.
std::optional<std::string> FindModule(const std::string& programFile, std::string& problem) {
    const std::vector<std::string> places =
        tool::ShippedPlaces(programFile, host::ModuleFileName(), GLYPHSET_INSTALLED_MODULE_FOLDER);
    if (const std::optional<fs::path> module = tool::FirstShipped(places, false)) {
        return tool::NameOf(*module);
    }
    problem = places.empty() ? std::string("cannot tell where glyphset itself is, so its module ") +
                                   host::ModuleFileName() + " was not found"
                             : "no module " + std::string(host::ModuleFileName()) + " in " + Listed(places);
    problem += "; name one with --module FILE";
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
    explicit Progress(bool shown) : shown_(shown), escapes_(shown && tool::UseEscapeSequences(stderr)) {}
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
        const int width = std::fprintf(stderr, "\rglyphset: %zu files, %.0f files/s ", done, rate);
        std::fflush(stderr);
        width_ = std::max(width_, width > 0 ? static_cast<std::size_t>(width) : 0);
        drawn_ = true;
    }

    void Clear() {
        if (drawn_) {
            // A console without escape sequences is cleared with spaces.
            if (escapes_) {
                std::fputs("\r\033[K", stderr);
            } else {
                std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
            }
            std::fflush(stderr);
            drawn_ = false;
        }
    }

private:
    bool shown_;
    bool escapes_;
    bool drawn_ = false;
    std::size_t width_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_ = start_;
};

// Where the labels go: records to standard output, problems to standard
// error once what came before them is out, progress to a terminal.
class ConsoleSink final : public tool::LabelSink {
public:
    ConsoleSink(bool showProgress, tool::TextBytes bytes) : progress_(showProgress), bytes_(bytes) {}

    void Write(std::string_view records) override { ::Write(records, bytes_); }

    void Report(const std::string& path, const std::string& problem) override {
        FlushOutput();
        progress_.Clear();
        Complain(path + ": " + problem);
    }

    void Progress(std::size_t done) override { progress_.Update(done); }

    void ClearProgress() { progress_.Clear(); }

private:
    ::Progress progress_;
    tool::TextBytes bytes_;
};

// What the module says for one path.  A file manager first asks with the
// delay flag and, told to wait, asks again without it from a background
// thread; do the same.
std::string Ask(host::PluginModule& module, std::int32_t field, const std::string& name) {
    const std::optional<std::string> asked = tool::ModuleName(name);
    if (!asked) {
        return "?";  // the walk reports such names before they get here
    }
    const std::string& path = *asked;
    std::array<char, ValueBufferSize> value{};
    static_cast<void>(
        module.GetValue(path.c_str(), field, 0, value.data(), ValueBufferSize, host::CONTENT_DELAYIFSLOW));
    const std::int32_t type = module.GetValue(path.c_str(), field, 0, value.data(), ValueBufferSize, 0);
    if (type != host::ft_string) {
        return "?";
    }
    return {value.data(), ::strnlen(value.data(), value.size())};
}

// Lists a folder in byte-wise name order; subfolders are entered when
// recursive, but never through a symbolic link, so the walk cannot loop.
// The folder is closed before its subfolders are entered, so that depth
// costs no open descriptors.
void Walk(const std::string& folder, bool recursive, tool::Labeller& labeller) {
    std::vector<tool::Child> children;
    std::string error;
    if (!tool::ListFolder(folder, children, error)) {
        labeller.Problem(folder, error);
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

void LabelArgument(const std::string& name, bool recursive, tool::Labeller& labeller) {
    const std::string argument = tool::NativeName(name);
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
bool LabelNamesFile(const tool::NamesFile& names, bool recursive, tool::Labeller& labeller) {
    std::FILE* in = names.file == "-" ? stdin : tool::OpenForReading(names.file);
    if (in == nullptr) {
        const int openError = errno;
        labeller.Problem(names.file, std::string("cannot read names: ") + std::strerror(openError));
        return false;
    }
    if (in == stdin) {
        tool::UseBinaryMode(stdin);
    }
    tool::ListDecoder decoder = tool::NamesListDecoder(names.separator);
    std::vector<std::string> read;
    auto take = [&] {
        for (const std::string& name : read) {
            LabelArgument(name, recursive, labeller);
        }
        read.clear();
    };
    std::array<char, 65536> chunk{};
    std::size_t got = 0;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0) {
        decoder.Feed({chunk.data(), got}, read);
        take();
    }
    // The reason is the failed read's, before the last name is looked at.
    const int readError = std::ferror(in) != 0 ? errno : 0;
    decoder.Finish(read);
    take();
    if (in != stdin) {
        std::fclose(in);
    }
    if (readError != 0) {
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
        offered.append(offered.empty() ? "\"" : ", \"").append(found).append("\"");
    }
    return std::nullopt;
}

void LabelEverything(const tool::Options& options, tool::Labeller& labeller) {
    for (const std::string& argument : options.paths) {
        std::vector<std::string> names;
        std::string problem;
        if (!tool::ExpandWildcards(argument, names, problem)) {
            labeller.Problem(argument, problem);
        }
        for (const std::string& path : names) {
            LabelArgument(path, options.recursive, labeller);
        }
    }
    for (const tool::NamesFile& names : options.namesFiles) {
        LabelNamesFile(names, options.recursive, labeller);
    }
    labeller.Flush();
}

int Run(int argc, char** argv) {
    std::vector<std::string> arguments = tool::ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    pointers.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    argc = static_cast<int>(arguments.size());
    argv = pointers.data();
    tool::Options options;
    try {
        options = tool::ParseArguments(argc, argv);
    } catch (const tool::UsageError& error) {
        Complain(error.message);
        static_cast<void>(
            tool::WriteText(stderr, "Try 'glyphset --help' for more information.\n", tool::TextBytes::Ansi));
        return ExitUsage;
    }
    if (options.action == tool::Options::Action::Help) {
        Write(tool::HelpText());
        FlushOutput();
        return ExitOk;
    }
    if (options.action == tool::Options::Action::Version) {
        Write("glyphset " GLYPHSET_VERSION "\n");
        FlushOutput();
        return ExitOk;
    }
    // Exact bytes are what -0 and --json promise; a terminal gets names it
    // can show safely.
#if !defined(_WIN32)  // Windows names hold no control characters
    options.style.escape = options.style.form == tool::Form::Columns && tool::IsTerminal(stdout);
#endif

    const std::string programFile = tool::ProgramFile(argc > 0 ? argv[0] : nullptr);
    std::string problem;
    if (options.paths.empty() && options.namesFiles.empty()) {
        const auto samples = FindSamples(programFile, problem);
        if (!samples) {
            Complain(problem);
            return ExitTrouble;
        }
        options.paths.push_back(tool::NameOf(ShownPath(*samples)));
    }

    std::string modulePath = options.module;
    if (modulePath.empty()) {
        const auto found = FindModule(programFile, problem);
        if (!found) {
            Complain(problem);
            return ExitTrouble;
        }
        modulePath = *found;
    }
    host::PluginModule module;
    if (!module.Load(modulePath)) {
        const std::string foreign = tool::ForeignModule(modulePath);
        Complain(foreign.empty() ? module.Error() : "module " + modulePath + " " + foreign);
        return ExitTrouble;
    }
    std::string offered;
    const auto field = FindField(module, offered);
    if (!field) {
        Complain("module " + modulePath + " has no text field named \"" + std::string(FieldName) + "\" (it offers " +
                 (offered.empty() ? std::string("no field at all") : offered) + ")");
        return ExitTrouble;
    }

    if (options.style.form == tool::Form::Null) {
        tool::UseBinaryMode(stdout);
    }
    const bool json = options.style.form == tool::Form::Json;
    ConsoleSink sink(options.quiet && tool::IsTerminal(stderr), json ? tool::TextBytes::Utf8 : tool::TextBytes::Ansi);
    tool::Labeller labeller([&module, &field](const std::string& path) { return Ask(module, *field, path); },
                            {options.jobs, options.quiet, options.style, options.only}, sink);
    LabelEverything(options, labeller);
    if (options.summary) {
        sink.ClearProgress();
        std::string text = options.style.form == tool::Form::Columns && !options.quiet ? "\n" : "";
        tool::AppendSummary(text, json, labeller.Counts());
        if (options.style.form == tool::Form::Null) {
            // Standard output holds NUL-ended records only.
            FlushOutput();
            static_cast<void>(tool::WriteText(stderr, text, tool::TextBytes::Ansi));
        } else {
            Write(text, json ? tool::TextBytes::Utf8 : tool::TextBytes::Ansi);
        }
    }
    FlushOutput();
    return labeller.Failed() ? ExitTrouble : ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const WriteError& error) {
        Complain("cannot write output: " + std::string(std::strerror(error.error)));
    } catch (const std::exception& error) {
        Complain(error.what());
    } catch (...) {
        Complain("unexpected failure");
    }
    return ExitTrouble;
}
