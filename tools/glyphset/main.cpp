// glyphset: labels files with the plug-in exactly as a file manager would,
// by loading the module and asking it for the "Glyphset" field.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "cli/limits.hpp"
#include "cli/options.hpp"
#include "cli/program_arguments.hpp"
#include "convert.hpp"
#include "glyphset/field.hpp"
#include "host/plugin_host.hpp"
#include "host/program_file.hpp"
#include "install/shipped.hpp"
#include "label/field.hpp"
#include "label/labeller.hpp"
#include "output/console.hpp"
#include "output/console_system.hpp"
#include "output/records.hpp"
#include "walk/walk.hpp"

namespace host = glyphset::host;
namespace tool = glyphset::tool;

namespace {

constexpr int ExitOk = 0;
constexpr int ExitTrouble = 1;
constexpr int ExitUsage = 2;

// --to-utf8 and --undo-utf8: the walk's files, each labelled by the module
// as for labelling, then judged whole and converted (or restored).
int ConvertAll(const tool::Options& options, host::PluginModule& module, std::int32_t field) {
    const bool escape = options.labelling.style.escape;
    tool::ConvertConsole console(options.labelling.quiet && tool::IsTerminal(stderr), escape);
    tool::Converter converter(
        {options.action == tool::Options::Action::UndoUtf8, options.dryRun, options.labelling.quiet},
        [&](const std::string& path) {
            tool::Answer answer = tool::AskLabel(module, field, path);
            const bool kept = options.labelling.only.empty() || options.labelling.only.contains(answer.label);
            if (!kept) {
                // Left out by --only: the converter is given no label, and
                // passes the file by as it does one nothing could be read from.
                answer.label.clear();
            }
            return answer;
        },
        console);
    const bool walked = tool::WalkAll(options, converter);
    converter.Finish();
    tool::FlushOutput();
    return walked && !converter.Failed() ? ExitOk : ExitTrouble;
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
        const auto samples = tool::FindSamples(programFile, GLYPHSET_INSTALLED_DATA_FOLDER, problem);
        if (!samples) {
            tool::Complain(problem);
            return ExitTrouble;
        }
        options.paths.push_back(*samples);
    }

    std::string modulePath = options.module;
    if (modulePath.empty()) {
        const auto found = tool::FindModule(programFile, GLYPHSET_INSTALLED_MODULE_FOLDER, problem);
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
    const auto field = tool::FindField(module, offered);
    if (!field) {
        tool::Complain("module " + modulePath + " has no text field named \"" + std::string(glyphset::field::Name) +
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
    // Paths for other programs to read back exactly are UTF-8, which holds
    // every name; lines for people are in the code page their tools read.
    const bool exact = json || options.labelling.style.form == tool::Form::Null || options.labelling.style.pathsOnly;
    tool::ConsoleSink sink(options.labelling.quiet && tool::IsTerminal(stderr),
                           exact ? tool::TextBytes::Utf8 : tool::TextBytes::ConsoleCodePage);
    tool::Labeller labeller([&module, &field](const std::string& path) { return tool::AskLabel(module, *field, path); },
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
            tool::Write(text, json ? tool::TextBytes::Utf8 : tool::TextBytes::ConsoleCodePage);
        }
    }
    tool::FlushOutput();
    return labeller.Failed() ? ExitTrouble : ExitOk;
}

// Every failure ends in a message and an exit status.
int RunCatching(int argc, char** argv) {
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

}  // namespace

int main(int argc, char** argv) {
    const int status = RunCatching(argc, argv);
    tool::HoldWindowIfAlone();
    return status;
}
