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

#include "console.hpp"
#include "console_system.hpp"
#include "convert.hpp"
#include "glyphset/contplug.hpp"
#include "glyphset/field.hpp"
#include "host/plugin_host.hpp"
#include "host/program_file.hpp"
#include "labeller.hpp"
#include "names.hpp"
#include "options.hpp"
#include "records.hpp"
#include "shipped.hpp"
#include "walk.hpp"

namespace fs = std::filesystem;
namespace contplug = glyphset::contplug;
namespace host = glyphset::host;
namespace tool = glyphset::tool;

namespace {

constexpr int ExitOk = 0;
constexpr int ExitTrouble = 1;
constexpr int ExitUsage = 2;

constexpr std::string_view FieldName = glyphset::field::Name;
// Room for any label with space to spare, as a file manager would give.
constexpr std::int32_t ValueBufferSize = 256;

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

// What the module says for one path.  A file manager first asks with the
// delay flag and, told to wait, asks again without it from a background
// thread; do the same.
// The empty label of a process out of descriptors or memory would be a
// lie: that is an error instead.  `name` is the name as the tool keeps it;
// the module is handed the name a file manager would hand it.
tool::Answer Ask(host::PluginModule& module, std::int32_t field, const std::string& name) {
    const std::optional<std::string> asked = tool::ModuleName(name);
    if (!asked) {
        return {"?"};  // the walk reports such names before they get here
    }
    const std::string& path = *asked;
    std::array<char, ValueBufferSize> value{};
    static_cast<void>(
        module.GetValue(path.c_str(), field, 0, value.data(), ValueBufferSize, contplug::CONTENT_DELAYIFSLOW));
    const std::int32_t type = module.GetValue(path.c_str(), field, 0, value.data(), ValueBufferSize, 0);
    if (type != contplug::ft_string) {
        return {"?"};
    }
    std::string label(value.data(), ::strnlen(value.data(), value.size()));
    if (label.empty()) {
        std::string lacking = tool::ResourcesLacking(path);
        if (!lacking.empty()) {
            return {{}, "cannot be read: " + lacking};
        }
    }
    return {std::move(label)};
}

// The conversion's lines on standard output, its skips on standard error,
// progress on a terminal while -q keeps standard output quiet.
class ConvertConsole final : public tool::ConvertReport {
public:
    ConvertConsole(bool showProgress, bool escape) : progress_(showProgress), escape_(escape) {}

    void Line(const std::string& text) override {
        progress_.Clear();
        tool::Write((escape_ ? tool::EscapeControls(text) : text) + "\n");
    }

    void Skipped(const std::string& path, const std::string& why) override {
        tool::FlushOutput();
        progress_.Clear();
        tool::Complain(path + ": " + why);
    }

