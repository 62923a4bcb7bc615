// Runs the built glyphset as a child process, as a user would, and checks
// what it prints, how it exits and that it leaves every file alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/scratch_folder.hpp"

namespace fs = std::filesystem;

namespace {

const fs::path Tool = GLYPHSET_TOOL;
const fs::path Samples = GLYPHSET_SAMPLES;
const fs::path HalfPlugin = GLYPHSET_HALF_PLUGIN;
const fs::path GoldenFolder = GLYPHSET_GOLDEN;
// Where the golden outputs were made: the folder that holds samples/.
const fs::path SourceFolder = Samples.parent_path();

// A hang must fail the test, not stall the whole suite.
constexpr std::string_view Watchdog = "timeout 60";

// One line of the tool's plain output below a folder: the label column as
// printed (padded to nine), then the path from the folder.
struct Labelled {
    std::string column;
    std::string name;
};

struct Result {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string Quote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An expected output: "$ glyphset ARG..." on the first line, then exactly
// what the tool prints on standard output when run with those arguments from
// the folder that holds samples/ (the top of the source tree).
struct Golden {
    std::vector<std::string> args;
    std::string out;
};

Golden ReadGolden(const fs::path& file) {
    const std::string text = ReadAll(file);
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

Golden ReadGoldenNamed(std::string_view name) {
    return ReadGolden(GoldenFolder / (std::string(name) + ".out"));
}

// The tool and its arguments, quoted for the shell.
std::string Unwatched(const std::vector<std::string>& args) {
    std::string command = Quote(Tool.string());
    for (const std::string& arg : args) {
        command.append(" ").append(Quote(arg));
    }
    return command;
}

std::string Command(const std::vector<std::string>& args) {
    return std::string(Watchdog) + " " + Unwatched(args);
}

// Runs a shell command line; stderr goes to a file outside every tree the
// tests look at.
Result RunShell(const std::string& commandLine) {
    const fs::path errFile = fs::temp_directory_path() / ("glyphset-cli-stderr-" + std::to_string(::getpid()));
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
    result.err = ReadAll(errFile);
    fs::remove(errFile);
    return result;
}

// Runs the tool in `cwd` with the given arguments.
Result RunTool(const std::vector<std::string>& args, const fs::path& cwd = fs::current_path()) {
    return RunShell("cd " + Quote(cwd.string()) + " && " + Command(args));
}

// The same, with `input` on standard input.
Result RunToolWithInput(const std::vector<std::string>& args, std::string_view input) {
    const glyphset::testing::ScratchFolder folder("glyphset-cli-input");
    const std::string file = folder.Write("input", input);
    return RunShell(Command(args) + " <" + Quote(file));
}

std::string Lines(const std::vector<Labelled>& expected, const std::string& folder) {
    std::string text;
    for (const Labelled& entry : expected) {
        text.append(entry.column).append(folder).append("/").append(entry.name).append("\n");
    }
    return text;
}

// Each golden output, made by running the tool as its first line says.
TEST(CliSamples, EveryGoldenOutput) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(GoldenFolder)) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 5U) << "no golden outputs in " << GoldenFolder;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        const Golden golden = ReadGolden(file);
        const Result result = RunTool(golden.args, SourceFolder);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, golden.out);
        EXPECT_EQ(result.err, "");
    }
}

// Other spellings of a golden output's options print the same.
TEST(CliSamples, SpellingsOfTheSameOptions) {
    struct Case {
        std::vector<std::string> args;
        std::string_view golden;
    };
    const std::vector<Case> cases{
        {{"--only=WIN", "--only", "KOI,DOS", "samples"}, "only-cyrillic"},
        {{"--json", "--charset", "samples"}, "json"},
        {{"-b", "-0", "--charset", "samples"}, "brief-charset-null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const Result result = RunTool(c.args, SourceFolder);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, ReadGoldenNamed(c.golden).out);
    }
}

// With no argument the bundled samples are labelled, shown relative to the
// current folder when they lie below it.
TEST(CliSamples, NoArgumentLabelsTheBundledSamples) {
    const Result result = RunTool({}, SourceFolder);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, ReadGoldenNamed("plain").out);
}

TEST(CliExit, CodesAndMessages) {
    const std::string english = (Samples / "english.txt").string();
    const std::string tiny = (Samples / "tiny.txt").string();
    const std::string missing = (fs::temp_directory_path() / "glyphset-no-such-file").string();
    struct Case {
        std::string what;
        std::vector<std::string> args;
        int exitCode;
        std::string outHas;
        std::string errHas;
    };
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
        SCOPED_TRACE(c.what);
        const Result result = RunTool(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.out.find(c.outHas), std::string::npos) << result.out;
        if (c.exitCode == 0) {
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_NE(result.err.find(c.errHas), std::string::npos) << result.err;
        }
        if (c.exitCode != 0 && c.outHas.empty()) {
            EXPECT_EQ(result.out, "") << "nothing is labelled after a usage or module error";
        }
    }
}

TEST(CliOptions, UsageErrorsSayWhy) {
    const std::string tiny = (Samples / "tiny.txt").string();
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::string errHas;
    };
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
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(c.errHas), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("Try 'glyphset --help'"), std::string::npos) << result.err;
    }
}

// -0 output is read by xargs -0 and the like: the counts must not become a
// record, so they go to standard error.
TEST(CliOptions, NullSummaryKeepsStandardOutputToRecords) {
    const std::string english = (Samples / "english.txt").string();
    const std::string tiny = (Samples / "tiny.txt").string();
    const Result result = RunTool({"-0", "--summary", english, tiny});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "LAT\t" + english + '\0' + "n/a\t" + tiny + '\0');
    EXPECT_TRUE(result.err.starts_with("summary:\n")) << result.err;
    EXPECT_NE(result.err.find("\n  total    2\n"), std::string::npos) << result.err;
}

TEST(CliOptions, ShortOptionsJoinAndValuesAttach) {
    const std::string english = (Samples / "english.txt").string();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-rj2", english}, {"-r", "-j2", english}, {"--jobs=2", "--recursive", english}}) {
        const Result result = RunTool(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "LAT      " + english + "\n");
    }
    // After "--" a name that looks like an option is a name.
    const Result dashed = RunTool({"--", "-r"});
    EXPECT_EQ(dashed.exitCode, 1);
    EXPECT_NE(dashed.err.find("glyphset: -r: No such file or directory"), std::string::npos) << dashed.err;
}

