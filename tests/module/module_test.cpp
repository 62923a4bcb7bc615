// Talks to the built module the way a file manager does: loaded by file
// name, entry points resolved by name, never linked against its sources.
// The cases that need POSIX calls are in module_test_posix.cpp, the
// Windows-only ones in tests/windows; all run in this one program.
// Usage: glyphset_module_tests [gtest flags] MODULE
//        GLYPHSET_MODULE=MODULE glyphset_module_tests [gtest flags]
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "glyphset/contplug.hpp"
#include "host/plugin_host.hpp"
#include "module_fixture.hpp"
#include "support/label_cases.hpp"
#include "support/module_request.hpp"

namespace {

// Exercises a built plug-in module through its entry points with ordinary and extreme arguments,
// comparing return codes, texts and the bytes around them. main stores the module's path in this
// string, and ModuleUnderTest hands it to the fixture, whose SetUp loads the module again for each
// test; the path must therefore be set before RUN_ALL_TESTS. Most tests prefill their buffers with
// a known byte, so a write where none is allowed shows up as a changed byte.
std::string g_modulePath;

}  // namespace

namespace glyphset::testing {
namespace {

namespace fs = std::filesystem;

// What a host buffer of `maxlen` bytes holds after a text was copied in.
struct CutCase {
    // Counts the terminator too: the eight letters of "Glyphset" need 9, and 8 leaves "Glyphse".
    // The tests also use it as the index of the first byte past the limit, so it must stay below
    // the buffer's real size.
    std::int32_t maxlen;
    const char* text;
};

TEST_F(ModuleTest, EnumeratesOneStringField) {
    Buffer name = FilledBuffer();
    Buffer units = FilledBuffer();
    EXPECT_EQ(module_.GetSupportedField(0, name.data(), units.data(), BufferSize), contplug::ft_string);
    EXPECT_STREQ(name.data(), "Glyphset");
    EXPECT_STREQ(units.data(), "");

    // A host counts up from 0 until it is told there are no more fields, so index 1 has to end the
    // enumeration. The negative and extreme values catch a check that only compares in one
    // direction.
    for (const std::int32_t index : {1, -1, INT_MAX, INT_MIN}) {
        Buffer otherName = FilledBuffer();
        Buffer otherUnits = FilledBuffer();
        EXPECT_EQ(module_.GetSupportedField(index, otherName.data(), otherUnits.data(), BufferSize),
                  contplug::ft_nomorefields)
            << index;
        EXPECT_TRUE(Untouched(otherName) && Untouched(otherUnits)) << index;
    }
}

TEST_F(ModuleTest, FieldNameRespectsMaxlen) {
    const CutCase cases[] = {{9, "Glyphset"}, {8, "Glyphse"}, {1, ""}};
    for (const auto& c : cases) {
        Buffer name = FilledBuffer();
        Buffer units = FilledBuffer();
        EXPECT_EQ(module_.GetSupportedField(0, name.data(), units.data(), c.maxlen), contplug::ft_string);
        EXPECT_STREQ(name.data(), c.text) << c.maxlen;
        EXPECT_STREQ(units.data(), "") << c.maxlen;
        // The byte at index maxlen is the first one the module may not write; with maxlen 9 the
        // terminator sits at index 8 and index 9 must still hold the fill.
        EXPECT_EQ(name[static_cast<std::size_t>(c.maxlen)], Fill) << "wrote past maxlen " << c.maxlen;
    }
    // No room even for the terminator: nothing is written, nothing breaks.
    Buffer name = FilledBuffer();
    EXPECT_EQ(module_.GetSupportedField(0, name.data(), nullptr, 0), contplug::ft_string);
    // The field's type is reported even when neither text can be delivered, so the return code
    // must not depend on the pointers.
    EXPECT_EQ(module_.GetSupportedField(0, nullptr, nullptr, BufferSize), contplug::ft_string);
    EXPECT_TRUE(Untouched(name));
}

// Untouched is stricter than empty: writing just a terminator into the buffer would fail here.
TEST_F(ModuleTest, DetectStringLeavesHostBufferAlone) {
    Buffer detect = FilledBuffer();
    module_.GetDetectString(detect.data(), BufferSize);
    EXPECT_TRUE(Untouched(detect));
}

TEST_F(ModuleTest, LabelsRealFiles) {
    int n = 0;
    for (const LabelCase& c : LabelCases()) {
        // The running number gives each case its own file, so no label can come from bytes an
        // earlier case left behind.
        const std::string path = scratch_.Write("case" + std::to_string(n++), c.bytes);
        const Answer answer = Ask(path.c_str());
        EXPECT_EQ(answer.code, contplug::ft_string) << c.why;
        EXPECT_EQ(answer.text, c.label) << c.why;
    }
}

TEST_F(ModuleTest, UnreadableNamesGiveTheEmptyLabel) {
    const std::string missing = (folder_ / "does-not-exist").string();
    const std::string folder = folder_.string();
    const char* names[] = {missing.c_str(), folder.c_str(), "", nullptr};
    for (const char* name : names) {
        const Answer answer = Ask(name);
        EXPECT_EQ(answer.code, contplug::ft_string) << (name ? name : "(null)");
        EXPECT_EQ(answer.text, "") << (name ? name : "(null)");
    }
    EXPECT_FALSE(fs::exists(missing)) << "a value request must never create a file";
}

// Bit 0 alone decides: 1, 3 and 0x101 have it set, while 0x7FFFFFFE sets every other bit except
// the sign. The deferral has to come before the field number or the file is judged, which is why
// field 5 and a missing file get the same delayed answer with the buffer left as it was.
TEST_F(ModuleTest, FlagsDeferOnlyWithTheDelayBit) {
    const std::string path = scratch_.Write("plain", "plain text here");
    const std::string missing = (folder_ / "missing").string();
    for (const std::int32_t flags : {1, 3, 1 | 0x100}) {
        for (const std::int32_t field : {0, 5}) {
            for (const std::string& name : {path, missing}) {
                Buffer buffer = FilledBuffer();
                EXPECT_EQ(module_.GetValue(name.c_str(), field, 0, buffer.data(), BufferSize, flags),
                          contplug::ft_delayed)
                    << "flags " << flags << " field " << field;
                EXPECT_TRUE(Untouched(buffer));
            }
        }
    }
    for (const std::int32_t flags : {0, 2, 4, 0x7FFFFFFE}) {
        const Answer answer = Ask(path.c_str(), BufferSize, flags);
        EXPECT_EQ(answer.code, contplug::ft_string) << flags;
        EXPECT_EQ(answer.text, "LAT") << flags;
    }
}

TEST_F(ModuleTest, ValueRespectsMaxlen) {
    const std::string path = scratch_.Write("bom", "\xEF\xBB\xBF marked text");
    const CutCase cases[] = {{8, "UTF8BOM"}, {7, "UTF8BO"}, {1, ""}};
    for (const auto& c : cases) {
        Buffer buffer = FilledBuffer();
        EXPECT_EQ(module_.GetValue(path.c_str(), 0, 0, buffer.data(), c.maxlen, 0), contplug::ft_string);
        EXPECT_STREQ(buffer.data(), c.text) << c.maxlen;
        EXPECT_EQ(buffer[static_cast<std::size_t>(c.maxlen)], Fill) << "wrote past maxlen " << c.maxlen;
    }
    // A negative size must count as no room. Converted to an unsigned type unchecked, -1 would
    // become a huge limit and the copy would go ahead.
    for (const std::int32_t maxlen : {0, -1, INT_MIN}) {
        Buffer buffer = FilledBuffer();
        EXPECT_EQ(module_.GetValue(path.c_str(), 0, 0, buffer.data(), maxlen, 0), contplug::ft_string) << maxlen;
        EXPECT_TRUE(Untouched(buffer)) << maxlen;
    }
    EXPECT_EQ(module_.GetValue(path.c_str(), 0, 0, nullptr, BufferSize, 0), contplug::ft_string);
}

TEST_F(ModuleTest, OtherFieldsAreRefusedWithoutTouchingTheBuffer) {
    const std::string path = scratch_.Write("plain", "plain text here");
    for (const std::int32_t field : {1, -1, INT_MAX, INT_MIN}) {
        Buffer buffer = FilledBuffer();
        EXPECT_EQ(module_.GetValue(path.c_str(), field, 0, buffer.data(), BufferSize, 0), contplug::ft_nosuchfield)
            << field;
        EXPECT_TRUE(Untouched(buffer)) << field;
    }
}

TEST_F(ModuleTest, UnitIndexIsIgnored) {
    const std::string path = scratch_.Write("koi", "\xF0\xD2\xC9\xD7\xC5\xD4 \xCD\xC9\xD2");
    for (const std::int32_t unit : {0, 1, -1, INT_MAX}) {
        const Answer answer = Ask(path.c_str(), BufferSize, 0, 0, unit);
        EXPECT_EQ(answer.code, contplug::ft_string) << unit;
        EXPECT_EQ(answer.text, "KOI") << unit;
    }
}

// The notice does not unload the library, so the entry points stay callable and must not depend on
// anything the notice released.
TEST_F(ModuleTest, AnswersUnchangedAfterUnloadingNotice) {
    const std::string path = scratch_.Write("plain", "plain text here");
    module_.PluginUnloading();
    EXPECT_EQ(Ask(path.c_str()).text, "LAT");
    Buffer name = FilledBuffer();
    Buffer units = FilledBuffer();
    EXPECT_EQ(module_.GetSupportedField(0, name.data(), units.data(), BufferSize), contplug::ft_string);
    EXPECT_STREQ(name.data(), "Glyphset");
    EXPECT_EQ(module_.GetSupportedField(1, name.data(), units.data(), BufferSize), contplug::ft_nomorefields);
}

// Many requests at once, on shared and on separate files: each gets the
// label of its own file, on every platform.
TEST_F(ModuleTest, ConcurrentRequestsGetTheirOwnAnswers) {
    // The four labels all differ, so an answer mixed up between threads working on different kinds
    // shows as a wrong label. Thread t takes kind t % 4: threads 1 and 5 expect the same label,
    // but from separate files.
    const struct {
        const char* bytes;
        const char* label;
    } kinds[] = {{"plain ascii text", "LAT"},
                 {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2", "UTF8"},
                 {"\xF0\xD2\xC9\xD7\xC5\xD4 \xCD\xC9\xD2", "KOI"},
                 {"\x8F\xE0\xA8\xA2\xA5\xE2 \xAC\xA8\xE0", "DOS"}};
    constexpr int Threads = 8;
    constexpr int Rounds = 200;
    const std::string shared = scratch_.Write("shared", kinds[0].bytes);
    std::vector<std::string> own;
    for (int t = 0; t < Threads; ++t) {
        own.push_back(scratch_.Write("own" + std::to_string(t), kinds[t % 4].bytes));
    }

    // Workers only count mismatches, and the one expectation runs on the main thread after the
    // joins, because GoogleTest's assertions are not thread-safe on every platform.
    std::atomic<int> wrong{0};
    auto work = [&](int t) {
        for (int round = 0; round < Rounds; ++round) {
            // Alternates by round and thread: in round 0 the even threads ask for the shared file
            // and the odd ones for their own, and in round 1 they change over. Each thread thus
            // makes 100 requests of either sort.
            const bool useShared = (round + t) % 2 == 0;
            const Answer answer = Ask(useShared ? shared.c_str() : own[static_cast<std::size_t>(t)].c_str());
            const std::string expected = useShared ? kinds[0].label : kinds[t % 4].label;
            if (answer.code != contplug::ft_string || answer.text != expected) {
                ++wrong;
            }
        }
    };
    if (SequentialThreads()) {
        std::cout << "[ NOTE     ] running the " << Threads
                  << " request threads one after another (GLYPHSET_TEST_SEQUENTIAL_THREADS=1)\n";
        for (int t = 0; t < Threads; ++t) {
            // Joining at once keeps requests from overlapping, yet each batch still comes from a
            // new thread.
            std::thread(work, t).join();
        }
    } else {
        std::vector<std::thread> pool;
        for (int t = 0; t < Threads; ++t) {
            pool.emplace_back(work, t);
        }
        // The workers hold references to this test's locals, so all of them must be joined before
        // it returns.
        for (std::thread& thread : pool) {
            thread.join();
        }
    }
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

// Stands outside the unnamed namespace because the fixture's SetUp, in a shared header, calls it
// from other source files too.
const std::string& ModuleUnderTest() {
    return g_modulePath;
}

}  // namespace glyphset::testing

int main(int argc, char** argv) {
    // Removes the flags it recognises from argc and argv, so it must run before the path is read:
    // with one gtest flag and MODULE, argc drops from 3 to 2 and argv[1] is the module. The
    // argument wins over the environment variable.
    testing::InitGoogleTest(&argc, argv);
    if (argc >= 2) {
        g_modulePath = argv[1];
    } else if (const char* fromEnv = std::getenv("GLYPHSET_MODULE")) {
        g_modulePath = fromEnv;
    } else {
        std::cerr << "usage: glyphset_module_tests [gtest flags] MODULE (or GLYPHSET_MODULE=MODULE)\n";
        // Differs from the 1 that RUN_ALL_TESTS returns for failed tests. Even listing the tests
        // needs a module path, as this return comes first.
        return 2;
    }
    std::cout << "module under test: " << g_modulePath << '\n';
    return RUN_ALL_TESTS();
}
