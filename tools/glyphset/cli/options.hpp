// The command line: what the user asked for, and the help text that is also
// the manual page.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "output/records.hpp"

namespace glyphset::tool {

struct NamesFile {
    std::string file;
    char separator = '\n';
};

// What the labeller needs from the command line (labeller.hpp).
struct LabelSettings {
    unsigned jobs = 1;
    bool quiet = false;                       // count, but print no record
    RecordStyle style;                        // how each record is printed
    std::set<std::string, std::less<>> only;  // labels to keep, as the module gives them; empty keeps all
};

struct Options {
    enum class Action { Label, ToUtf8, UndoUtf8, Help, Version };
    Action action = Action::Label;
    bool dryRun = false;  // with ToUtf8 or UndoUtf8: say what would be done, write nothing
    std::vector<std::string> paths;
    std::vector<NamesFile> namesFiles;  // in the order given
    std::string module;
    bool recursive = false;
    bool summary = false;
    LabelSettings labelling;
};

// A command line that asks for nothing sensible; the message says why.
struct UsageError {
    std::string message;
};

// Reads the command line; throws UsageError.  Only an escaping choice is
// left to the caller, who knows where the output goes.
[[nodiscard]] Options ParseArguments(int argc, char** argv);

[[nodiscard]] std::string HelpText();

}  // namespace glyphset::tool