TEST(CliOptions, HelpDescribesEveryOption) {
    const Result result = RunTool({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    for (const std::string_view option :
         {"--recursive", "--jobs",          "--module",    "--summary",    "--only",        "--brief",  "--paths-only",
          "--charset",   "--null",          "--json",      "--files-from", "--files0-from", "--quiet",  "--help",
          "--version",   "surrogateescape", "Exit status", "--to-utf8",    "--undo-utf8",   "--dry-run"}) {
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
    }
    // The README's copy is one of its examples, run by check-readme-examples.sh.
}

TEST(CliOptions, WriteErrorsStopTheRun) {
    for (const std::string& args :
         {std::string("--help"), std::string("--version"), Quote(Samples.string()) + " " + Quote(Samples.string())}) {
        SCOPED_TRACE(args);
        const Result result = RunShell(std::string(Watchdog) + " " + Quote(Tool.string()) + " " + args + " >/dev/full");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "glyphset: cannot write output: No space left on device\n");
    }
}

// Names files: one name a line or NUL-ended, from a file or standard input,
// each taken like an argument.
TEST(CliNamesFiles, LabelTheNamesTheyHold) {
    const glyphset::testing::ScratchFolder scratch("glyphset-cli-names");
    const std::string english = (Samples / "english.txt").string();
    const std::string tiny = (Samples / "tiny.txt").string();
    const std::string missing = (scratch.Path() / "no-such-file").string();
    const std::string lines = scratch.Write("lines", english + "\n" + tiny + "\n");
    const std::string nulls = scratch.Write("nulls", english + '\0' + tiny + '\0');
    const std::string withMissing = scratch.Write("with-missing", english + "\n" + missing + "\n" + tiny);
    const std::string empty = scratch.Write("empty", "");
    const std::string both = "LAT      " + english + "\n" + "n/a      " + tiny + "\n";
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        std::string out;
        std::string errHas;
    };
    const std::vector<Case> cases{
        {"lines", {"--files-from", lines}, "", 0, both, ""},
        {"NUL-ended names", {"--files0-from", nulls}, "", 0, both, ""},
        {"lines on standard input, last line unended", {"--files-from", "-"}, english + "\n" + tiny, 0, both, ""},
        {"NUL-ended names on standard input", {"--files0-from=-"}, english + '\0' + tiny + '\0', 0, both, ""},
        {"arguments come first", {"--files-from", lines, tiny}, "", 0, "n/a      " + tiny + "\n" + both, ""},
        {"empty names file labels nothing", {"--files-from", empty}, "", 0, "", ""},
        {"a missing name is reported, the others labelled",
         {"--files-from", withMissing},
         "",
         1,
         both,
         missing + ": No such file or directory"},
        {"names file that does not exist", {"--files-from", missing, tiny}, "", 1, "n/a      " + tiny + "\n", missing},
        {"a folder named in the file is an entry, as in a listing",
         {"--files0-from", "-"},
         Samples.string() + '\0',
         0,
         "-        " + Samples.string() + "\n",
         ""},
        {"a folder named in the file is walked with -r",
         {"-r", "--only", "DOS", "--files0-from", "-"},
         Samples.string() + '\0',
         0,
         "DOS      " + (Samples / "russian-cp866.txt").string() + "\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result result = RunToolWithInput(c.args, c.input);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_NE(result.err.find(c.errHas), std::string::npos) << result.err;
    }
}

// Modules that are not Glyphset: the tool asks the field it enumerates by
// name, and counts whatever labels that field gives; an answer that is no
// text is no label, but an error.
TEST(CliModule, AsksTheFieldNamedGlyphsetAndCountsEveryLabel) {
    const glyphset::testing::ScratchFolder scratch("glyphset-cli-module");
    const std::string odd = scratch.Write("a.odd", "x");
    const std::string plain = scratch.Write("b.txt", "x");
    const std::string number = scratch.Write("c.num", "x");
    const Result result = RunTool({"--module", GLYPHSET_OTHER_PLUGIN, "--summary", odd, plain, number});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err,
              "glyphset: " + number + ": the module gave no label (its answer is of field type 1, not text)\n");
    EXPECT_EQ(result.out, "ODD      " + odd + "\n" + "LAT      " + plain + "\n" +
                              "\n"
                              "summary:\n"
                              "  RTF      0\n"
                              "  UTF8BOM  0\n"
                              "  BIN      0\n"
                              "  LAT      1\n"
                              "  UTF8     0\n"
                              "  WIN      0\n"
                              "  KOI      0\n"
                              "  DOS      0\n"
                              "  n/a      0\n"
                              "  -        0\n"
                              "  ODD      1\n"
                              "  total    2\n");

    const Result fieldless = RunTool({"--module", GLYPHSET_FIELDLESS_PLUGIN, plain});
    EXPECT_EQ(fieldless.exitCode, 1);
    EXPECT_EQ(fieldless.out, "");
    EXPECT_NE(fieldless.err.find("has no text field named \"Glyphset\" (it offers \"Words\")"), std::string::npos)
        << fieldless.err;
}

// --only narrows what --to-utf8 looks at as it narrows what is printed: a
// file it leaves out is no candidate, and is not counted.
TEST(CliConvert, OnlyNarrowsTheCandidates) {
    const std::string koi = (Samples / "russian-koi8r.txt").string();
    const Result result =
        RunTool({"--to-utf8", "--dry-run", "--only", "KOI", (Samples / "russian-cp1251.txt").string(), koi});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "KOI      KOI8-R        " + koi + "\nwould convert 1 file\n");
}

// Reads back one JSON string at `at` (just past its opening quote), the way
// Python's json module with os.fsencode would: \udc80 to \udcff stand for
// single bytes that are not UTF-8.
std::string ReadJsonString(std::string_view text, std::size_t& at) {
    std::string bytes;
    auto utf8 = [&](unsigned code) {
        if (code < 0x80) {
            bytes += static_cast<char>(code);
        } else if (code < 0x800) {
            bytes += static_cast<char>(0xC0 | (code >> 6));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            bytes += static_cast<char>(0xE0 | (code >> 12));
            bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        }
    };
    while (at < text.size() && text[at] != '"') {
        if (text[at] != '\\') {
            bytes += text[at++];
            continue;
        }
        const char escape = text[at + 1];
        at += 2;
        const std::map<char, char> simple{{'"', '"'},  {'\\', '\\'}, {'/', '/'},  {'n', '\n'},
                                          {'t', '\t'}, {'r', '\r'},  {'b', '\b'}, {'f', '\f'}};
        if (const auto found = simple.find(escape); found != simple.end()) {
            bytes += found->second;
            continue;
        }
        EXPECT_EQ(escape, 'u') << text;
        const unsigned code = static_cast<unsigned>(std::stoul(std::string(text.substr(at, 4)), nullptr, 16));
        at += 4;
        if (code >= 0xDC80 && code <= 0xDCFF) {
            bytes += static_cast<char>(code - 0xDC00);
        } else {
            utf8(code);
        }
    }
    ++at;
    return bytes;
}