    void Progress(std::size_t done) override { progress_.Update(done); }

private:
    tool::Progress progress_;
    bool escape_;
};

// --to-utf8 and --undo-utf8: the walk's files, each labelled by the module
// as for labelling, then judged whole and converted (or restored).
int ConvertAll(const tool::Options& options, host::PluginModule& module, std::int32_t field) {
    const bool escape = options.labelling.style.escape;
    ConvertConsole console(options.labelling.quiet && tool::IsTerminal(stderr), escape);
    tool::Converter converter(
        {options.action == tool::Options::Action::UndoUtf8, options.dryRun, options.labelling.quiet},
        [&](const std::string& path) {
            std::string label = Ask(module, field, path).label;
            return options.labelling.only.empty() || options.labelling.only.contains(label) ? label : std::string("?");
        },
        console);
    const bool walked = tool::WalkAll(options, converter);
    converter.Finish();
    tool::FlushOutput();
    return walked && !converter.Failed() ? ExitOk : ExitTrouble;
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
        if (type == contplug::ft_nomorefields) {
            break;
        }
        const std::string_view found(name.data(), ::strnlen(name.data(), name.size()));
        if (found == FieldName && type == contplug::ft_string) {
            return index;
        }
        offered.append(offered.empty() ? "\"" : ", \"").append(found).append("\"");
    }
    return std::nullopt;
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
        tool::Complain(error.message);
        static_cast<void>(tool::WriteErrorStream("Try 'glyphset --help' for more information.\n"));
        return ExitUsage;
    }
    if (options.action == tool::Options::Action::Help) {
        tool::Write(tool::HelpText());
        tool::FlushOutput();
        return ExitOk;
    }
    if (options.action == tool::Options::Action::Version) {
        tool::Write("glyphset " GLYPHSET_VERSION "\n");
        tool::FlushOutput();
        return ExitOk;
    }
    // Exact bytes are what -0 and --json promise; a terminal gets names it
    // can show safely.
    options.labelling.style.escape =
        options.labelling.style.form == tool::Form::Columns && tool::NamesHoldControls() && tool::IsTerminal(stdout);
    tool::RaiseDescriptorLimit();
    options.labelling.jobs = tool::JobsWithinLimits(options.labelling.jobs);

    const std::string programFile = host::ProgramFile(argc > 0 ? argv[0] : nullptr);
    std::string problem;
    if (options.paths.empty() && options.namesFiles.empty()) {
        const auto samples = FindSamples(programFile, problem);
        if (!samples) {
            tool::Complain(problem);
            return ExitTrouble;
        }
        options.paths.push_back(tool::NameOf(ShownPath(*samples)));
    }

    std::string modulePath = options.module;
    if (modulePath.empty()) {
        const auto found = FindModule(programFile, problem);
        if (!found) {
            tool::Complain(problem);
            return ExitTrouble;
        }
        modulePath = *found;
    }
    host::PluginModule module;
    if (!module.Load(modulePath)) {
        tool::Complain(module.Error());
        return ExitTrouble;
    }
    std::string offered;
    const auto field = FindField(module, offered);
    if (!field) {
        tool::Complain("module " + modulePath + " has no text field named \"" + std::string(FieldName) +
                       "\" (it offers " + (offered.empty() ? std::string("no field at all") : offered) + ")");
        return ExitTrouble;
    }

    if (options.action == tool::Options::Action::ToUtf8 || options.action == tool::Options::Action::UndoUtf8) {
        return ConvertAll(options, module, *field);
    }
    if (options.labelling.style.form == tool::Form::Null) {
        tool::UseBinaryMode(stdout);
    }
    const bool json = options.labelling.style.form == tool::Form::Json;
    tool::ConsoleSink sink(options.labelling.quiet && tool::IsTerminal(stderr),
                           json ? tool::TextBytes::Utf8 : tool::TextBytes::Ansi);
    tool::Labeller labeller([&module, &field](const std::string& path) { return Ask(module, *field, path); },
                            options.labelling, sink);
    tool::WalkAll(options, labeller);
    labeller.Flush();
    if (options.summary) {
        sink.ClearProgress();
        std::string text = options.labelling.style.form == tool::Form::Columns && !options.labelling.quiet ? "\n" : "";
        tool::AppendSummary(text, json, labeller.Counts());
        if (options.labelling.style.form == tool::Form::Null) {
            // Standard output holds NUL-ended records only.
            tool::FlushOutput();
            if (!tool::WriteErrorStream(text)) {
                return ExitTrouble;
            }
        } else {
            tool::Write(text, json ? tool::TextBytes::Utf8 : tool::TextBytes::Ansi);
        }
    }
    tool::FlushOutput();
    return labeller.Failed() ? ExitTrouble : ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const tool::WriteError& error) {
        tool::Complain("cannot write output: " + std::string(std::strerror(error.error)));
    } catch (const std::exception& error) {
        tool::Complain(error.what());
    } catch (...) {
        tool::Complain("unexpected failure");
    }
    return ExitTrouble;
}
