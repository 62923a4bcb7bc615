// The conversion to UTF-8 and its undo, in process, on one tree of awkward
// files: every file is checked byte for byte and by stat after each step.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "classify/classify.hpp"
#include "cli/options.hpp"
#include "convert.hpp"
#include "support/label_cases.hpp"
#include "support/scratch_folder.hpp"
#include "walk/walk.hpp"

namespace fs = std::filesystem;
namespace tool = glyphset::tool;
using glyphset::testing::Join;
using glyphset::testing::RussianCp1251;
using glyphset::testing::RussianCp866;
using glyphset::testing::RussianKoi8r;
using glyphset::testing::RussianUtf8;
using glyphset::testing::ScratchFolder;

namespace {

constexpr uid_t Nobody = 65534;

// Reads a file without following a link or moving its access time, so that
// looking does not change what is looked at.
std::string ReadQuietly(int folder, const std::string& name) {
    const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NOATIME | O_CLOEXEC);
    if (fd < 0) {
        return "<cannot open: " + std::string(std::strerror(errno)) + ">";
    }
    std::string bytes;
    std::array<char, 4096> chunk{};
    ssize_t got = 0;
    while ((got = ::read(fd, chunk.data(), chunk.size())) > 0) {
        bytes.append(chunk.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return bytes;
}

// The module's label, from the head of the file as the module reads it
// (through links, without moving the access time).
std::string Label(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOATIME | O_CLOEXEC);
    if (fd < 0 && errno == EPERM) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // someone else's file
    }
    std::array<char, glyphset::SampleSize> sample{};
    const ssize_t got = fd < 0 ? -1 : ::read(fd, sample.data(), sample.size());
    if (fd >= 0) {
        ::close(fd);
    }
    const std::string head(sample.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
    return std::string(glyphset::ClassifySample({reinterpret_cast<const std::uint8_t*>(head.data()), head.size()}));
}

// What the conversion says, with each backup's tag written TAG.
class Log final : public tool::ConvertReport {
public:
    void Line(const std::string& text) override { lines.push_back(Tagless(text)); }
    void Skipped(const std::string& path, const std::string& why) override {
        skips.push_back(Tagless(path + ": " + why));
    }
    void Progress(std::size_t /*done*/) override {}

    static std::string Tagless(std::string text) {
        constexpr std::string_view Mark = "before-utf8.";
        constexpr std::size_t Digits = 16;
        for (std::size_t at = text.find(Mark); at != std::string::npos; at = text.find(Mark, at + 1)) {
            const std::size_t tag = at + Mark.size();
            if (tag + Digits <= text.size() &&
                std::all_of(text.begin() + static_cast<std::ptrdiff_t>(tag),
                            text.begin() + static_cast<std::ptrdiff_t>(tag + Digits),
                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); })) {
                text.replace(tag, Digits, "TAG");
            }
        }
        return text;
    }

    std::vector<std::string> lines;
    std::vector<std::string> skips;
};

struct Result {
    std::vector<std::string> lines;
    std::vector<std::string> skips;
    bool failed = false;
};

Result Convert(const fs::path& tree, bool undo, bool dryRun) {
    tool::WalkRequest options;
    options.paths = {tree.string()};
    options.recursive = true;
    Log log;
    tool::Converter converter({undo, dryRun, false}, Label, log);
    const bool walked = tool::WalkAll(options, converter);
    converter.Finish();
    return {log.lines, log.skips, !walked || converter.Failed()};
}

// One entry as stat and the bytes show it.
struct Entry {
    struct stat st {};
    std::string bytes;  // content, or the target of a link
};

std::int64_t Nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

std::map<std::string, Entry> Snapshot(const fs::path& root) {
    std::map<std::string, Entry> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        Entry entry;
        const std::string path = it->path().string();
        EXPECT_EQ(::lstat(path.c_str(), &entry.st), 0) << path;
        if (S_ISREG(entry.st.st_mode)) {
            entry.bytes = ReadQuietly(AT_FDCWD, path);
        } else if (S_ISLNK(entry.st.st_mode)) {
            entry.bytes = fs::read_symlink(it->path()).string();
        }
        entries[it->path().lexically_relative(root).string()] = entry;
    }
    return entries;
}

