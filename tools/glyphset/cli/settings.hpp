// The settings step: the command line as parsed, with everything it leaves
// to the environment decided before anything runs, so that every later
// stage reads settings and asks the system nothing about them: where the
// output goes (a terminal gets names it can show safely, and a progress
// line for -q), the process's descriptor limit (threads and folders held),
// and the files installed with the program (the module, the samples the
// bare command labels).
#pragma once

#include <optional>
#include <string>

#include "cli/options.hpp"
#include "convert/convert_settings.hpp"
#include "label/answer.hpp"
#include "label/label_settings.hpp"
#include "output/console_system.hpp"
#include "walk/walk_request.hpp"

namespace glyphset::tool {

struct Settings {
    Options::Action action = Options::Action::Label;  // Label, ToUtf8 or UndoUtf8
    bool summary = false;
    WalkRequest walk;  // the samples where nothing was named
    LabelSettings labelling;
    ConvertSettings conversion;  // for --to-utf8 and --undo-utf8
    LabelSet only;
    std::string module;         // the module to load, found
    bool showProgress = false;  // -q on a terminal: the progress line on standard error
    TextBytes recordBytes = TextBytes::ConsoleCodePage;
};

// Where an installation puts the module and the samples, relative to the
// program's own folder.
struct InstalledFolders {
    std::string module;
    std::string data;
};

// Resolves `options` for a run of the program `programFile`: raises the
// descriptor limit, and makes standard output binary for -0.  None, with
// the reason in `problem`, when the module or the samples cannot be found.
[[nodiscard]] std::optional<Settings> Resolve(Options options, const std::string& programFile,
                                              const InstalledFolders& installed, std::string& problem);

}  // namespace glyphset::tool