// The paths of the tool's JSON records, read back.
std::vector<std::string> JsonPaths(std::string_view out) {
    std::vector<std::string> paths;
    constexpr std::string_view Start = "{\"path\":\"";
    for (std::size_t at = 0; (at = out.find(Start, at)) != std::string_view::npos;) {
        at += Start.size();
        paths.push_back(ReadJsonString(out, at));
        EXPECT_EQ(out.substr(at, 9), ",\"label\":") << out.substr(at);
    }
    return paths;
}

// The paths of the tool's -0 records, read back.
std::vector<std::string> NullPaths(std::string_view out) {
    std::vector<std::string> paths;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\0', at);
        const std::string_view record = out.substr(at, end - at);
        paths.emplace_back(record.substr(record.find('\t') + 1));
        at = end == std::string_view::npos ? out.size() : end + 1;
    }
    return paths;
}

// Names that a line-based reader or a terminal gets wrong: spaces, TAB,
// newline, backslash, an escape sequence, quotes, a leading dash, bytes
// that are not UTF-8, and UTF-8.
const std::vector<std::string> AwkwardNames{
    "plain.txt",
    " lead and trail ",
    "tab\there",
    "new\nline",
    "back\\slash",
    "esc\x1b[31mred.txt",
    "quote\"and'apostrophe",
    "-dash.txt",
    "latin1-\xE9t\xE9",
    "cut-utf8-\xD0",
    "\xD0\xBA\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0",
    "trailing-tab\t",
    "cr\r",
};

class CliAwkwardNames : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tree_ / "sub dir\n2");
        for (const std::string& name : AwkwardNames) {
            expected_.push_back((tree_ / name).string());
            scratch_.Write(fs::path("tree") / name, "some text\n");
        }
        expected_.push_back((tree_ / "sub dir\n2" / "inner\x01.txt").string());
        scratch_.Write(fs::path("tree") / "sub dir\n2" / "inner\x01.txt", "");
        std::sort(expected_.begin(), expected_.end());
    }
    const glyphset::testing::ScratchFolder scratch_{"glyphset-cli-names"};
    const fs::path tree_ = scratch_.Path() / "tree";
    std::vector<std::string> expected_;
};

