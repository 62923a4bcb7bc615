// What only Windows shows of the module: the export table as the loader sees
// it, the stdcall convention of the 32-bit entry points, the exact file
// calls of ReadFileHead, the open that shares the file with everyone, and
// ANSI file names.  Built into the module test program of the Windows builds, so
// that one Wine process runs all of it; the module comes from GLYPHSET_MODULE.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "glyphset/contplug.hpp"
#include "host/plugin_host.hpp"
#include "import_patch.hpp"
#include "support/module_request.hpp"

namespace contplug = glyphset::contplug;
namespace host = glyphset::host;

namespace {

using glyphset::testing::Answer;
using glyphset::testing::ImportPatch;
using glyphset::testing::ModuleUnderTest;
using glyphset::testing::NtHeaders;

// A KOI8-R text: its label tells that the module really read the file.
const std::string KoiText = "\xF0\xD2\xC9\xD7\xC5\xD4 \xCD\xC9\xD2";

class WindowsModuleTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(module_.Load(ModuleUnderTest())) << module_.Error();
        std::array<char, MAX_PATH + 1> temp{};
        const DWORD length = ::GetTempPathA(MAX_PATH, temp.data());
        ASSERT_GT(length, 0u);
        folder_ = std::string(temp.data(), length) + "glyphset-windows-test-" +
                  std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(::GetTickCount64());
        ASSERT_TRUE(::CreateDirectoryA(folder_.c_str(), nullptr)) << ::GetLastError();
    }

    void TearDown() override {
        for (const std::string& file : files_) {
            ::DeleteFileA(file.c_str());
        }
        for (const std::wstring& file : wideFiles_) {
            ::DeleteFileW(file.c_str());
        }
        ::RemoveDirectoryA(folder_.c_str());
    }

    std::string MakeFile(const std::string& name, const std::string& bytes) {
        const std::string path = folder_ + "\\" + name;
        const HANDLE file =
            ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE) << path << ": error " << ::GetLastError();
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            EXPECT_TRUE(::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
            ::CloseHandle(file);
        }
        files_.push_back(path);
        return path;
    }

    Answer Ask(const char* name) const { return glyphset::testing::Ask(module_, name); }

    host::PluginModule module_;
    std::string folder_;
    std::vector<std::string> files_;
    std::vector<std::wstring> wideFiles_;
};

// ---------------------------------------------------------------------------
// The export table, as the Windows loader sees it.

TEST_F(WindowsModuleTest, ExportsFourUndecoratedNamesWithOrdinalsOneToFour) {
    const HMODULE module = ::LoadLibraryA(ModuleUnderTest().c_str());
    ASSERT_NE(module, nullptr);
    const char* names[] = {"ContentPluginUnloading", "ContentGetDetectString", "ContentGetValue",
                           "ContentGetSupportedField"};
    for (WORD ordinal = 1; ordinal <= 4; ++ordinal) {
        const void* byName = reinterpret_cast<void*>(::GetProcAddress(module, names[ordinal - 1]));
        const void* byOrdinal = reinterpret_cast<void*>(::GetProcAddress(module, MAKEINTRESOURCEA(ordinal)));
        EXPECT_NE(byName, nullptr) << names[ordinal - 1];
        EXPECT_EQ(byName, byOrdinal) << "ordinal " << ordinal << " is not " << names[ordinal - 1];
    }
    EXPECT_EQ(::GetProcAddress(module, MAKEINTRESOURCEA(5)), nullptr);
    for (const char* decorated : {"_ContentGetValue@24", "ContentGetValue@24", "_ContentGetValue",
                                  "_ContentGetSupportedField@16", "ContentGetSupportedField@16",
                                  "_ContentGetDetectString@8", "_ContentPluginUnloading@0", "ContentGetValueW"}) {
        EXPECT_EQ(::GetProcAddress(module, decorated), nullptr) << decorated;
    }

    // The export directory itself: base 1, four functions, four names, and
    // the module's own file name.
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const IMAGE_NT_HEADERS* nt = NtHeaders(base);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(entry.VirtualAddress, 0u);
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    EXPECT_EQ(exports->Base, 1u);
    EXPECT_EQ(exports->NumberOfFunctions, 4u);
    EXPECT_EQ(exports->NumberOfNames, 4u);
    EXPECT_STREQ(reinterpret_cast<const char*>(base + exports->Name), host::ModuleFileName());
#if defined(_WIN64)
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
#else
    EXPECT_EQ(nt->FileHeader.Machine, IMAGE_FILE_MACHINE_I386);
#endif
    ::FreeLibrary(module);
}

