// The command line: options and their spellings, usage errors, help, and
// the exit codes and messages, with the built glyphset run as a child
// process.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tool_runs.hpp"

namespace fs = std::filesystem;

namespace {

using namespace glyphset::testing;

// Each row runs the tool once and checks its exit code and a fragment of each stream. The rows pin
// the split between code 1, for a path or module that cannot be used, and code 2, for a command
// line that is itself wrong.
TEST(CliExit, CodesAndMessages) {
    const std::string english = (Samples / "english.txt").string();
    const std::string tiny = (Samples / "tiny.txt").string();
    // Nothing creates this file. The rows that use it rely on the temporary folder holding no such
    // name.
    const std::string missing = (fs::temp_directory_path() / "glyphset-no-such-file").string();
    struct Case {
        std::string what;
        std::vector<std::string> args;
        // The two fragments below are substrings to look for. An empty one is found at position 0
        // of any text, so by itself it demands nothing.
        int exitCode;
        std::string outHas;
        std::string errHas;
    };
    // A label line is the label padded to nine columns, then the path: "LAT" and "n/a" are each
    // followed by six spaces. The first row puts the missing path between two good ones and looks
    // for the line of the last, which shows that the run goes on after the failure.
    const std::vector<Case> cases{
        {"missing path, others still labelled", {english, missing, tiny}, 1, "n/a      " + tiny + "\n", missing},
        {"missing path, the first one", {missing, english}, 1, "LAT      " + english + "\n", missing},
        {"module that is a plain file", {"--module", english, tiny}, 1, "", english},
        {"module that does not exist", {"--module", missing, tiny}, 1, "", missing},
        {"library without the entry points",
         {"--module", HalfPlugin.string(), tiny},
         1,
         "",
         "ContentGetSupportedField"},
        {"unknown option", {"--bogus", tiny}, 2, "", "--bogus"},
        {"unknown short option", {"-x", tiny}, 2, "", "-x"},
        {"jobs not a number", {"-j", "many", tiny}, 2, "", "many"},
        {"jobs zero", {"-j0", tiny}, 2, "", "0"},
        {"module without a value", {"--module"}, 2, "", "--module"},
        {"help", {"--help"}, 0, "Usage: glyphset", ""},
        {"version", {"--version"}, 0, "glyphset ", ""},
    };
    for (const Case& c : cases) {
        // All rows share the same checks, so the trace is what tells which row failed.
        SCOPED_TRACE(c.what);
        const Result result = RunTool(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.out.find(c.outHas), std::string::npos) << result.out;
        // Success also requires silence on the error stream, so the help and version rows leave
        // errHas empty and it is not consulted.
        if (c.exitCode == 0) {
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_NE(result.err.find(c.errHas), std::string::npos) << result.err;
        }
        // The empty outHas above would accept any output, so this closes the gap for failing rows.
        // The two missing-path rows expect a label and are exempt; a bad module or option must
        // print nothing, even though tiny.txt is also named.
        if (c.exitCode != 0 && c.outHas.empty()) {
            EXPECT_EQ(result.out, "") << "nothing is labelled after a usage or module error";
        }
    }
}

// Here the wording matters as well as the code: every row must fail as a usage error, name the
// offending option or value, and point to the help.
TEST(CliOptions, UsageErrorsSayWhy) {
    const std::string tiny = (Samples / "tiny.txt").string();
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::string errHas;
    };
    // Messages quote what the user typed. For example, "--only=WIN,,KOI" holds an empty label
    // between its commas and the whole list is quoted back, while "-rbz" is blamed on "-z" alone,
    // the one unknown letter.
    const std::vector<Case> cases{
        {"unknown label", {"--only", "WIN,CYR", tiny}, "unknown label 'CYR'"},
        {"only without a value", {"--only"}, "'--only' needs a value"},
        {"brief with json", {"-b", "--json", tiny}, "every JSON record names its path"},
        {"paths only with json",
         {"-l", "--json", tiny},
         "--paths-only and --json cannot be combined: the one prints the path alone, the other a JSON record"},
        {"paths only with brief", {"-lb", tiny}, "--paths-only and --brief cannot be combined"},
        {"a character set name without --charset", {"--only", "KOI8-R", tiny}, "unknown label 'KOI8-R'"},
        {"null with json", {"-0", "--json", tiny}, "JSON records end with a newline"},
        {"names file without a value", {"--files-from"}, "'--files-from' needs a value"},
        {"jobs as --jobs=", {"--jobs=none", tiny}, "'none'"},
        {"empty value as --module=", {"--module=", tiny}, "'--module' needs a value"},
        {"unknown long option after a path", {tiny, "--brief-ish"}, "unknown option '--brief-ish'"},
        {"unknown letter among known ones", {"-rbz", tiny}, "-z"},
        {"empty --only, as from an unset variable", {"--only", "", tiny}, "empty label in --only ''"},
        {"empty label in a list", {"--only=WIN,,KOI", tiny}, "empty label in --only 'WIN,,KOI'"},
        {"value for an option that takes none", {"--brief=yes", tiny}, "option '--brief' takes no value"},
        {"abbreviation of two options",
         {"--files", "x", tiny},
         "ambiguous option '--files' (--files-from, --files0-from)"},
        // Nothing is written unless the command line says so plainly.
        {"dry run without an action", {"--dry-run", tiny}, "--dry-run goes with --to-utf8 or --undo-utf8"},
        {"both directions", {"--to-utf8", "--undo-utf8", tiny}, "--to-utf8 and --undo-utf8 cannot be combined"},
        {"conversion with a record form", {"--to-utf8", "--json", tiny}, "--to-utf8 prints its own lines"},
        {"conversion of the samples", {"--undo-utf8"}, "--undo-utf8 needs the files or folders to act on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result result = RunTool(c.args);
        EXPECT_EQ(result.exitCode, 2);
        // Most rows also name a valid file, so empty output shows that the command line is refused
        // before any labelling.
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(c.errHas), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("Try 'glyphset --help'"), std::string::npos) << result.err;
    }
}

