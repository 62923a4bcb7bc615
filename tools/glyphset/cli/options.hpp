// The command line: what the user asked for.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "label/answer.hpp"
#include "label/label_settings.hpp"
#include "walk/walk_request.hpp"

namespace glyphset::tool {

struct Options {
    enum class Action { Label, ToUtf8, UndoUtf8, Help, Version };
    Action action = Action::Label;
    bool dryRun = false;  // with ToUtf8 or UndoUtf8: say what would be done, write nothing
    WalkRequest walk;     // its folder budget is left to the settings step
    std::string module;   // empty: the one installed with the program
    bool summary = false;
    LabelSet only;            // --only, for labelling and conversion alike
    LabelSettings labelling;  // its escaping, threads and folders left to the settings step
};

// A command line that asks for nothing sensible; the message says why.
struct UsageError {
    std::string message;
};

// Reads the command line; throws UsageError.  What the environment decides
// (where the output goes, the process's limits, the files installed with the
// program) is left to the settings step (settings.hpp).
[[nodiscard]] Options ParseArguments(int argc, char** argv);

}  // namespace glyphset::tool