// Everything a user could tell apart, but the change time, which no
// rename or link can keep.
void ExpectSame(const Entry& was, const Entry& is, const std::string& name) {
    EXPECT_EQ(was.bytes, is.bytes) << name;
    EXPECT_EQ(was.st.st_ino, is.st.st_ino) << name;
    EXPECT_EQ(was.st.st_mode, is.st.st_mode) << name;
    EXPECT_EQ(was.st.st_uid, is.st.st_uid) << name;
    EXPECT_EQ(was.st.st_gid, is.st.st_gid) << name;
    EXPECT_EQ(was.st.st_nlink, is.st.st_nlink) << name;
    // A folder's times move as it is listed and as names come and go; a
    // link's access time as it is read, by this test too.
    if (!S_ISDIR(was.st.st_mode)) {
        EXPECT_EQ(Nanoseconds(was.st.st_mtim), Nanoseconds(is.st.st_mtim)) << name;
    }
    if (S_ISREG(was.st.st_mode)) {
        EXPECT_EQ(Nanoseconds(was.st.st_atim), Nanoseconds(is.st.st_atim)) << name;
    }
}

const Entry& At(const std::map<std::string, Entry>& entries, const std::string& name) {
    static const Entry missing;
    const auto found = entries.find(name);
    EXPECT_NE(found, entries.end()) << name << " is missing";
    return found == entries.end() ? missing : found->second;
}

std::vector<std::string> Names(const std::map<std::string, Entry>& entries) {
    std::vector<std::string> names;
    for (const auto& [name, entry] : entries) {
        names.push_back(Log::Tagless(name));
    }
    return names;
}

const std::string LicenceHead =
    "Copyright (c) 1998 The Authors. All rights reserved. Licensed under the terms below.\n";

// A Windows-1251 text and what it reads as in UTF-8.
struct Text {
    std::string name;
    std::string bytes;
    std::string utf8;  // empty: must stay as it is
};

// The tree: the files to convert, the files that must be left alone, and
// things around them that no step may touch.
std::vector<Text> TreeTexts() {
    const std::string win = Join(RussianCp1251, "\r\n", RussianCp1251, "\r\n");
    const std::string winUtf8 = Join(RussianUtf8, "\r\n", RussianUtf8, "\r\n");
    return {
        {"tree/win.txt", win, winUtf8},
        {"tree/koi.txt", Join(RussianKoi8r, "\n"), Join(RussianUtf8, "\n")},
        {"tree/dos-ctrl-z.txt", Join(RussianCp866, "\r\n", RussianCp866, "\r\n\x1A"),
         Join(RussianUtf8, "\r\n", RussianUtf8, "\r\n\x1A")},
        {"tree/dos-form-feed.txt", Join(RussianCp866, "\r\n\f", RussianCp866, "\r\n"),
         Join(RussianUtf8, "\r\n\f", RussianUtf8, "\r\n")},
        {"tree/sub/licence-head.c", Join(LicenceHead, "// ", RussianCp1251, "\n"),
         Join(LicenceHead, "// ", RussianUtf8, "\n")},
        {"tree/sub/new\nline.txt", win, winUtf8},
        {"tree/sub/tab\tname.txt", win, winUtf8},
        {"tree/sub/-dash.txt", win, winUtf8},
        {"tree/sub/not-utf8-\xFF\xFE.txt", win, winUtf8},
        {"tree/notes", win, winUtf8},
        {"tree/notes.before-utf8", win, winUtf8},  // the user's own, just text
        {"tree/changed.txt", win, ""},             // made UTF-8 after the dry run
        {"tree/edited.txt", win, winUtf8},         // edited after the conversion
        // Left alone for their content.
        {"tree/mixed.txt", Join(RussianCp1251, "\n", RussianUtf8, "\n"), ""},
        {"tree/binary.dat", Join(RussianCp1251, std::string(16, '\0'), "\x01\x02"), ""},
        {"tree/undefined.txt", Join(RussianCp1251, "\x98\n"), ""},
        {"tree/disagrees.txt", Join(RussianCp1251, "\n", RussianKoi8r, RussianKoi8r, RussianKoi8r), ""},
        {"tree/utf8.txt", Join(RussianUtf8, "\n"), ""},
        {"tree/french-latin1.txt",
         "L'\xE9t\xE9, la t\xE9l\xE9 a diffus\xE9 une id\xE9"
         "e g\xE9niale: r\xE9\xE9"
         "crire l'\xE9pop\xE9"
         "e du caf\xE9.\n",
         ""},
        {"tree/ascii-body.txt", Join(LicenceHead, LicenceHead), ""},
        {"tree/fake.txt", Join(RussianUtf8, "\n"), ""},
        {"tree/fake.txt.before-utf8.0123456789abcdef", win, ""},  // a user's file in the backup form
        // Left alone for what they are.
        {"tree/hard-1.txt", win, ""},
        {"tree/read-only.txt", win, ""},
        {"outside/outside-cp1251.txt", win, ""},
        {"outside/folder/in-linked-folder.txt", win, ""},
    };
}