// Three spellings of the same two options must give one result. The path is a single file, so
// neither recursion nor two jobs may change what is printed.
TEST(CliOptions, ShortOptionsJoinAndValuesAttach) {
    const std::string english = (Samples / "english.txt").string();
    // Only the first element spells out its type; the loop's list type is deduced from it and the
    // other braces convert to it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-rj2", english}, {"-r", "-j2", english}, {"--jobs=2", "--recursive", english}}) {
        const Result result = RunTool(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // The comparison is exact, so an extra line or a second label for the same file would fail
        // it.
        EXPECT_EQ(result.out, "LAT      " + english + "\n");
    }
    // After "--" a name that looks like an option is a name.
    const Result dashed = RunTool({"--", "-r"});
    // Code 1 is the answer for a missing path. Had "-r" still been taken as an option, the message
    // below would not name it as a file. The working folder must hold no file of that name.
    EXPECT_EQ(dashed.exitCode, 1);
    EXPECT_NE(dashed.err.find("glyphset: -r: No such file or directory"), std::string::npos) << dashed.err;
}

TEST(CliOptions, HelpDescribesEveryOption) {
    const Result result = RunTool({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    // Two entries are not options: "surrogateescape" and "Exit status" keep those parts of the
    // help text from being dropped. A new option has to be added to this list by hand.
    for (const std::string_view option :
         {"--recursive", "--jobs",          "--module",    "--summary",    "--only",        "--brief",  "--paths-only",
          "--charset",   "--null",          "--json",      "--files-from", "--files0-from", "--quiet",  "--help",
          "--version",   "surrogateescape", "Exit status", "--to-utf8",    "--undo-utf8",   "--dry-run"}) {
        // This is a plain substring search, and "--files-from" is not contained in
        // "--files0-from", so each needs its own mention.
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
    }
    // The README's copy is one of its examples, run by check-readme-examples.sh.
}

// Other spellings of a golden output's options print the same.
TEST(CliSamples, SpellingsOfTheSameOptions) {
    // The view is fine here because every golden name is a string literal, which outlives the
    // table.
    struct Case {
        std::vector<std::string> args;
        std::string_view golden;
    };
    // The first row mixes the attached and the separate form and repeats the option: WIN from one
    // and KOI,DOS from the other must add up to a single filter of three labels.
    const std::vector<Case> cases{
        {{"--only=WIN", "--only", "KOI,DOS", "samples"}, "only-cyrillic"},
        {{"--json", "--charset", "samples"}, "json"},
        {{"-b", "-0", "--charset", "samples"}, "brief-charset-null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        // These rows name "samples" by a relative path, so the run is given SourceFolder, unlike
        // the tests above, which build their paths from Samples.
        const Result result = RunTool(c.args, SourceFolder);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // The whole output is compared, not a fragment, so order and separators count too.
        EXPECT_EQ(result.out, ReadGoldenNamed(c.golden).out);
    }
}

}  // namespace