// ---------------------------------------------------------------------------
// 32-bit: every entry point removes its own arguments from the stack
// (stdcall).  A cdecl entry point would leave them there; callers compiled
// for stdcall often hide that until the stack is corrupt, so the stack
// pointer is measured across the call in assembly.

#if defined(__i386__)
extern "C" std::int32_t GlyphsetCallMeasuringStack(const void* function, const std::uint32_t* arguments,
                                                   std::int32_t count, std::int32_t* bytesRemoved);
// cdecl (function, arguments, count, bytesRemoved) -> EAX of the call.
// Pushes the arguments right to left, calls, and reports how far the stack
// pointer moved back up during the call.
asm(R"(
    .text
    .globl _GlyphsetCallMeasuringStack
_GlyphsetCallMeasuringStack:
    pushl %ebp
    movl  %esp, %ebp
    pushl %esi
    pushl %edi
    pushl %ebx
    movl  12(%ebp), %esi
    movl  16(%ebp), %ecx
1:  testl %ecx, %ecx
    jz    2f
    decl  %ecx
    pushl (%esi,%ecx,4)
    jmp   1b
2:  movl  %esp, %edi
    call  *8(%ebp)
    movl  %esp, %ecx
    subl  %edi, %ecx
    movl  20(%ebp), %edx
    movl  %ecx, (%edx)
    leal  -12(%ebp), %esp
    popl  %ebx
    popl  %edi
    popl  %esi
    popl  %ebp
    ret
)");

std::uint32_t Arg(const void* pointer) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}
std::uint32_t Arg(std::int32_t value) {
    return static_cast<std::uint32_t>(value);
}

TEST_F(WindowsModuleTest, EntryPointsAreStdcallOn32Bit) {
    const std::string path = MakeFile("koi", KoiText);
    std::array<char, 64> value{};
    std::array<char, 64> name{};
    std::array<char, 64> units{};
    std::int32_t removed = -1;

    const std::uint32_t getValue[] = {Arg(path.c_str()), Arg(0), Arg(0), Arg(value.data()), Arg(64), Arg(0)};
    EXPECT_EQ(GlyphsetCallMeasuringStack(reinterpret_cast<const void*>(module_.GetValue), getValue, 6, &removed),
              contplug::ft_string);
    EXPECT_EQ(removed, 24) << "ContentGetValue must remove its 6 arguments itself";
    EXPECT_STREQ(value.data(), "KOI");

    const std::uint32_t delayed[] = {Arg(path.c_str()), Arg(0), Arg(0), Arg(value.data()), Arg(64), Arg(1)};
    EXPECT_EQ(GlyphsetCallMeasuringStack(reinterpret_cast<const void*>(module_.GetValue), delayed, 6, &removed),
              contplug::ft_delayed);
    EXPECT_EQ(removed, 24) << "ContentGetValue (deferred) must remove its 6 arguments itself";

    const std::uint32_t field[] = {Arg(0), Arg(name.data()), Arg(units.data()), Arg(64)};
    EXPECT_EQ(GlyphsetCallMeasuringStack(reinterpret_cast<const void*>(module_.GetSupportedField), field, 4, &removed),
              contplug::ft_string);
    EXPECT_EQ(removed, 16) << "ContentGetSupportedField must remove its 4 arguments itself";
    EXPECT_STREQ(name.data(), "Glyphset");

    const std::uint32_t detect[] = {Arg(name.data()), Arg(64)};
    GlyphsetCallMeasuringStack(reinterpret_cast<const void*>(module_.GetDetectString), detect, 2, &removed);
    EXPECT_EQ(removed, 8) << "ContentGetDetectString must remove its 2 arguments itself";

    GlyphsetCallMeasuringStack(reinterpret_cast<const void*>(module_.PluginUnloading), nullptr, 0, &removed);
    EXPECT_EQ(removed, 0) << "ContentPluginUnloading takes no arguments";
}
#endif