class ConvertTree : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(scratch_.Path() / "tree/sub");
        fs::create_directories(scratch_.Path() / "outside/folder");
        for (const Text& text : TreeTexts()) {
            scratch_.Write(text.name, text.bytes);
        }
        fs::create_hard_link(scratch_.Path() / "tree/hard-1.txt", scratch_.Path() / "tree/hard-2.txt");
        fs::permissions(scratch_.Path() / "tree/read-only.txt", fs::perms(0444));
        fs::permissions(scratch_.Path() / "tree/win.txt", fs::perms(0640));
        fs::create_symlink("../outside/outside-cp1251.txt", scratch_.Path() / "tree/link-to-outside.txt");
        fs::create_symlink("../outside/folder", scratch_.Path() / "tree/link-to-folder");
    }

    [[nodiscard]] fs::path Tree() const { return scratch_.Path() / "tree"; }
    [[nodiscard]] const fs::path& Root() const { return scratch_.Path(); }

    ScratchFolder scratch_{"glyphset-convert"};
};

TEST_F(ConvertTree, ConvertsWhatTheWholeFileAgreesOnAndUndoGivesTheTreeBack) {
    const std::string t = Tree().string();
    const Result dry = Convert(Tree(), false, true);
    const std::map<std::string, Entry> before = Snapshot(Root());
    EXPECT_EQ(dry.lines,
              (std::vector<std::string>{
                  "WIN      WINDOWS-1251  " + t + "/changed.txt",
                  "DOS      CP866         " + t + "/dos-ctrl-z.txt",
                  "DOS      CP866         " + t + "/dos-form-feed.txt",
                  "WIN      WINDOWS-1251  " + t + "/edited.txt",
                  "KOI      KOI8-R        " + t + "/koi.txt",
                  "WIN      WINDOWS-1251  " + t + "/notes",
                  "WIN      WINDOWS-1251  " + t + "/notes.before-utf8",
                  "WIN      WINDOWS-1251  " + t + "/sub/-dash.txt",
                  "WIN      WINDOWS-1251  " + t + "/sub/new\nline.txt",
                  "WIN      WINDOWS-1251  " + t + "/sub/not-utf8-\xFF\xFE.txt",
                  "WIN      WINDOWS-1251  " + t + "/sub/tab\tname.txt",
                  "WIN      WINDOWS-1251  " + t + "/win.txt",
                  "Labelled LAT by their first 64 bytes, with a Cyrillic code page after them:",
                  "LAT      WINDOWS-1251  " + t + "/sub/licence-head.c",
                  "would convert 13 files (1 with a LAT head); would leave alone: 1 not text, 1 already "
                  "UTF-8, 1 Western text, 1 unclear text, 1 undefined byte, 1 symbolic link; cannot convert (exit "
                  "status 1): 2 hard-linked, 1 not replaceable; 1 original kept by an earlier conversion",
              }));
    const std::vector<std::string> skips{
        t + "/binary.dat: not converted: not text",
        t + "/disagrees.txt: not converted: no Cyrillic code page reads the whole file clearly",
        t + "/french-latin1.txt: not converted: reads as Western text (8-bit letters inside Latin words)",
        t + "/hard-1.txt: not converted: has more than one name (hard links)",
        t + "/hard-2.txt: not converted: has more than one name (hard links)",
        t + "/link-to-outside.txt: not converted: a symbolic link",
        t + "/mixed.txt: not converted: already holds UTF-8 text",
        t + "/read-only.txt: not converted: cannot be replaced (no write right on the file)",
        t + "/undefined.txt: not converted: a byte the code page does not define (WINDOWS-1251)",
    };
    EXPECT_EQ(dry.skips, skips);
    EXPECT_TRUE(dry.failed);
    // A dry run writes nothing and moves no time.
    const std::map<std::string, Entry> afterDry = Snapshot(Root());
    ASSERT_EQ(Names(afterDry), Names(before));
    for (const auto& [name, entry] : before) {
        ExpectSame(entry, At(afterDry, name), name);
    }

    // Between the dry run and the run, one file became UTF-8.
    scratch_.Write("tree/changed.txt", Join(RussianUtf8, "\n"));
    const std::map<std::string, Entry> original = Snapshot(Root());

    const Result run = Convert(Tree(), false, false);
    EXPECT_EQ(run.lines,
              (std::vector<std::string>{
                  "DOS      CP866         " + t + "/dos-ctrl-z.txt",
                  "DOS      CP866         " + t + "/dos-form-feed.txt",
                  "WIN      WINDOWS-1251  " + t + "/edited.txt",
                  "KOI      KOI8-R        " + t + "/koi.txt",
                  "WIN      WINDOWS-1251  " + t + "/notes",
                  "WIN      WINDOWS-1251  " + t + "/notes.before-utf8",
                  "WIN      WINDOWS-1251  " + t + "/sub/-dash.txt",
                  "LAT      WINDOWS-1251  " + t + "/sub/licence-head.c",
                  "WIN      WINDOWS-1251  " + t + "/sub/new\nline.txt",
                  "WIN      WINDOWS-1251  " + t + "/sub/not-utf8-\xFF\xFE.txt",
                  "WIN      WINDOWS-1251  " + t + "/sub/tab\tname.txt",
                  "WIN      WINDOWS-1251  " + t + "/win.txt",
                  "converted 12 files; left alone: 1 not text, 1 already UTF-8, 1 Western text, 1 unclear "
                  "text, 1 undefined byte, 1 symbolic link; could not convert (exit status 1): 2 hard-linked, 1 not "
                  "replaceable; 1 original kept by an earlier conversion",
              }));
    EXPECT_EQ(run.skips, skips);

    const std::map<std::string, Entry> converted = Snapshot(Root());
    for (const Text& text : TreeTexts()) {
        const Entry& was = At(original, text.name);
        if (text.utf8.empty()) {
            ExpectSame(was, At(converted, text.name), text.name);
            continue;
        }
        const Entry& is = At(converted, text.name);
        EXPECT_EQ(is.bytes, text.utf8) << text.name;
        EXPECT_NE(is.st.st_ino, was.st.st_ino) << text.name;
        EXPECT_EQ(is.st.st_mode, was.st.st_mode) << text.name;
        EXPECT_EQ(is.st.st_uid, was.st.st_uid) << text.name;
        EXPECT_EQ(is.st.st_gid, was.st.st_gid) << text.name;
        // The original, the very file, under its backup name.
        const auto kept = std::find_if(converted.begin(), converted.end(), [&](const auto& entry) {
            return Log::Tagless(entry.first) == text.name + ".before-utf8.TAG";
        });
        ASSERT_NE(kept, converted.end()) << text.name;
        ExpectSame(was, kept->second, text.name + " kept");
    }
    for (const char* untouched : {"tree/hard-2.txt", "tree/link-to-outside.txt", "tree/link-to-folder"}) {
        ExpectSame(At(original, untouched), At(converted, untouched), untouched);
    }
    // Nothing else: no temporary file is left.
    EXPECT_EQ(converted.size(), original.size() + 12);

    // A second run converts nothing and says so in one line.
    const Result again = Convert(Tree(), false, false);
    EXPECT_EQ(again.lines,
              (std::vector<std::string>{
                  "converted 0 files; left alone: 1 not text, 1 already UTF-8, 1 Western text, 1 unclear "
                  "text, 1 undefined byte, 1 symbolic link; could not convert (exit status 1): 2 hard-linked, 1 not "
                  "replaceable; 13 originals kept by an earlier conversion",
              }));

    // A converted file edited before the undo keeps its edit and its original.
    scratch_.Write("tree/edited.txt", Join(RussianUtf8, "\nedited\n"));
    Result undo = Convert(Tree(), true, false);
    // notes and notes.before-utf8 come back in the order of their tags.
    std::sort(undo.lines.begin(), undo.lines.end() - 1);
    EXPECT_EQ(undo.lines, (std::vector<std::string>{
                              t + "/dos-ctrl-z.txt",
                              t + "/dos-form-feed.txt",
                              t + "/koi.txt",
                              t + "/notes",
                              t + "/notes.before-utf8",
                              t + "/sub/-dash.txt",
                              t + "/sub/licence-head.c",
                              t + "/sub/new\nline.txt",
                              t + "/sub/not-utf8-\xFF\xFE.txt",
                              t + "/sub/tab\tname.txt",
                              t + "/win.txt",
                              "restored 11 files; could not restore (exit status 1): 2 converted file changed",
                          }));
    EXPECT_EQ(undo.skips, (std::vector<std::string>{
                              t + "/edited.txt.before-utf8.TAG: not restored: the converted file is not the one "
                                  "glyphset wrote (edited.txt changed since; both are left as they are)",
                              t + "/fake.txt.before-utf8.TAG: not restored: the converted file is not the one "
                                  "glyphset wrote (fake.txt changed since; both are left as they are)",
                          }));
    EXPECT_TRUE(undo.failed);

    const std::map<std::string, Entry> restored = Snapshot(Root());
    std::vector<std::string> expectedNames = Names(original);
    expectedNames.push_back("tree/edited.txt.before-utf8.TAG");
    std::sort(expectedNames.begin(), expectedNames.end());
    EXPECT_EQ(Names(restored), expectedNames);
    for (const auto& [name, entry] : original) {
        if (name != "tree/edited.txt") {
            ExpectSame(entry, At(restored, name), name);
        }
    }
    EXPECT_EQ(At(restored, "tree/edited.txt").bytes, Join(RussianUtf8, "\nedited\n"));
}