TEST_F(CliAwkwardNames, NullAndJsonReadBackExactly) {
    const Result nulls = RunTool({"-r0", tree_.string()});
    EXPECT_EQ(nulls.exitCode, 0) << nulls.err;
    EXPECT_EQ(NullPaths(nulls.out), expected_);

    const Result json = RunTool({"-r", "--json", tree_.string()});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(JsonPaths(json.out), expected_);
    // One record a line, and nothing but printable ASCII and UTF-8 in it.
    EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), static_cast<std::ptrdiff_t>(expected_.size()));
    EXPECT_EQ(json.out.find('\t'), std::string::npos);
    EXPECT_NE(json.out.find("latin1-\\udce9t\\udce9"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\xD0\xBA\xD0\xB8"), std::string::npos) << "UTF-8 stays as it is";

    // Names read back from -0 output label the same files again.
    const glyphset::testing::ScratchFolder lists("glyphset-cli-lists");
    std::string names;
    for (const std::string& path : NullPaths(nulls.out)) {
        names += path + '\0';
    }
    const Result again = RunTool({"--files0-from", lists.Write("names", names), "-0"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, nulls.out);
}

// Runs a command line on a terminal: script(1) gives it one, standard
// error included; its line ends become CR LF.
Result OnTerminal(const std::string& command) {
    Result result = RunShell("script -qec " + Quote(command) + " /dev/null");
    std::erase(result.out, '\r');
    return result;
}

// Takes `text` off the front of `rest`, if it is there.
bool Take(std::string_view& rest, std::string_view text) {
    if (!rest.starts_with(text)) {
        return false;
    }
    rest.remove_prefix(text.size());
    return true;
}

// Takes a run of at least one digit off the front of `rest`.
bool TakeNumber(std::string_view& rest) {
    std::size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
        ++digits;
    }
    rest.remove_prefix(digits);
    return digits > 0;
}

// The length of the progress lines at the start of `out` and of the wipe
// after them: "\rglyphset: N files, N files/s " once or more, then
// "\r\033[K"; 0 when `out` does not start so.
std::size_t DrawnProgress(std::string_view out) {
    constexpr std::string_view Wipe = "\r\x1b[K";
    const std::size_t wipe = out.find(Wipe);
    if (wipe == std::string_view::npos || wipe == 0) {
        return 0;
    }
    std::string_view lines = out.substr(0, wipe);
    while (!lines.empty()) {
        if (!Take(lines, "\rglyphset: ") || !TakeNumber(lines) || !Take(lines, " files, ") || !TakeNumber(lines) ||
            !Take(lines, " files/s ")) {
            return 0;
        }
    }
    return wipe + Wipe.size();
}

// With -q on a terminal a progress line on standard error shows that a long
// run is alive; it is redrawn in place and wiped before the summary.  The
// names come slowly, so that it is drawn at least once; its counts depend on
// the timing, its form does not.
TEST(CliProgress, DrawnOnATerminalAndWipedBeforeTheSummary) {
    const std::string names = "{ echo " + Quote((Samples / "english.txt").string()) + "; sleep 1; echo " +
                              Quote((Samples / "tiny.txt").string()) + "; }";
    const Result shown = RunShell(
        "script -qec " + Quote(names + " | " + Command({"-q", "--summary", "--files-from", "-"})) + " /dev/null");
    EXPECT_EQ(shown.exitCode, 0) << shown.out;
    const std::size_t drawn = DrawnProgress(shown.out);
    ASSERT_GT(drawn, 0U) << shown.out;
    EXPECT_EQ(shown.out.substr(drawn),
              "summary:\r\n"
              "  RTF      0\r\n"
              "  UTF8BOM  0\r\n"
              "  BIN      0\r\n"
              "  LAT      1\r\n"
              "  UTF8     0\r\n"
              "  WIN      0\r\n"
              "  KOI      0\r\n"
              "  DOS      0\r\n"
              "  n/a      1\r\n"
              "  -        0\r\n"
              "  total    2\r\n");
}

// C1 controls (0x80 to 0x9F) start escape sequences too: as raw bytes on an
// 8-bit terminal, as UTF-8 (U+0080 to U+009F) on a UTF-8 one.  GNU ls
// shows $'\233' and $'\302\233'; the tool shows the same octal escapes, in
// its lines and in its messages.
TEST(CliNames, C1ControlsAreEscapedOnATerminal) {
    const glyphset::testing::ScratchFolder scratch("glyphset-cli-c1");
    scratch.Write(
        "raw\x9b"
        "31m.txt",
        "text\n");
    scratch.Write(
        "utf\xc2\x9b"
        "31m.txt",
        "text\n");
    const std::string folder = scratch.Path().string();
    const Result shown = OnTerminal(Command({folder, folder + "/gone\x9b"
                                                              "31m"}));
    EXPECT_EQ(shown.exitCode, 1) << shown.out;
    for (const std::string& wanted :
         {"LAT      " + folder + "/raw\\23331m.txt" + "\n", "LAT      " + folder + "/utf\\302\\23331m.txt" + "\n",
          "glyphset: " + folder + "/gone\\23331m: No such file or directory\n"}) {
        EXPECT_NE(shown.out.find(wanted), std::string::npos) << wanted << shown.out;
    }
    EXPECT_EQ(shown.out.find('\x9b'), std::string::npos) << shown.out;
}

// On a terminal, names cannot colour the screen or split a line: control
// characters and backslashes are escaped, as GNU ls does.  -0 stays exact.
TEST_F(CliAwkwardNames, TerminalSeesEscapedNames) {
    const auto onTerminal = OnTerminal;
    const Result shown = onTerminal(Command({tree_.string()}));
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    const std::string folder = tree_.string();
    for (const std::string_view wanted :
         {"tab\\there", "new\\nline", "back\\\\slash", "esc\\033[31mred.txt", "trailing-tab\\t\n", "cr\\r\n"}) {
        EXPECT_NE(shown.out.find(folder + "/" + std::string(wanted)), std::string::npos) << wanted << shown.out;
    }
    EXPECT_EQ(shown.out.find('\x1b'), std::string::npos) << shown.out;
    EXPECT_EQ(std::count(shown.out.begin(), shown.out.end(), '\n'), 14) << shown.out;

    const Result exact = onTerminal(Command({"-0", (tree_ / "new\nline").string()}));
    EXPECT_EQ(exact.out, "LAT\t" + folder + "/new\nline" + '\0');
}

// A folder with names that sort differently byte-wise and by locale, a
// FIFO nobody writes to, a subfolder with a link back up (a loop when
// followed) and a dangling link.
class CliTree : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tree_ / "sub" / "deeper");
        scratch_.Write("tree/B.txt", "Upper case sorts before lower case.\n");
        // "Там было тепло и тихо." in Windows-1251, UTF-8, KOI8-R and code page 866.
        scratch_.Write("tree/a-b.txt", "\xD2\xE0\xEC \xE1\xFB\xEB\xEE \xF2\xE5\xEF\xEB\xEE \xE8 \xF2\xE8\xF5\xEE.\n");
        scratch_.Write("tree/a.txt", "\xD0\xA2\xD0\xB0\xD0\xBC \xD1\x82\xD0\xB8\xD1\x85\xD0\xBE.\n");
        scratch_.Write("tree/ab.txt", "");
        ASSERT_EQ(::mkfifo((tree_ / "fifo").c_str(), 0600), 0);
        scratch_.Write("tree/sub/inner.txt",
                       "\xF4\xC1\xCD \xC2\xD9\xCC\xCF \xD4\xC5\xD0\xCC\xCF \xC9 \xD4\xC9\xC8\xCF.\n");
        scratch_.Write("tree/sub/deeper/deep.txt",
                       "\x92\xA0\xAC \xA1\xEB\xAB\xAE \xE2\xA5\xAF\xAB\xAE \xA8 \xE2\xA8\xE5\xAE.\n");
        fs::create_directory_symlink("..", tree_ / "sub" / "up");
        fs::create_symlink("nowhere", tree_ / "sub" / "dangling");
    }
    const glyphset::testing::ScratchFolder scratch_{"glyphset-cli"};
    const fs::path root_ = scratch_.Path();
    const fs::path tree_ = root_ / "tree";
};