// ---------------------------------------------------------------------------
// ReadFileHead's calls into KERNEL32, watched by patching the module's own
// import table: a look at the attributes first, the exact open, one read of
// 64 bytes without an overlapped structure, and a close only of a handle
// that was opened.

struct FileCalls {
    int looks = 0;
    int opens = 0;
    std::string name;
    DWORD access = 0, share = 0xFFFFFFFF, disposition = 0, attributes = 0;
    bool securityAttributes = false, templateFile = false;
    HANDLE opened = INVALID_HANDLE_VALUE;
    int reads = 0;
    DWORD readSize = 0;
    bool overlapped = false, readOwnHandle = true;
    int closes = 0;
    bool closedInvalid = false, closedOwnHandle = true;
};
FileCalls g_calls;

// Wine keeps none of the attributes that tell a cloud-only file, so the
// look by name reports what a test chose for chosen names, and the truth
// for every other.
struct ChosenAttributes {
    std::string name;
    DWORD attributes;
};
std::vector<ChosenAttributes> g_chosenAttributes;

DWORD WINAPI WatchGetFileAttributesA(LPCSTR name) {
    ++g_calls.looks;
    for (const ChosenAttributes& chosen : g_chosenAttributes) {
        if (name != nullptr && chosen.name == name) {
            return chosen.attributes;
        }
    }
    return ::GetFileAttributesA(name);
}

HANDLE WINAPI WatchCreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD attributes, HANDLE templateFile) {
    ++g_calls.opens;
    g_calls.name = name != nullptr ? name : "(null)";
    g_calls.access = access;
    g_calls.share = share;
    g_calls.securityAttributes = security != nullptr;
    g_calls.disposition = disposition;
    g_calls.attributes = attributes;
    g_calls.templateFile = templateFile != nullptr;
    g_calls.opened = ::CreateFileA(name, access, share, security, disposition, attributes, templateFile);
    return g_calls.opened;
}

BOOL WINAPI WatchReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped) {
    ++g_calls.reads;
    g_calls.readSize = size;
    g_calls.overlapped = overlapped != nullptr;
    g_calls.readOwnHandle = g_calls.readOwnHandle && file == g_calls.opened;
    return ::ReadFile(file, buffer, size, got, overlapped);
}

BOOL WINAPI WatchCloseHandle(HANDLE handle) {
    ++g_calls.closes;
    if (handle == INVALID_HANDLE_VALUE) {
        g_calls.closedInvalid = true;
        return FALSE;  // the fault, caught; the pseudo-handle is left alone
    }
    g_calls.closedOwnHandle = g_calls.closedOwnHandle && handle == g_calls.opened;
    return ::CloseHandle(handle);
}

// The module with its file calls watched, for as long as this lives.
class WatchedModule {
public:
    WatchedModule()
        : module_(::LoadLibraryA(ModuleUnderTest().c_str())),
          look_(module_, "KERNEL32.dll", "GetFileAttributesA", reinterpret_cast<void*>(&WatchGetFileAttributesA)),
          open_(module_, "KERNEL32.dll", "CreateFileA", reinterpret_cast<void*>(&WatchCreateFileA)),
          read_(module_, "KERNEL32.dll", "ReadFile", reinterpret_cast<void*>(&WatchReadFile)),
          close_(module_, "KERNEL32.dll", "CloseHandle", reinterpret_cast<void*>(&WatchCloseHandle)) {}
    ~WatchedModule() {
        g_chosenAttributes.clear();
        ::FreeLibrary(module_);
    }
    WatchedModule(const WatchedModule&) = delete;
    WatchedModule& operator=(const WatchedModule&) = delete;
    [[nodiscard]] bool Watched() const {
        return module_ != nullptr && look_.Found() && open_.Found() && read_.Found() && close_.Found();
    }

private:
    HMODULE module_;
    ImportPatch look_, open_, read_, close_;
};