// A file named directly is converted as one met in a folder, and a second
// name for it is never written through.
// A named folder is looked at without its subfolders unless -r says so;
// the summary says how many were not entered.
TEST_F(ConvertTree, ADryRunWithoutRecursionCountsTheSubfoldersItDidNotEnter) {
    tool::WalkRequest options;
    options.paths = {Tree().string()};
    Log log;
    tool::Converter converter({false, true, false}, Label, log);
    ASSERT_TRUE(tool::WalkAll(options, converter));
    converter.Finish();
    ASSERT_FALSE(log.lines.empty());
    EXPECT_TRUE(log.lines.back().ends_with("; 1 subfolder not entered (-r enters them)")) << log.lines.back();
}

TEST_F(ConvertTree, NamedFilesAndLinksToThem) {
    const fs::path win = Tree() / "win.txt";
    Log log;
    tool::WalkRequest options;
    options.paths = {(Tree() / "link-to-outside.txt").string(), win.string()};
    tool::Converter converter({false, false, false}, Label, log);
    EXPECT_TRUE(tool::WalkAll(options, converter));
    converter.Finish();
    EXPECT_EQ(log.skips, (std::vector<std::string>{(Tree() / "link-to-outside.txt").string() +
                                                   ": not converted: a symbolic link"}));
    EXPECT_EQ(ReadQuietly(AT_FDCWD, win.string()), Join(RussianUtf8, "\r\n", RussianUtf8, "\r\n"));
    EXPECT_EQ(ReadQuietly(AT_FDCWD, (Root() / "outside/outside-cp1251.txt").string()),
              Join(RussianCp1251, "\r\n", RussianCp1251, "\r\n"));
}