TEST_F(CliTree, FolderListsItsEntriesInNameOrderWithoutEnteringSubfolders) {
    const Result result = RunTool({tree_.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, Lines({{"LAT      ", "B.txt"},
                                 {"WIN      ", "a-b.txt"},
                                 {"UTF8     ", "a.txt"},
                                 {"-        ", "ab.txt"},
                                 {"-        ", "fifo"},
                                 {"-        ", "sub"}},
                                tree_.string()));
}

TEST_F(CliTree, RecursiveDescendsButNeverFollowsLinks) {
    const Result result = RunTool({"-r", tree_.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, Lines({{"LAT      ", "B.txt"},
                                 {"WIN      ", "a-b.txt"},
                                 {"UTF8     ", "a.txt"},
                                 {"-        ", "ab.txt"},
                                 {"-        ", "fifo"},
                                 {"-        ", "sub/dangling"},
                                 {"DOS      ", "sub/deeper/deep.txt"},
                                 {"KOI      ", "sub/inner.txt"},
                                 {"-        ", "sub/up"}},
                                tree_.string()));
}

TEST_F(CliTree, TwoJobsPrintWhatOneJobPrints) {
    // More files than the tool labels in one batch (4096), of mixed labels,
    // so that two threads interleave their work and batches meet.
    constexpr int Files = 4200;
    const fs::path many = fs::path("tree") / "many";
    fs::create_directory(root_ / many);
    // The label each content gets, and the content.
    const std::array<Labelled, 5> contents{{{"-        ", ""},
                                            {"LAT      ", "plain text here\n"},
                                            {"UTF8BOM  ", "\xEF\xBB\xBFmark"},
                                            {"BIN      ", std::string("NUL\0inside", 10)},
                                            {"KOI      ", "\xC1\xC9\xCF\xD4 \xC1\xC9\xCF\xD4"}}};
    std::vector<Labelled> expected;
    for (int i = 0; i < Files; ++i) {
        const Labelled& content = contents[static_cast<std::size_t>(i) % contents.size()];
        const std::string name = std::string("f").append(std::to_string(i));
        scratch_.Write(many / name, content.name);
        expected.push_back({content.column, std::string("many/").append(name)});
    }
    std::sort(expected.begin(), expected.end(), [](const Labelled& a, const Labelled& b) { return a.name < b.name; });
    const Result one = RunTool({"-j", "1", "-r", tree_.string()});
    const Result two = RunTool({"-j", "2", "-r", tree_.string()});
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(two.exitCode, 0) << two.err;
    EXPECT_EQ(two.out, one.out);
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 9 + Files);
    const std::size_t manyStart = one.out.find("-        " + (tree_ / "many" / "f0").string() + "\n");
    ASSERT_NE(manyStart, std::string::npos) << one.out.substr(0, 1000);
    EXPECT_EQ(one.out.substr(manyStart, Lines(expected, tree_.string()).size()), Lines(expected, tree_.string()));

    const Result counted = RunTool({"-j2", "-rq", "--summary", "--only", "KOI,UTF8BOM", (tree_ / "many").string()});
    EXPECT_EQ(counted.exitCode, 0) << counted.err;
    EXPECT_NE(counted.out.find("KOI      " + std::to_string(Files / 5) + "\n"), std::string::npos) << counted.out;
    EXPECT_NE(counted.out.find("total    " + std::to_string(Files * 2 / 5) + "\n"), std::string::npos) << counted.out;
}

TEST(CliReach, LinkLoopArgumentIsLabelledLikeAnyUnreadableFile) {
    const glyphset::testing::ScratchFolder scratch("glyphset-cli-loop");
    const fs::path loop = scratch.Path() / "loop";
    fs::create_symlink("loop", loop);
    const Result result = RunTool({loop.string()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "-        " + loop.string() + "\n");
}

// A tree deeper than the longest name the system opens: what lies below is
// reported, never labelled '-' in silence.
TEST(CliReach, TooDeepForAWholeNameIsReported) {
    const glyphset::testing::ScratchFolder scratch("glyphset-cli-deep");
    const std::string level(250, 'd');
    constexpr int Levels = 20;
    std::vector<int> folders{::open(scratch.Path().c_str(), O_RDONLY | O_DIRECTORY)};
    for (int i = 0; i < Levels; ++i) {
        ASSERT_EQ(::mkdirat(folders.back(), level.c_str(), 0700), 0);
        folders.push_back(::openat(folders.back(), level.c_str(), O_RDONLY | O_DIRECTORY));
        ASSERT_GE(folders.back(), 0);
        const int file = ::openat(folders.back(), "file.txt", O_WRONLY | O_CREAT, 0600);
        ASSERT_EQ(::write(file, "text\n", 5), 5);
        ::close(file);
    }
    const Result result = RunTool({"-r", scratch.Path().string()});
    EXPECT_EQ(result.exitCode, 1);
    std::string path = scratch.Path().string();
    // Each folder's subfolder sorts before its file, so the deepest comes first.
    std::string labelled;
    int reached = 0;
    while ((path + "/" + level + "/file.txt").size() < PATH_MAX) {
        path += "/" + level;
        labelled = "LAT      " + path + "/file.txt" + "\n" + labelled;
        ++reached;
    }
    EXPECT_GT(reached, 10);
    EXPECT_LT(reached, Levels);
    EXPECT_TRUE(result.out == labelled) << "the " << reached << " files within reach, and only those, are labelled";
    EXPECT_NE(result.err.find(": File name too long"), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << "one folder cannot be entered";

    // The scratch folder's own clean-up would meet the same limit.
    for (int i = Levels; i > 0; --i) {
        ::unlinkat(folders[static_cast<std::size_t>(i)], "file.txt", 0);
        ::close(folders[static_cast<std::size_t>(i)]);
        ::unlinkat(folders[static_cast<std::size_t>(i) - 1], level.c_str(), AT_REMOVEDIR);
    }
    ::close(folders.front());
}

// What the tool could have touched: every entry's kind, size, time of last
// change and bytes.  Links and FIFOs are recorded, never opened.
std::map<std::string, std::string> Snapshot(const fs::path& top) {
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
        struct stat info {};
        ::lstat(entry.path().c_str(), &info);
        std::string state = std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
                            std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
        if (S_ISREG(info.st_mode)) {
            state.append(" ").append(ReadAll(entry.path()));
        }
        entries[entry.path().string()] = state;
    }
    return entries;
}

TEST_F(CliTree, NeverCreatesChangesOrDeletesAFile) {
    const fs::path cwd = root_ / "cwd";
    fs::create_directory(cwd);
    const auto treeBefore = Snapshot(tree_);
    const auto samplesBefore = Snapshot(Samples);
    RunTool({"-r", "--summary", tree_.string(), Samples.string()}, cwd);
    RunTool({}, cwd);
    RunTool({"--summary", (tree_ / "missing").string(), (tree_ / "fifo").string()}, cwd);
    EXPECT_EQ(Snapshot(tree_), treeBefore);
    EXPECT_EQ(Snapshot(Samples), samplesBefore);
    EXPECT_TRUE(fs::is_empty(cwd));
}

// Runs a command line as a user without privileges, so that permissions
// hold: as root through setpriv as nobody, otherwise as it is.  Empty when
// that cannot be done here.
std::string AsUnprivileged(const std::string& commandLine) {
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

// One rule: what the tool cannot look at (a folder it may not list or
// search, a name it cannot reach) is reported, exit 1; a file it can look
// at but the module cannot read is labelled -, exit 0.
TEST(CliReach, WhatCannotBeLookedAtIsReportedWhatCannotBeReadIsDash) {
    const glyphset::testing::ScratchFolder scratch("glyphset-cli-reach");
    const fs::path top = scratch.Path() / "top";
    fs::create_directories(top / "closed");
    fs::create_directories(top / "unlistable");
    const std::string ok = scratch.Write("top/ok.txt", "plain text\n");
    const std::string unreadable = scratch.Write("top/unreadable.txt", "plain text\n");
    scratch.Write("top/closed/inside.txt", "plain text\n");
    scratch.Write("top/unlistable/hidden.txt", "plain text\n");
    const std::string closed = (top / "closed").string();
    const std::string unlistable = (top / "unlistable").string();
    // The same bits for owner and others: the rule holds for whoever runs it.
    fs::permissions(unreadable, fs::perms::none);
    fs::permissions(closed, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(unlistable, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec);
    struct Case {
        std::string what;
        std::vector<std::string> args;
        int exitCode;
        std::string out;
        std::vector<std::string> errHas;
    };
    const std::vector<Case> cases{
        {"a folder it may read but not search",
         {closed},
         1,
         "",
         {closed + ": cannot search folder: Permission denied"}},
        {"a name in that folder", {closed + "/inside.txt"}, 1, "", {"inside.txt: Permission denied"}},
        {"a folder it may not list", {unlistable}, 1, "", {unlistable + ": cannot list folder: Permission denied"}},
        {"a file it may not read", {unreadable}, 0, "-        " + unreadable + "\n", {}},
        {"the tree, recursively",
         {"-r", top.string()},
         1,
         "LAT      " + ok + "\n" + "-        " + unreadable + "\n",
         {closed + ": cannot search folder", unlistable + ": cannot list folder"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string command = AsUnprivileged(Command(c.args));
        if (command.empty()) {
            GTEST_SKIP() << "running as root, and nobody cannot reach " << Tool << ": permissions cannot be tested";
        }
        const Result result = RunShell(command);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, c.out);
        for (const std::string& wanted : c.errHas) {
            EXPECT_NE(result.err.find(wanted), std::string::npos) << wanted << "\n" << result.err;
        }
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), static_cast<std::ptrdiff_t>(c.errHas.size()))
            << result.err;
    }
    const auto all = fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all;
    for (const std::string& path : {closed, unlistable, unreadable}) {
        fs::permissions(path, all);
    }
}

// Threads the system will not give (a memory or process limit) leave their
// work to the threads that exist: every label, exit 0, never an abort.
TEST(CliLimits, ThreadsTheSystemRefusesNeverAbort) {
    if (!GLYPHSET_TEST_PLAIN_PROCESS) {
        GTEST_SKIP() << "a sanitizer runtime or an emulator needs threads and address space of its own";
    }
    const glyphset::testing::ScratchFolder scratch("glyphset-cli-limits");
    for (int i = 0; i < 300; ++i) {
        scratch.Write(std::string("f").append(std::to_string(i)),
                      i % 2 == 0 ? "plain text\n" : "\xD0\xA2\xD0\xB0\xD0\xBC\n");
    }
    const std::string folder = scratch.Path().string();
    const Result alone = RunTool({"-j1", folder});
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    struct Case {
        std::string what;
        std::string command;
    };
    // The limits apply inside the watchdog, which itself needs a process.
    const std::string limited = std::string(Watchdog) + " bash -c ";
    std::vector<Case> cases{
        {"no new process for the user",
         AsUnprivileged(limited + Quote("ulimit -u 1 && exec " + Unwatched({"-j8", folder})))},
    };
    cases.push_back(
        {"60 MB of address space", limited + Quote("ulimit -v 60000 && exec " + Unwatched({"-j8", folder}))});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.command.empty()) {
            GTEST_SKIP() << "running as root, and nobody cannot reach " << Tool << ": a process limit cannot be set";
        }
        const Result result = RunShell(c.command);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(result.out == alone.out) << "every file labelled as with one thread";
        EXPECT_EQ(result.err, "");
    }
}

// Shell words that close what a test runner left open beyond the standard
// streams, so that a descriptor limit counts the tool's own alone.
constexpr std::string_view ClosingInherited =
    "for fd in /proc/$BASHPID/fd/*; do fd=${fd##*/}; if ((fd > 2)); then eval \"exec $fd>&-\"; fi; done; ";

// What cannot be labelled is an error with its reason, exit 1, and nothing
// is printed in its place: running out of descriptors, a standard error
// that cannot take the -0 summary, names that lead nowhere, and names
// files that cannot hold a name where a line is.
TEST(CliLimits, RunningOutAndUnusableNamesAreErrorsNotLabels) {
    const glyphset::testing::ScratchFolder scratch("glyphset-cli-errors");
    const std::string english = (Samples / "english.txt").string();
    fs::create_symlink("loop", scratch.Path() / "loop");
    const std::string throughLoop = (scratch.Path() / "loop" / "x").string();
    const std::string tooLong = (scratch.Path() / std::string(300, 'n')).string();
    struct Case {
        std::string what;
        std::string command;  // run by bash
        int exitCode;
        std::string out;
        std::string err;
        bool limits = false;  // sets a process limit
    };
    const std::vector<Case> cases{
        {"out of descriptors: a names pipe holds the last one",
         "echo " + Quote(english) + " | (" + std::string(ClosingInherited) + "ulimit -n 4 && exec " +
             Unwatched({"--files-from", "/dev/stdin"}) + ")",
         1, "", "glyphset: " + english + ": cannot be read: Too many open files\n", true},
        {"-0 --summary with standard error full", Unwatched({"-0", "--summary", english}) + " 2>/dev/full", 1,
         "LAT\t" + english + '\0', ""},
        {"a link loop on the way", Unwatched({throughLoop}), 1, "",
         "glyphset: " + throughLoop + ": Too many levels of symbolic links\n"},
        {"a file on the way", Unwatched({english + "/x"}), 1, "", "glyphset: " + english + "/x: Not a directory\n"},
        {"a name longer than a folder holds", Unwatched({tooLong}), 1, "",
         "glyphset: " + tooLong + ": File name too long\n"},
        {"a NUL inside a line of names",
         "printf '%s\\0/etc/shadow\\n' " + Quote(english) + " | " + Unwatched({"--files-from", "-", "-0"}), 1, "",
         "glyphset: standard input:1: NUL byte in the name (names ended by NUL bytes are read with --files0-from)\n"},
        {"an endless line, in little memory",
         "head -c 50000000 /dev/zero | tr '\\0' n | (ulimit -v 60000 && exec " + Unwatched({"--files-from", "-"}) + ")",
         1, "", "glyphset: standard input:1: name longer than 4095 bytes, the longest the system opens\n", true},
        {"a list with CRLF line ends", "printf '%s\\r\\n' " + Quote(english) + " | " + Unwatched({"--files-from", "-"}),
         1, "",
         "glyphset: " + english +
             "\r: No such file or directory (the name ends in a carriage return: the list has CRLF line ends)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.limits && !GLYPHSET_TEST_PLAIN_PROCESS) {
            continue;  // a sanitizer runtime or an emulator needs descriptors and memory of its own
        }
        const Result result = RunShell(std::string(Watchdog) + " bash -c " + Quote(c.command));
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

// Five descriptors: the standard streams, and two for the walk, a listing
// and the module to share; folders give theirs back as the walk goes
// deeper and take them again on the way back.  Every file is labelled.
TEST(CliLimits, AFewDescriptorsAreEnoughForADeepWalk) {
    if (!GLYPHSET_TEST_PLAIN_PROCESS) {
        GTEST_SKIP() << "a sanitizer runtime or an emulator needs descriptors of its own";
    }
    const glyphset::testing::ScratchFolder scratch("glyphset-cli-few");
    fs::create_directories(scratch.Path() / "a" / "b" / "c");
    std::string expected;
    for (const char* name : {"a/b/2.txt", "a/b/c/3.txt", "a/b/z.txt", "a/z.txt", "z.txt"}) {
        expected += "LAT      " + scratch.Write(name, "text\n") + "\n";
    }
    const Result result = RunShell(std::string(Watchdog) + " bash -c " +
                                   Quote(std::string(ClosingInherited) + "ulimit -n 5 && exec " +
                                         Unwatched({"-r", "-j4", scratch.Path().string()})));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err, "");
}

// A tree far deeper than the longest name, on a small call stack: the walk
// keeps its own stack, labels what lies within reach and reports, once,
// the folder beyond it.
TEST(CliReach, DeepTreeOnASmallStack) {
    if (!GLYPHSET_TEST_PLAIN_PROCESS) {
        GTEST_SKIP() << "a sanitizer runtime or an emulator needs a stack of its own";
    }
    const glyphset::testing::ScratchFolder scratch("glyphset-cli-deeper");
    constexpr int Levels = 3000;
    constexpr int WithFile = 1000;
    std::string path = scratch.Path().string();
    std::string beyond;
    std::string labelled;
    int folder = ::open(scratch.Path().c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 1; level <= Levels; ++level) {
        ASSERT_EQ(::mkdirat(folder, "d", 0700), 0);
        const int next = ::openat(folder, "d", O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = next;
        ASSERT_GE(folder, 0);
        path += "/d";
        if (level == WithFile) {
            const int file = ::openat(folder, "f", O_WRONLY | O_CREAT, 0600);
            ASSERT_EQ(::write(file, "text\n", 5), 5);
            ::close(file);
            labelled = "LAT      " + path + "/f" + "\n";
        }
        if (beyond.empty() && path.size() >= PATH_MAX) {
            beyond = path;
        }
    }
    ::close(folder);
    const Result result = RunShell(std::string(Watchdog) + " bash -c " +
                                   Quote("ulimit -s 256 && exec " + Unwatched({"-r", scratch.Path().string()})));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, labelled);
    EXPECT_EQ(result.err, "glyphset: " + beyond + ": cannot enter folder: File name too long\n");
    // Deeper than the scratch folder's own clean-up reaches.
    RunShell("rm -rf " + Quote(scratch.Path().string()));
}

// Ctrl-C or TERM while -q draws its progress line on a terminal: the line
// is cleared, and the tool ends as the signal ends it (130, 143).
TEST(CliLimits, SignalsClearTheProgressLine) {
    const std::string english = (Samples / "english.txt").string();
    for (const auto& [signal, status] : {std::pair<std::string, int>{"INT", 130}, {"TERM", 143}}) {
        SCOPED_TRACE(signal);
        // The second name comes late enough to draw the line; then the
        // tool waits for more until the signal comes.
        const std::string names = "{ echo " + Quote(english) + "; sleep 0.6; echo " + Quote(english) + "; sleep 2.2; }";
        const Result result = OnTerminal(names + " | timeout --preserve-status -s " + signal + " 1.6 " +
                                         Unwatched({"-q", "--files-from", "-"}));
        EXPECT_EQ(result.exitCode, status) << result.out;
        const std::size_t drawn = result.out.rfind(" files/s ");
        ASSERT_NE(drawn, std::string::npos) << result.out;
        EXPECT_EQ(result.out.substr(drawn), " files/s \033[K") << "cleared at the end";
    }
}

// Header bytes of libraries built for somewhere else.
std::string ElfHeader(char wordSize, std::uint16_t machine) {
    std::string header(
        "\x7f"
        "ELF",
        4);
    header += wordSize;
    header += '\x01';  // little-endian
    header += '\x01';
    header.resize(18, '\0');
    header += static_cast<char>(machine & 0xFF);
    header += static_cast<char>(machine >> 8);
    header.resize(64, '\0');
    return header;
}

std::string PeHeader(std::uint16_t machine) {
    std::string header("MZ", 2);
    header.resize(0x3C, '\0');
    header += std::string("\x40\0\0\0", 4);
    header += std::string("PE\0\0", 4);
    header += static_cast<char>(machine & 0xFF);
    header += static_cast<char>(machine >> 8);
    header.resize(256, '\0');
    return header;
}

#if defined(__x86_64__)
constexpr std::string_view ThisMachine = "x86-64";
#elif defined(__aarch64__)
constexpr std::string_view ThisMachine = "arm64";
#else
constexpr std::string_view ThisMachine = "this processor";
#endif

// `bytes` with `value` written over `width` bytes at `at`, least significant
// first.
std::string Patched(std::string bytes, std::size_t at, std::size_t width, std::uint64_t value) {
    for (std::size_t i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
    }
    return bytes;
}

std::string PeHeaderAt(std::uint32_t offset) {
    return Patched(PeHeader(0x014C), 0x3C, 4, offset);
}

// A module file that will not load is an error of one line that says why,
// never a crash or a hang: no loader is handed a FIFO, a folder, a device,
// or a file whose headers point past its end (a half-copied install, which
// the loader would map and then die of SIGBUS on).  A missing default
// module says where it was looked for.
TEST(CliModule, ErrorsSayWhatTheModuleIsAndWhereItWasSought) {
    const glyphset::testing::ScratchFolder scratch("glyphset-cli-foreign");
    const std::string tiny = (Samples / "tiny.txt").string();
    std::ifstream built(Tool.parent_path() / "Glyphset.wdx", std::ios::binary);
    const std::string module((std::istreambuf_iterator<char>(built)), std::istreambuf_iterator<char>());
    ASSERT_GT(module.size(), 12000U);
    const std::string size = std::to_string(module.size());
    const std::string foreign =
        ", and this glyphset runs on Linux on " + std::string(ThisMachine) + ": use the module built for it";
    auto incomplete = [](const std::string& bytes) {
        return "is incomplete or damaged: its headers point beyond its " + bytes + " bytes; copy the module again";
    };
    struct Case {
        std::string what;
        std::string bytes;
        std::string says;
    };
    const std::vector<Case> cases{
        {"64-bit RISC-V", ElfHeader('\x02', 243), "is a Linux module (ELF) for RISC-V" + foreign},
        {"32-bit PowerPC", ElfHeader('\x01', 20), "is a Linux module (ELF) for 32-bit PowerPC" + foreign},
        {"unknown machine", ElfHeader('\x02', 4242), "is a Linux module (ELF) for machine type 4242" + foreign},
        {"32-bit Windows", PeHeader(0x014C), "is a Windows module (PE) for 32-bit x86" + foreign},
        {"64-bit Windows", PeHeader(0x8664), "is a Windows module (PE) for x86-64" + foreign},
        {"not a library", "Just some text.\n", "is not a plug-in module: it is neither an ELF nor a PE library"},
        {"empty", "", "is empty"},
        {"PE header offset 0xFFFFFFFC", PeHeaderAt(0xFFFFFFFC), incomplete("256")},
        {"PE header offset 0x80000000", PeHeaderAt(0x80000000), incomplete("256")},
        {"PE header offset past the end", PeHeaderAt(256), incomplete("256")},
        {"PE header cut by the end", PeHeaderAt(240), incomplete("256")},
        {"MZ without a PE header", PeHeaderAt(0x80), "is not a plug-in module: it is an MZ file without a PE header"},
        {"MZ cut in its DOS header", "MZ", incomplete("2")},
        {"program headers at 2^64 - 16", Patched(module, 32, 8, 0xFFFFFFFFFFFFFFF0), incomplete(size)},
        {"65535 program headers", Patched(module, 56, 2, 0xFFFF), incomplete(size)},
        {"program header size 1", Patched(module, 54, 2, 1), incomplete(size)},
    };
    std::vector<Case> all = cases;
    for (const std::size_t cut : std::initializer_list<std::size_t>{4, 10, 63, 200, 1000, 4000, 12000}) {
        all.push_back(
            {"the module cut at " + std::to_string(cut), module.substr(0, cut), incomplete(std::to_string(cut))});
    }
    for (const Case& c : all) {
        SCOPED_TRACE(c.what);
        const std::string file = scratch.Write("module-" + std::to_string(&c - all.data()), c.bytes);
        const Result result = RunTool({"--module", file, tiny});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "glyphset: module " + file + " " + c.says + "\n");
    }

    // What is no file at all is refused before anything opens it: a FIFO
    // would hold the loader for ever.
    const std::string fifo = (scratch.Path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& [path, says] :
         std::vector<std::pair<std::string, std::string>>{{fifo, "is a FIFO, not a module file"},
                                                          {scratch.Path().string(), "is a folder, not a module file"},
                                                          {"/dev/zero", "is a device, not a module file"}}) {
        SCOPED_TRACE(path);
        const Result result = RunTool({"--module", path, tiny});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "glyphset: module " + path + " " + says + "\n");
    }

    // The program copied alone: no module beside it or where an install puts it.
    fs::create_directory(scratch.Path() / "bin");
    const fs::path alone = scratch.Path() / "bin" / "glyphset";
    fs::copy_file(Tool, alone);
    const Result result = RunShell(std::string(Watchdog) + " " + Quote(alone.string()) + " " + Quote(tiny));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "glyphset: no module Glyphset.wdx in " + (scratch.Path() / "bin" / "Glyphset.wdx").string() +
                              " or " + (scratch.Path() / "lib" / "glyphset" / "Glyphset.wdx").string() +
                              "; name one with --module FILE\n");
}

