// What ships with the program and where it is sought: the samples the
// bare command labels, the install tree, the module beside the program or
// where an install put it, and every module file that will not load.  The
// built glyphset runs as a child process.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/bytes.hpp"
#include "tool_runs.hpp"

namespace fs = std::filesystem;

namespace {

using namespace glyphset::testing;

// With no argument the bundled samples are labelled, shown relative to the
// current folder when they lie below it.
TEST(CliSamples, NoArgumentLabelsTheBundledSamples) {
    const Result result = RunTool({}, SourceFolder);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, ReadGoldenNamed("plain").out);
}

// The samples are the tool's data: installed under share/glyphset, where
// systems that leave out /usr/share/doc keep them; a missing or empty
// samples folder is an error, never an empty run.
TEST(CliSamples, InstalledWithTheToolAndNeverSilentlyMissing) {
    const ScratchFolder scratch("glyphset-cli-install");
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

std::string PeHeaderAt(std::uint32_t offset) {
    return Patched(PeHeader(0x014C), 0x3C, 4, offset);
}

// A module file that will not load is an error of one line that says why,
// never a crash or a hang: no loader is handed a FIFO, a folder, a device,
// or a file whose headers point past its end (a half-copied install, which
// the loader would map and then die of SIGBUS on).  A missing default
// module says where it was looked for.
TEST(CliModule, ErrorsSayWhatTheModuleIsAndWhereItWasSought) {
    const ScratchFolder scratch("glyphset-cli-foreign");
    const std::string tiny = (Samples / "tiny.txt").string();
    const std::string module = ReadFile(Tool.parent_path() / "Glyphset.wdx");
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

}  // namespace