// A label the module could not be trusted for (the process ran out of
// descriptors) fails the run with its reason, and the file is left as it is.
TEST_F(ConvertTree, AnUntrustedLabelFailsTheRunAndWritesNothing) {
    const fs::path win = Tree() / "win.txt";
    const std::string before = ReadQuietly(AT_FDCWD, win.string());
    Log log;
    tool::WalkRequest options;
    options.paths = {win.string()};
    tool::Converter converter(
        {false, false, false},
        [](const std::string& /*path*/) {
            return tool::Answer{{}, "cannot be read: Too many open files"};
        },
        log);
    EXPECT_TRUE(tool::WalkAll(options, converter));
    converter.Finish();
    EXPECT_TRUE(converter.Failed());
    EXPECT_EQ(log.skips, (std::vector<std::string>{win.string() + ": cannot be read: Too many open files"}));
    EXPECT_EQ(ReadQuietly(AT_FDCWD, win.string()), before);
}

// What is known before a file is read decides before it is read, and a dry
// run says what the run will do: a LAT head on a file too large to read
// has no body to judge, and a name with no room for its backup's is
// refused before anything is written.
TEST(ConvertEdges, DecidedBeforeReadingAndTheSameOnADryRun) {
    const glyphset::testing::ScratchFolder scratch("glyphset-convert-edges");
    const std::string big = scratch.Write("big.txt", "plain ASCII head of a large log\n");
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(tool::LargestConverted + 1)), 0);  // sparse
    const std::string longName = scratch.Write(std::string(240, 'n') + ".txt", Join(RussianCp1251, "\n"));
    for (const bool dryRun : {true, false}) {
        const Result result = Convert(scratch.Path(), false, dryRun);
        EXPECT_EQ(result.skips,
                  (std::vector<std::string>{longName + ": not converted: name too long for a backup name"}))
            << dryRun;
        EXPECT_EQ(result.lines.size(), 1U) << dryRun;  // the summary alone
    }
    EXPECT_EQ(ReadQuietly(AT_FDCWD, longName), Join(RussianCp1251, "\n"));
}

