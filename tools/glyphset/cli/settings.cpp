#include "cli/settings.hpp"

#include <cstddef>
#include <cstdio>
#include <utility>

#include "cli/limits.hpp"
#include "install/shipped.hpp"
#include "output/records.hpp"

namespace glyphset::tool {

std::optional<Settings> Resolve(Options options, const std::string& programFile, const InstalledFolders& installed,
                                std::string& problem) {
    Settings settings;
    settings.action = options.action;
    settings.summary = options.summary;
    settings.only = std::move(options.only);
    settings.labelling = options.labelling;
    settings.walk = std::move(options.walk);
    LabelSettings& labelling = settings.labelling;

    // Exact bytes are what -0 and --json promise; a terminal gets names it
    // can show safely.
    labelling.style.escape = labelling.style.form == Form::Columns && NamesHoldControls() && IsTerminal(stdout);
    settings.showProgress = labelling.quiet && IsTerminal(stderr);
    // Paths for other programs to read back exactly are UTF-8, which holds
    // every name; lines for people are in the code page their tools read.
    const bool exact =
        labelling.style.form == Form::Json || labelling.style.form == Form::Null || labelling.style.pathsOnly;
    settings.recordBytes = exact ? TextBytes::Utf8 : TextBytes::ConsoleCodePage;
    const bool converting = options.action == Options::Action::ToUtf8 || options.action == Options::Action::UndoUtf8;
    if (labelling.style.form == Form::Null && !converting) {
        UseBinaryMode(stdout);
    }

    // The descriptor limit, asked once: every budget below is a share of it.
    const std::size_t limit = RaiseDescriptorLimit();
    labelling.jobs = JobsWithinLimits(limit, labelling.jobs);
    labelling.foldersPerBatch = FoldersPerBatchWithinLimits(limit, labelling.jobs);
    settings.walk.folderBudget = FolderBudget(limit);
    settings.conversion = {options.action == Options::Action::UndoUtf8, options.dryRun, labelling.quiet,
                           ConversionFoldersWithinLimits(limit)};

    if (settings.walk.paths.empty() && settings.walk.namesFiles.empty()) {
        const auto samples = FindSamples(programFile, installed.data, problem);
        if (!samples) {
            return std::nullopt;
        }
        settings.walk.paths.push_back(*samples);
    }
    settings.module = options.module;
    if (settings.module.empty()) {
        const auto found = FindModule(programFile, installed.module, problem);
        if (!found) {
            return std::nullopt;
        }
        settings.module = *found;
    }
    return settings;
}

}  // namespace glyphset::tool
