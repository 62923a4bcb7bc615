// The command line: what the user asked for, and the help text that is also
// the manual page.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "records.hpp"

namespace glyphset::tool {

struct NamesFile {
    std::string file;
    char separator = '\n';
};

struct Options {
    enum class Action { Label, ToUtf8, UndoUtf8, Help, Version };
    Action action = Action::Label;
    bool dryRun = false;  // with ToUtf8 or UndoUtf8: say what would be done, write nothing
    std::vector<std::string> paths;
    std::vector<NamesFile> namesFiles;  // in the order given
    std::string module;
    std::set<std::string, std::less<>> only;  // labels as the module gives them
    RecordStyle style;
    bool recursive = false;
    bool summary = false;
    bool quiet = false;
    unsigned jobs = 0;  // 0: one per core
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
