// glyphset: labels files with the plug-in exactly as a file manager would,
// by loading the module and asking it for the "Glyphset" field.  This file
// only wires the stages: parse, settings, load the module, label or
// convert, exit status.
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/exit_status.hpp"
#include "cli/help.hpp"
#include "cli/options.hpp"
#include "cli/program_arguments.hpp"
#include "cli/settings.hpp"
#include "convert/convert.hpp"
#include "glyphset/field.hpp"
#include "host/plugin_host.hpp"
#include "host/program_file.hpp"
#include "label/field.hpp"
#include "label/labeller.hpp"
#include "output/console.hpp"
#include "output/console_system.hpp"
#include "sinks.hpp"
#include "walk/walk.hpp"

namespace host = glyphset::host;
namespace tool = glyphset::tool;

namespace {

// --to-utf8 and --undo-utf8: the walk's files, each labelled by the module
// as for labelling, then judged whole and converted (or restored).
int ConvertAll(const tool::Settings& settings, const host::PluginModule& module, std::int32_t field) {
    tool::ConvertConsole console(settings.showProgress, settings.labelling.style.escape);
    tool::Converter converter(
        settings.conversion, [&](const std::string& path) { return tool::AskKept(module, field, settings.only, path); },
        console);
    // Kept for the exit status: a walk that returns false means ExitTrouble even if the converter
    // reports no failure.
    const bool walked = tool::WalkAll(settings.walk, converter);
    converter.Finish();
    tool::FlushOutput();
    return walked && !converter.Failed() ? tool::ExitOk : tool::ExitTrouble;
}

int LabelAll(const tool::Settings& settings, const host::PluginModule& module, std::int32_t field) {
    // Declared before the labeller, which keeps a reference to it and so has to be destroyed
    // first.
    tool::ConsoleSink sink(settings.showProgress, settings.recordBytes);
    // The worker threads call this at the same time, and it captures by reference: `module` and
    // `settings` must outlive the labeller, whose destructor joins those threads.
    tool::Labeller labeller([&](const std::string& path) { return tool::AskKept(module, field, settings.only, path); },
                            settings.labelling, sink);
    tool::WalkAll(settings.walk, labeller);
    // Push sends a batch off only when it is full, so the last one is still waiting here: with
    // batches of 4096, 5000 files from a few folders leave 904. The counts and the failure flag
    // are set as batches are printed, so both are complete only after this call.
    labeller.Flush();
    if (settings.summary) {
        // Comes after the flush, since printing a batch ends with another progress call.
        sink.ClearProgress();
        if (!tool::WriteSummary(settings.labelling.style, settings.labelling.quiet, labeller.Counts())) {
            return tool::ExitTrouble;
        }
    }
    tool::FlushOutput();
    return labeller.Failed() ? tool::ExitTrouble : tool::ExitOk;
}

int Run(int argc, char** argv) {
    // From here on `argv` points into these strings, so the vector must not grow or change while
    // `pointers` is in use.
    std::vector<std::string> arguments = tool::ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    pointers.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    // Keeps the rule that argv[argc] is null. It is not counted: two arguments give three pointers
    // and an `argc` of 2.
    pointers.push_back(nullptr);
    argc = static_cast<int>(arguments.size());
    argv = pointers.data();
    tool::Options options;
    try {
        options = tool::ParseArguments(argc, argv);
    } catch (const tool::UsageError& error) {
        tool::Complain(error.message);
        static_cast<void>(tool::WriteErrorStream("Try 'glyphset --help' for more information.\n"));
        return tool::ExitUsage;
    }
    // Help and version are answered before any settings are resolved or a module loaded, so they
    // work where either would fail.
    if (options.action == tool::Options::Action::Help) {
        tool::Write(tool::HelpText());
        tool::FlushOutput();
        return tool::ExitOk;
    }
    if (options.action == tool::Options::Action::Version) {
        tool::Write("glyphset " GLYPHSET_VERSION "\n");
        tool::FlushOutput();
        return tool::ExitOk;
    }

    std::string problem;
    // `options` is moved from here, which is why the action is read from `settings` further down.
    const std::optional<tool::Settings> settings =
        tool::Resolve(std::move(options), host::ProgramFile(argc > 0 ? argv[0] : nullptr),
                      {GLYPHSET_INSTALLED_MODULE_FOLDER, GLYPHSET_INSTALLED_DATA_FOLDER}, problem);
    if (!settings) {
        tool::Complain(problem);
        return tool::ExitTrouble;
    }

    // Lives until Run returns, because the questions put by ConvertAll and LabelAll hold a
    // reference to it.
    host::PluginModule module;
    if (!module.Load(settings->module)) {
        tool::Complain(module.Error());
        return tool::ExitTrouble;
    }
    std::string offered;
    const auto field = tool::FindField(module, offered);
    if (!field) {
        tool::Complain("module " + settings->module + " has no text field named \"" +
                       std::string(glyphset::field::Name) + "\" (it offers " +
                       (offered.empty() ? std::string("no field at all") : offered) + ")");
        return tool::ExitTrouble;
    }

    if (settings->action == tool::Options::Action::ToUtf8 || settings->action == tool::Options::Action::UndoUtf8) {
        return ConvertAll(*settings, module, *field);
    }
    return LabelAll(*settings, module, *field);
}

// Every failure ends in a message and an exit status.
int RunCatching(int argc, char** argv) {
    // WriteError has its own handler because its error number has to be turned into text. Each
    // handler only prints, then falls through to the shared ExitTrouble below; usage errors never
    // get here, as Run returns their status itself.
    try {
        return Run(argc, argv);
    } catch (const tool::WriteError& error) {
        tool::Complain("cannot write output: " + std::string(std::strerror(error.error)));
    } catch (const std::exception& error) {
        tool::Complain(error.what());
    } catch (...) {
        tool::Complain("unexpected failure");
    }
    return tool::ExitTrouble;
}

}  // namespace

int main(int argc, char** argv) {
    // Failures come back as a status, not an exception, so the window is held after a failed run
    // too, with its message already written.
    const int status = RunCatching(argc, argv);
    tool::HoldWindowIfAlone();
    return status;
}
