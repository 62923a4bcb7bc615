// The built glyphset run as a child process, as a user runs it: the
// command lines, the shell around them, what a run prints and how it
// exits, and the golden outputs of the samples: what the tool's tests of
// every stage use where they run the whole program.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "support/bytes.hpp"
#include "support/scratch_folder.hpp"

namespace glyphset::testing {

inline const std::filesystem::path Tool = GLYPHSET_TOOL;
inline const std::filesystem::path Samples = GLYPHSET_SAMPLES;
inline const std::filesystem::path HalfPlugin = GLYPHSET_HALF_PLUGIN;
inline const std::filesystem::path GoldenFolder = GLYPHSET_GOLDEN;
// Where the golden outputs were made: the folder that holds samples/.
inline const std::filesystem::path SourceFolder = Samples.parent_path();

// A hang must fail the test, not stall the whole suite.
inline constexpr std::string_view Watchdog = "timeout 60";

struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string Quote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// An expected output: "$ glyphset ARG..." on the first line, then exactly
// what the tool prints on standard output when run with those arguments from
// the folder that holds samples/ (the top of the source tree).
struct Golden {
    std::vector<std::string> args;
    std::string out;
};

inline Golden ReadGolden(const std::filesystem::path& file) {
    const std::string text = ReadFile(file);
    constexpr std::string_view Prompt = "$ glyphset";
    Golden golden;
    const std::size_t lineEnd = text.find('\n');
    if (!text.starts_with(Prompt) || lineEnd == std::string::npos) {
        ADD_FAILURE() << file << " does not begin with a line \"" << Prompt << " ARG...\"";
        return golden;
    }
    std::istringstream words(text.substr(Prompt.size(), lineEnd - Prompt.size()));
    for (std::string word; words >> word;) {
        golden.args.push_back(word);
    }
    golden.out = text.substr(lineEnd + 1);
    return golden;
}

inline Golden ReadGoldenNamed(std::string_view name) {
    return ReadGolden(GoldenFolder / (std::string(name) + ".out"));
}

// The tool and its arguments, quoted for the shell.
inline std::string Unwatched(const std::vector<std::string>& args) {
    std::string command = Quote(Tool.string());
    for (const std::string& arg : args) {
        command.append(" ").append(Quote(arg));
    }
    return command;
}

inline std::string Command(const std::vector<std::string>& args) {
    return std::string(Watchdog) + " " + Unwatched(args);
}

// Runs a shell command line; stderr goes to a file outside every tree the
// tests look at.
inline Result RunShell(const std::string& commandLine) {
    const std::filesystem::path errFile =
        std::filesystem::temp_directory_path() / ("glyphset-cli-stderr-" + std::to_string(::getpid()));
    const std::string command = "{ " + commandLine + "; } 2>" + Quote(errFile.string());

    Result result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return result;
    }
    std::array<char, 4096> chunk{};
    for (std::size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) {
        result.out.append(chunk.data(), got);
    }
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = ReadFile(errFile);
    std::filesystem::remove(errFile);
    return result;
}

// Runs the tool in `cwd` with the given arguments.
inline Result RunTool(const std::vector<std::string>& args,
                      const std::filesystem::path& cwd = std::filesystem::current_path()) {
    return RunShell("cd " + Quote(cwd.string()) + " && " + Command(args));
}

// The same, with `input` on standard input.
inline Result RunToolWithInput(const std::vector<std::string>& args, std::string_view input) {
    const glyphset::testing::ScratchFolder folder("glyphset-cli-input");
    const std::string file = folder.Write("input", input);
    return RunShell(Command(args) + " <" + Quote(file));
}

// Runs a command line on a terminal: script(1) gives it one, standard
// error included; its line ends become CR LF.
inline Result OnTerminal(const std::string& command) {
    Result result = RunShell("script -qec " + Quote(command) + " /dev/null");
    std::erase(result.out, '\r');
    return result;
}

// Runs a command line as a user without privileges, so that permissions
// hold: as root through setpriv as nobody, otherwise as it is.  Empty when
// that cannot be done here.
inline std::string AsUnprivileged(const std::string& commandLine) {
    const std::string shell = "cd / && " + commandLine;
    if (::getuid() != 0) {
        return "bash -c " + Quote(shell);
    }
    const std::string asNobody = "setpriv --reuid=nobody --regid=nogroup --clear-groups bash -c ";
    // The tool must be within nobody's reach, as it is in a usual tree.
    if (RunShell(asNobody + Quote("test -x " + Quote(Tool.string()))).exitCode != 0) {
        return {};
    }
    return asNobody + Quote(shell);
}

// Shell words that close what a test runner left open beyond the standard
// streams, so that a descriptor limit counts the tool's own alone.
inline constexpr std::string_view ClosingInherited =
    "for fd in /proc/$BASHPID/fd/*; do fd=${fd##*/}; if ((fd > 2)); then eval \"exec $fd>&-\"; fi; done; ";

// One line of the tool's plain output below a folder: the label column as
// printed (padded to nine), then the path from the folder.
struct Labelled {
    std::string column;
    std::string name;
};

// What the tool prints for `expected`, the entries below `folder`.
inline std::string Listing(const std::vector<Labelled>& expected, const std::string& folder) {
    std::string text;
    for (const Labelled& entry : expected) {
        text.append(entry.column).append(folder).append("/").append(entry.name).append("\n");
    }
    return text;
}

}  // namespace glyphset::testing