// Where /proc is not mounted (a chroot, a container), the program finds
// itself, and so its module, from argv[0]: a path, or a name along PATH.
TEST(CliModule, FoundWithoutProc) {
    if (!GLYPHSET_TEST_PLAIN_PROCESS) {
        GTEST_SKIP() << "a sanitizer runtime or an emulator reads /proc itself";
    }
    if (RunShell("unshare --mount --map-root-user sh -c 'mount -t tmpfs none /proc'").exitCode != 0) {
        GTEST_SKIP() << "cannot hide /proc here (no user or mount namespaces)";
    }
    const std::string english = (Samples / "english.txt").string();
    const std::string folder = Tool.parent_path().string();
    const std::string name = Tool.filename().string();
    for (const std::string& command : {"cd " + Quote(folder) + " && exec ./" + name + " " + Quote(english),
                                       "PATH=/nowhere:" + Quote(folder) + " exec " + name + " " + Quote(english)}) {
        SCOPED_TRACE(command);
        const Result result = RunShell("unshare --mount --map-root-user sh -c " +
                                       Quote("mount -t tmpfs none /proc && test ! -e /proc/self && " + command));
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.out, "LAT      " + english + "\n");
    }
}

// The samples are the tool's data: installed under share/glyphset, where
// systems that leave out /usr/share/doc keep them; a missing or empty
// samples folder is an error, never an empty run.
TEST(CliSamples, InstalledWithTheToolAndNeverSilentlyMissing) {
    const glyphset::testing::ScratchFolder scratch("glyphset-cli-install");
    const fs::path prefix = scratch.Path() / "usr";
    const Result installed = RunShell(Quote(GLYPHSET_CMAKE) + " --install " + Quote(GLYPHSET_BUILD_DIR) + " --prefix " +
                                      Quote(prefix.string()) + " --component Glyphset >/dev/null");
    ASSERT_EQ(installed.exitCode, 0) << installed.err;
    fs::remove_all(prefix / "share" / "doc");  // path-exclude=/usr/share/doc/*
    const std::string tool = Quote((prefix / "bin" / "glyphset").string());
    const fs::path samples = prefix / "share" / "glyphset" / "samples";

    const Result bare = RunShell("cd " + Quote(samples.parent_path().string()) + " && " + tool);
    EXPECT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_EQ(bare.out, ReadGoldenNamed("plain").out);

    fs::remove_all(samples);
    fs::create_directory(samples);
    const Result empty = RunShell(tool);
    EXPECT_EQ(empty.exitCode, 1);
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err,
              "glyphset: the samples folder " + samples.string() + " is empty; name files or folders to label\n");

    fs::remove(samples);
    const Result missing = RunShell(tool);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "glyphset: no samples folder in " + (prefix / "bin" / "samples").string() + " or " +
                               samples.string() + "; name files or folders to label\n");
}

}  // namespace