constexpr DWORD NoRecall = 0x00100000;  // FILE_FLAG_OPEN_NO_RECALL

TEST_F(WindowsModuleTest, ReadFileHeadLooksThenMakesOneSharedOpenOneReadOneClose) {
    const WatchedModule watched;
    ASSERT_TRUE(watched.Watched()) << "the module does not import the file calls";

    const std::string path = MakeFile("koi", KoiText);
    g_calls = {};
    EXPECT_EQ(Ask(path.c_str()).text, "KOI");
    EXPECT_EQ(g_calls.looks, 1);
    EXPECT_EQ(g_calls.opens, 1);
    EXPECT_EQ(g_calls.name, path);
    EXPECT_EQ(g_calls.access, 0x80000000u) << "generic read";
    EXPECT_EQ(g_calls.share, 7u) << "shares reading, writing and deleting";
    EXPECT_FALSE(g_calls.securityAttributes);
    EXPECT_EQ(g_calls.disposition, 3u) << "open existing";
    EXPECT_EQ(g_calls.attributes, NoRecall | 0x80u) << "normal attributes, and no recall from remote storage";
    EXPECT_FALSE(g_calls.templateFile);
    EXPECT_EQ(g_calls.reads, 1) << "one read, no retry";
    EXPECT_EQ(g_calls.readSize, 64u);
    EXPECT_FALSE(g_calls.overlapped);
    EXPECT_TRUE(g_calls.readOwnHandle);
    EXPECT_EQ(g_calls.closes, 1);
    EXPECT_TRUE(g_calls.closedOwnHandle);

    // What names no file, and a folder, are not even opened.
    const std::string missing = folder_ + "\\missing";
    for (const char* name : {missing.c_str(), folder_.c_str(), "", static_cast<const char*>(nullptr)}) {
        g_calls = {};
        const Answer answer = Ask(name);
        EXPECT_EQ(answer.code, contplug::ft_string);
        EXPECT_EQ(answer.text, "");
        EXPECT_EQ(g_calls.looks, 1) << (name != nullptr ? name : "(null)");
        EXPECT_EQ(g_calls.opens + g_calls.reads + g_calls.closes, 0) << (name != nullptr ? name : "(null)");
    }

    // A file that is gone between the look and the open: the open fails and
    // the invalid-handle value is never closed.
    const std::string vanished = folder_ + "\\vanished";
    g_chosenAttributes = {{vanished, FILE_ATTRIBUTE_ARCHIVE}};
    g_calls = {};
    EXPECT_EQ(Ask(vanished.c_str()).text, "");
    EXPECT_EQ(g_calls.opens, 1);
    EXPECT_FALSE(g_calls.closedInvalid) << "closed the invalid-handle value after failing to open";
    EXPECT_EQ(g_calls.closes, 0);

    // A deferred request makes no call at all.
    g_calls = {};
    std::array<char, 8> untouched{};
    EXPECT_EQ(module_.GetValue(path.c_str(), 0, 0, untouched.data(), 8, contplug::CONTENT_DELAYIFSLOW),
              contplug::ft_delayed);
    EXPECT_EQ(g_calls.looks + g_calls.opens + g_calls.reads + g_calls.closes, 0);
}