// Converted files wait for one flush to disk; a pause in the names (a pipe)
// puts them in place, and a run that ends before they are leaves none of
// the tool's files behind.
TEST_F(ConvertTree, WaitingFilesArePutInPlaceOnAPauseAndLeaveNothingWhenTheRunEnds) {
    const fs::path win = Tree() / "win.txt";
    const std::string before = ReadQuietly(AT_FDCWD, win.string());
    const auto temporaries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Tree())) {
            if (entry.path().filename().string().starts_with(".glyphset-utf8-")) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    };
    tool::WalkRequest options;
    options.paths = {win.string()};
    {
        Log log;
        tool::Converter ended({false, false, false}, Label, log);
        ASSERT_TRUE(tool::WalkAll(options, ended));
        EXPECT_EQ(temporaries().size(), 1U);
    }
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_EQ(ReadQuietly(AT_FDCWD, win.string()), before);

    Log log;
    tool::Converter paused({false, false, false}, Label, log);
    ASSERT_TRUE(tool::WalkAll(options, paused));
    paused.Pause();
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
    EXPECT_EQ(ReadQuietly(AT_FDCWD, win.string()), Join(RussianUtf8, "\r\n", RussianUtf8, "\r\n"));
    paused.Finish();
    EXPECT_FALSE(paused.Failed());
}

