// What the tool prints: the record forms and the summary, names escaped
// for a terminal and exact in -0 and --json, the progress line, and what a
// write error or a signal does to a run.  First the records on their own,
// then through the built glyphset run as a child process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "label/labeller.hpp"
#include "output/escaping.hpp"
#include "output/records.hpp"
#include "tool_runs.hpp"

namespace fs = std::filesystem;

namespace tool = glyphset::tool;

namespace {

struct JsonCase {
    std::string_view bytes;
    std::string_view json;  // between the quotes
};

// The record forms' strict reading of UTF-8: what --json passes as it is
// must be what strict decoders (Python's json module among them) read back,
// so each bound of well-formed UTF-8 is met here from both sides.
TEST(Records, JsonPassesOnlyStrictUtf8) {
    constexpr JsonCase Cases[] = {
        {"\xC1\xBF", "\\udcc1\\udcbf"},                        // U+007F in two bytes
        {"\xC2\x80", "\xC2\x80"},                              // U+0080
        {"\xE0\x80\x80", "\\udce0\\udc80\\udc80"},             // U+0000 in three bytes
        {"\xE0\x9F\xBF", "\\udce0\\udc9f\\udcbf"},             // U+07FF in three bytes
        {"\xE0\xA0\x80", "\xE0\xA0\x80"},                      // U+0800
        {"\xED\x9F\xBF", "\xED\x9F\xBF"},                      // U+D7FF
        {"\xED\xA0\x80", "\\udced\\udca0\\udc80"},             // a surrogate, U+D800
        {"\xF0\x8F\xBF\xBF", "\\udcf0\\udc8f\\udcbf\\udcbf"},  // U+FFFF in four bytes
        {"\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},              // U+10000
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},              // U+10FFFF
        {"\xF4\x90\x80\x80", "\\udcf4\\udc90\\udc80\\udc80"},  // past U+10FFFF
        {"\xE0\xA0", "\\udce0\\udca0"},                        // cut short
    };
    for (const JsonCase& c : Cases) {
        std::string out;
        tool::AppendJsonString(out, c.bytes);
        std::string expected(1, '"');
        expected.append(c.json).push_back('"');
        EXPECT_EQ(out, expected) << testing::PrintToString(std::string(c.bytes));
    }
}

TEST(Records, SummaryInChainOrderWithOtherLabelsLast) {
    const tool::LabelCounts counts{{"ODD", 2}, {"KOI", 1}, {"", 3}};
    std::string text;
    tool::AppendSummary(text, false, counts);
    EXPECT_EQ(text,
              "summary:\n  RTF      0\n  UTF8BOM  0\n  BIN      0\n  LAT      0\n  UTF8     0\n  WIN      0\n"
              "  KOI      1\n  DOS      0\n  n/a      0\n  -        3\n  ODD      2\n  total    6\n");
    std::string json;
    tool::AppendSummary(json, true, counts);
    EXPECT_EQ(json,
              "{\"summary\":{\"RTF\":0,\"UTF8BOM\":0,\"BIN\":0,\"LAT\":0,\"UTF8\":0,\"WIN\":0,\"KOI\":1,\"DOS\":0,"
              "\"n/a\":0,\"\":3,\"ODD\":2},\"total\":6}\n");
}

// What a terminal is shown of a name: GNU ls's C escapes for the C0 and C1
// controls, whether C1 comes as a raw byte or as UTF-8; every other
// character as it is.
TEST(Records, TerminalEscapes) {
    const std::map<std::string, std::string> cases{
        {"esc\x1b[31m", "esc\\033[31m"},
        {"back\\slash\t", "back\\\\slash\\t"},
        {"del\x7f", "del\\177"},
        {"raw\x9b"
         "31m",
         "raw\\23331m"},
        {"raw\x80\x9f", "raw\\200\\237"},
        {"utf\xc2\x9b"
         "31m",
         "utf\\302\\23331m"},
        {"utf\xc2\x80", "utf\\302\\200"},
        {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
        {"\xd0\xba\xd0\xb8", "\xd0\xba\xd0\xb8"},
        {"latin1-\xe9t\xe9", "latin1-\xe9t\xe9"},
        {"cut-\xc2", "cut-\xc2"},
    };
    for (const auto& [name, shown] : cases) {
        EXPECT_EQ(tool::EscapeControls(name), shown) << name;
    }
}

TEST(Records, JsonEscapesAreHex) {
    std::string out;
    tool::AppendJsonString(out, "\x01\x1f\x7f\xff");
    EXPECT_EQ(out, "\"\\u0001\\u001f\\u007f\\udcff\"");
}

// --- the output of whole runs ---

using namespace glyphset::testing;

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

TEST(CliOptions, WriteErrorsStopTheRun) {
    for (const std::string& args :
         {std::string("--help"), std::string("--version"), Quote(Samples.string()) + " " + Quote(Samples.string())}) {
        SCOPED_TRACE(args);
        const Result result = RunShell(std::string(Watchdog) + " " + Quote(Tool.string()) + " " + args + " >/dev/full");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "glyphset: cannot write output: No space left on device\n");
    }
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
    const ScratchFolder scratch_{"glyphset-cli-names"};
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
    const ScratchFolder lists("glyphset-cli-lists");
    std::string names;
    for (const std::string& path : NullPaths(nulls.out)) {
        names += path + '\0';
    }
    const Result again = RunTool({"--files0-from", lists.Write("names", names), "-0"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, nulls.out);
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

// C1 controls (0x80 to 0x9F) start escape sequences too: as raw bytes on an
// 8-bit terminal, as UTF-8 (U+0080 to U+009F) on a UTF-8 one.  GNU ls
// shows $'\233' and $'\302\233'; the tool shows the same octal escapes, in
// its lines and in its messages.
TEST(CliNames, C1ControlsAreEscapedOnATerminal) {
    const ScratchFolder scratch("glyphset-cli-c1");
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

}  // namespace