// A file whose data lives elsewhere (cloud-only, offline) is neither opened
// nor read: either would download it.  Files whose data is here are read,
// whatever else their attributes say.  The values are Windows' own, spelled
// out because mingw's headers lack the newer ones.
TEST_F(WindowsModuleTest, FilesWhoseDataIsElsewhereAreNeverOpenedAndLocalOnesAreLabelled) {
    const WatchedModule watched;
    ASSERT_TRUE(watched.Watched()) << "the module does not import the file calls";
    constexpr DWORD Archive = 0x20, Sparse = 0x200, Reparse = 0x400, Offline = 0x1000, RecallOnOpen = 0x40000,
                    Pinned = 0x80000, Unpinned = 0x100000, RecallOnDataAccess = 0x400000;
    const struct {
        const char* why;
        DWORD attributes;
        bool here;
    } cases[] = {
        {"offline (older storage service, tape)", Archive | Offline, false},
        {"recall on open", Archive | Reparse | RecallOnOpen, false},
        {"recall on data access (cloud-only placeholder)", Archive | Sparse | Reparse | Unpinned | RecallOnDataAccess,
         false},
        {"recall on data access, also offline", Archive | Offline | RecallOnDataAccess, false},
        {"plain file", Archive, true},
        {"normal", FILE_ATTRIBUTE_NORMAL, true},
        {"symbolic link or other reparse point", Archive | Reparse, true},
        {"sparse file", Archive | Sparse, true},
        {"synced file, pinned to this machine", Archive | Reparse | Pinned, true},
        {"synced file, unpinned but still here", Archive | Reparse | Unpinned, true},
    };
    const std::string beside = MakeFile("beside", KoiText);
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = MakeFile("file" + std::to_string(n++), KoiText);
        g_chosenAttributes = {{path, c.attributes}};
        g_calls = {};
        const Answer answer = Ask(path.c_str());
        EXPECT_EQ(answer.code, contplug::ft_string) << c.why;
        EXPECT_EQ(answer.text, c.here ? "KOI" : "") << c.why;
        EXPECT_EQ(g_calls.opens, c.here ? 1 : 0) << c.why;
        EXPECT_EQ(g_calls.reads, c.here ? 1 : 0) << c.why;
        if (g_calls.opens > 0) {
            EXPECT_EQ(g_calls.attributes & NoRecall, NoRecall) << c.why << ": opened without the no-recall flag";
        }

        g_calls = {};
        EXPECT_EQ(Ask(beside.c_str()).text, "KOI") << "the file beside one " << c.why;
        EXPECT_EQ(g_calls.reads, 1) << "the file beside one " << c.why;
    }
}

// ---------------------------------------------------------------------------
// Sharing: the open shares reading, writing and deleting, so that looking at
// a file never locks anyone out of it.

const DWORD ShareModes[] = {0,
                            FILE_SHARE_READ,
                            FILE_SHARE_WRITE,
                            FILE_SHARE_DELETE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE};

struct Access {
    DWORD mask;
    const char* name;
};
const Access Accesses[] = {{GENERIC_READ, "read"},       {GENERIC_WRITE, "write"},
                           {FILE_APPEND_DATA, "append"}, {GENERIC_READ | GENERIC_WRITE, "read+write"},
                           {DELETE, "delete"},           {FILE_READ_DATA, "read data"}};

std::string Hex(DWORD value) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "0x%lx", static_cast<unsigned long>(value));
    return text.data();
}

std::string Describe(const Access& access, DWORD share) {
    return std::string("other handle open for ") + access.name + ", sharing " + Hex(share);
}