// What undo finds under a backup's name is looked at before it is opened:
// a FIFO there is never opened, so a writer waiting in its own open of it
// stays waiting.
TEST_F(ConvertTree, AFifoUnderABackupsNameIsNeverOpened) {
    const fs::path fifo = Tree() / "pipe.before-utf8.0123456789abcdef";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::open(fifo.c_str(), O_WRONLY);
        ::_exit(0);
    }
    const auto waitsInOpen = [&] {
        std::ifstream wchan("/proc/" + std::to_string(writer) + "/wchan");
        std::string where;
        std::getline(wchan, where);
        return where == "wait_for_partner";
    };
    for (int i = 0; i < 2000 && !waitsInOpen(); ++i) {
        ::usleep(5000);
    }
    ASSERT_TRUE(waitsInOpen()) << "the writer never reached its open";
    const Result undo = Convert(Tree(), true, false);
    EXPECT_EQ(::waitpid(writer, nullptr, WNOHANG), 0) << "the FIFO was opened: its writer went on";
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    // The log shows every tag as TAG.
    const std::string refused = (Tree() / "pipe.before-utf8.TAG").string() + ": not restored: not a regular file";
    EXPECT_NE(std::find(undo.skips.begin(), undo.skips.end(), refused), undo.skips.end())
        << ::testing::PrintToString(undo.skips);
}

// As a user who may not replace a file: nothing is written, and the
// message names the reason, not a failed write.
TEST_F(ConvertTree, AUserWhoMayNotReplaceAFileGetsItSkippedBeforeAnythingIsWritten) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to become nobody";
    }
    const fs::path own = Root() / "nobody";
    fs::create_directories(own / "read-only-folder");
    scratch_.Write("nobody/mine.txt", RussianCp1251);
    scratch_.Write("nobody/read-only.txt", RussianCp1251);
    scratch_.Write("nobody/roots.txt", RussianCp1251);
    scratch_.Write("nobody/read-only-folder/inside.txt", RussianCp1251);
    for (const char* name : {"nobody", "nobody/mine.txt", "nobody/read-only.txt", "nobody/read-only-folder",
                             "nobody/read-only-folder/inside.txt"}) {
        ASSERT_EQ(::chown((Root() / name).c_str(), Nobody, Nobody), 0);
    }
    fs::permissions(Root(), fs::perms(0755));
    fs::permissions(Root() / "nobody/read-only.txt", fs::perms(0444));
    fs::permissions(Root() / "nobody/read-only-folder", fs::perms(0555));
    // The label's read of root's file, as nobody, may not leave the access
    // time alone; one after the modification time is not moved (relatime).
    struct stat roots {};
    ASSERT_EQ(::stat((own / "roots.txt").c_str(), &roots), 0);
    const std::array<timespec, 2> times{timespec{roots.st_mtim.tv_sec + 1, 0}, roots.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, (own / "roots.txt").c_str(), times.data(), 0), 0);
    const std::map<std::string, Entry> before = Snapshot(Root());

    std::array<int, 2> channel{};
    ASSERT_EQ(::pipe(channel.data()), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(channel[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0) {
            ::_exit(3);
        }
        const Result result = Convert(own, false, false);
        std::string text;
        for (const std::string& line : result.skips) {
            text += line + "\n";
        }
        text += result.lines.back() + "\n";
        const bool written = ::write(channel[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? (result.failed ? 1 : 0) : 4);
    }
    ::close(channel[1]);
    std::string said;
    std::array<char, 4096> chunk{};
    ssize_t got = 0;
    while ((got = ::read(channel[0], chunk.data(), chunk.size())) > 0) {
        said.append(chunk.data(), static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string o = own.string();
    EXPECT_EQ(said, o +
                        "/read-only-folder/inside.txt: not converted: cannot be replaced (no write right on its "
                        "folder)\n" +
                        o + "/read-only.txt: not converted: cannot be replaced (no write right on the file)\n" + o +
                        "/roots.txt: not converted: cannot be replaced (no write right on the file)\n"
                        "converted 1 file; could not convert (exit status 1): 3 not replaceable\n");
    const std::map<std::string, Entry> after = Snapshot(Root());
    for (const auto& [name, entry] : before) {
        if (name != "nobody/mine.txt" && name != "nobody") {
            ExpectSame(entry, At(after, name), name);
        }
    }
    EXPECT_EQ(ReadQuietly(AT_FDCWD, (own / "mine.txt").string()), RussianUtf8);
    EXPECT_EQ(At(after, "nobody/mine.txt").st.st_uid, Nobody);
}

}  // namespace