// A reader gets the file whenever its holder lets others read it, and only
// then.
TEST_F(WindowsModuleTest, FileHeldOpenElsewhereIsLabelledWhenItsHolderSharesReading) {
    const std::string path = MakeFile("held", KoiText);
    ASSERT_EQ(Ask(path.c_str()).text, "KOI");
    for (const Access& access : Accesses) {
        for (const DWORD share : ShareModes) {
            const HANDLE other =
                ::CreateFileA(path.c_str(), access.mask, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(other, INVALID_HANDLE_VALUE) << Describe(access, share) << ": error " << ::GetLastError();
            const Answer held = Ask(path.c_str());
            EXPECT_EQ(held.code, contplug::ft_string) << Describe(access, share);
            EXPECT_EQ(held.text, (share & FILE_SHARE_READ) != 0 ? "KOI" : "") << Describe(access, share);
            ::CloseHandle(other);
        }
    }
    // A handle that may only look at the attributes does not hold the data.
    const HANDLE attributes =
        ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(attributes, INVALID_HANDLE_VALUE) << ::GetLastError();
    EXPECT_EQ(Ask(path.c_str()).text, "KOI") << "a handle open only for attributes";
    ::CloseHandle(attributes);
}

// While a request holds a file, everyone else opens it as if the request
// were not there, as long as they share reading themselves.  The request
// holds it only for one read, so a handle opened exactly as ReadFileHead
// opens stands in for it.
TEST_F(WindowsModuleTest, WhileARequestHoldsAFileOthersStillOpenAndDeleteIt) {
    const std::string path = MakeFile("busy", KoiText);
    const HANDLE request =
        ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(request, INVALID_HANDLE_VALUE) << ::GetLastError();
    for (const Access& access : Accesses) {
        for (const DWORD share : ShareModes) {
            const HANDLE other =
                ::CreateFileA(path.c_str(), access.mask, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            const DWORD error = ::GetLastError();
            if ((share & FILE_SHARE_READ) != 0) {
                EXPECT_NE(other, INVALID_HANDLE_VALUE)
                    << "refused for " << access.name << ", sharing " << Hex(share) << ": error " << error;
            } else {
                // Not sharing reading with a reader that is already there:
                // the other opener's own choice, as with any reader.
                EXPECT_EQ(other, INVALID_HANDLE_VALUE) << "opened for " << access.name << ", sharing " << Hex(share);
            }
            if (other != INVALID_HANDLE_VALUE) {
                ::CloseHandle(other);
            }
        }
    }
    // A second request for the same file reads it too.
    EXPECT_EQ(Ask(path.c_str()).text, "KOI");
    // The file manager's own delete goes through while the request reads.
    EXPECT_TRUE(::DeleteFileA(path.c_str())) << "delete refused: error " << ::GetLastError();
    ::CloseHandle(request);
    EXPECT_EQ(::GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << "the file outlived its delete";
}

// A program that appends to a log (open, write, close, sharing reading) must
// never be refused while the column looks at the log.
TEST_F(WindowsModuleTest, AppendingProgramIsNeverRefusedWhileTheFileIsAskedAbout) {
    const std::string path = MakeFile("log", KoiText);
    constexpr int Appends = 4000;
    std::atomic<bool> appending{true};
    std::atomic<int> refused{0};
    std::atomic<int> asked{0};
    std::thread asker([&] {
        while (appending.load()) {
            static_cast<void>(Ask(path.c_str()));
            ++asked;
        }
    });
    for (int i = 0; i < Appends; ++i) {
        const HANDLE log = ::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
        if (log == INVALID_HANDLE_VALUE) {
            refused += ::GetLastError() == ERROR_SHARING_VIOLATION ? 1 : 1000000;
            continue;
        }
        DWORD written = 0;
        ::WriteFile(log, "line\n", 5, &written, nullptr);
        ::CloseHandle(log);
    }
    appending = false;
    asker.join();
    std::cout << "[ NOTE     ] " << Appends << " appends while the file was asked about " << asked.load() << " times\n";
    EXPECT_EQ(refused.load(), 0) << "appends refused (a million for each refusal that was no sharing violation)";
}

// Where 32-bit code runs under emulation, Wine dies once two threads besides
// the main one call into it at the same time; the 64-bit stage runs this check.
bool TwoRequestThreadsCannotRun() {
    if (!glyphset::testing::SequentialThreads()) {
        return false;
    }
    std::cout << "[ NOTE     ] two request threads cannot run at once here (GLYPHSET_TEST_SEQUENTIAL_THREADS=1); "
                 "the 64-bit stage runs this check\n";
    return true;
}

// Two file panels showing the same folder ask about the same files in the
// same order at the same time; each must get every label.
TEST_F(WindowsModuleTest, TwoThreadsAskingAboutTheSameFilesAlwaysGetTheLabel) {
    if (TwoRequestThreadsCannotRun()) {
        GTEST_SKIP() << "runs in the 64-bit stage";
    }
    constexpr int Files = 200;
    constexpr int Rounds = 10;
    std::vector<std::string> paths;
    for (int i = 0; i < Files; ++i) {
        paths.push_back(MakeFile("same" + std::to_string(i), KoiText));
    }
    std::atomic<int> wrong{0};
    auto panel = [&] {
        for (int round = 0; round < Rounds; ++round) {
            for (const std::string& path : paths) {
                if (Ask(path.c_str()).text != "KOI") {
                    ++wrong;
                }
            }
        }
    };
    std::thread left(panel);
    std::thread right(panel);
    left.join();
    right.join();
    EXPECT_EQ(wrong.load(), 0) << "of " << 2 * Files * Rounds << " requests";
}

// The module itself, with the file released between reads, never keeps it.
TEST_F(WindowsModuleTest, RequestsLeaveTheFileFree) {
    const std::string path = MakeFile("free", KoiText);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Ask(path.c_str()).text, "KOI");
    }
    const HANDLE exclusive = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(exclusive, INVALID_HANDLE_VALUE) << ::GetLastError();
    if (exclusive != INVALID_HANDLE_VALUE) {
        ::CloseHandle(exclusive);
    }
}

// A named pipe opens like a file, but a read would wait for a writer that
// never comes; the request must answer at once with the empty label.
TEST_F(WindowsModuleTest, NamedPipeGivesTheEmptyLabelWithoutWaiting) {
    const std::string name = "\\\\.\\pipe\\glyphset-test-" + std::to_string(::GetCurrentProcessId());
    const HANDLE server =
        ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 64, 64, 0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE) << ::GetLastError();
    const Answer answer = Ask(name.c_str());
    EXPECT_EQ(answer.code, contplug::ft_string);
    EXPECT_EQ(answer.text, "");
    ::CloseHandle(server);
}

// ---------------------------------------------------------------------------
// ANSI names: the bytes go to CreateFileA unchanged and Windows reads them
// in the system's ANSI code page.

TEST_F(WindowsModuleTest, OpensANameWithANonAsciiByteOfTheAnsiCodePage) {
    const UINT codePage = ::GetACP();
    std::cout << "[ NOTE     ] ANSI code page " << codePage << '\n';
    // A byte that the code page maps to one non-ASCII character and back.
    unsigned char chosen = 0;
    wchar_t wide = 0;
    const std::array<unsigned char, 4> candidates = {0xE9, 0xE4, 0xC0, 0xF1};
    for (const unsigned char candidate : candidates) {
        if (::IsDBCSLeadByte(candidate)) {
            continue;
        }
        const char narrow = static_cast<char>(candidate);
        wchar_t converted = 0;
        if (::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &narrow, 1, &converted, 1) != 1 || converted < 0x80) {
            continue;
        }
        char back = 0;
        BOOL lossy = FALSE;
        if (::WideCharToMultiByte(CP_ACP, 0, &converted, 1, &back, 1, nullptr, &lossy) == 1 && !lossy &&
            back == narrow) {
            chosen = candidate;
            wide = converted;
            break;
        }
    }
    if (chosen == 0) {
        GTEST_SKIP() << "code page " << codePage << " has none of the candidate single-byte letters";
    }

    // Made by its Unicode name, so that only the code page links the two.
    std::array<wchar_t, MAX_PATH + 1> folder{};
    ASSERT_GT(::MultiByteToWideChar(CP_ACP, 0, folder_.c_str(), -1, folder.data(), MAX_PATH), 0);
    const std::wstring widePath = std::wstring(folder.data()) + L"\\caf" + wide + L".txt";
    const HANDLE file =
        ::CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << ::GetLastError();
    wideFiles_.push_back(widePath);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file, KoiText.data(), static_cast<DWORD>(KoiText.size()), &written, nullptr));
    ::CloseHandle(file);

    const std::string ansiPath = folder_ + "\\caf" + static_cast<char>(chosen) + ".txt";
    const Answer answer = Ask(ansiPath.c_str());
    EXPECT_EQ(answer.code, contplug::ft_string);
    EXPECT_EQ(answer.text, "KOI") << "byte 0x" << std::hex << static_cast<int>(chosen) << " in code page " << std::dec
                                  << codePage;

    // The same name written as UTF-8 is another name in an ANSI code page.
    if (codePage != CP_UTF8) {
        std::array<char, 8> utf8{};
        const int length = ::WideCharToMultiByte(CP_UTF8, 0, &wide, 1, utf8.data(), 8, nullptr, nullptr);
        ASSERT_GT(length, 1);
        const std::string utf8Path =
            folder_ + "\\caf" + std::string(utf8.data(), static_cast<std::size_t>(length)) + ".txt";
        EXPECT_EQ(Ask(utf8Path.c_str()).text, "") << "the name was not read as ANSI";
    }
}

}  // namespace
