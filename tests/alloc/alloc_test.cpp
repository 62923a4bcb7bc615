// A value request must not touch the heap: a host may ask for thousands of
// files per second from several threads, and the request path is meant to
// cost no more than the file access itself.  This binary counts every
// allocation in the process and asks the loaded module for each kind of
// file and each kind of refusal.
// Usage: glyphset_alloc_tests [gtest flags] MODULE
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/plugin_host.hpp"
#include "support/allocation_counter.hpp"
#include "support/label_cases.hpp"
#include "support/scratch_folder.hpp"

namespace host = glyphset::host;
using glyphset::testing::AllocationCount;
using glyphset::testing::AllocationHookKind;

namespace {

std::string g_modulePath;

// What a request names: a file written with `bytes`, or one of the names
// that cannot be sampled.
enum class Name { File, Missing, Folder, Null };

struct Request {
    std::string what;
    Name name;
    std::string bytes;
    std::int32_t field = 0;
    std::int32_t maxlen = 64;
    std::int32_t flags = 0;
};

// A file for every case of the label table, and each way of refusing.
std::vector<Request> Requests() {
    std::vector<Request> requests;
    for (const glyphset::testing::LabelCase& c : glyphset::testing::LabelCases()) {
        requests.push_back({c.why, Name::File, c.bytes});
    }
    const std::string text = "plain text";
    const std::vector<Request> refusals{
        {"cut label (maxlen 3)", Name::File, text, 0, 3},
        {"maxlen 0", Name::File, text, 0, 0},
        {"negative maxlen", Name::File, text, 0, -5},
        {"deferred", Name::File, text, 0, 64, 1},
        {"field index 7", Name::File, text, 7},
        {"missing file", Name::Missing, ""},
        {"folder", Name::Folder, ""},
        {"null name", Name::Null, ""},
    };
    requests.insert(requests.end(), refusals.begin(), refusals.end());
    return requests;
}

class ValueRequestAllocation : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module_.Load(g_modulePath)) << module_.Error(); }

    // Everything a request needs is prepared here, outside the counted part.
    std::string PathFor(const Request& request, std::size_t index) const {
        const std::string name = "file" + std::to_string(index);
        switch (request.name) {
            case Name::File:
                return scratch_.Write(name, request.bytes);
            case Name::Missing:
                return (scratch_.Path() / name).string();
            case Name::Folder:
                return scratch_.Path().string();
            case Name::Null:
                break;
        }
        return {};
    }

    host::PluginModule module_;
    const glyphset::testing::ScratchFolder scratch_{"glyphset-alloc-test"};
};

// Without this the test would pass with a hook that counts nothing.
TEST_F(ValueRequestAllocation, HookSeesAllocationsMadeInsideLibraries) {
    char* (*volatile duplicate)(const char*) = ::strdup;
    const std::uint64_t before = AllocationCount();
    char* copy = duplicate("counted");
    const std::uint64_t after = AllocationCount();
    std::free(copy);
    EXPECT_GE(after - before, 1U) << "the " << AllocationHookKind() << " missed an allocation made by libc";
}

TEST_F(ValueRequestAllocation, NoRequestAllocates) {
    const std::vector<Request> requests = Requests();
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        paths.push_back(PathFor(requests[i], i));
    }
    std::array<char, 64> value{};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Request& request = requests[i];
        const char* name = request.name == Name::Null ? nullptr : paths[i].c_str();
        const std::uint64_t before = AllocationCount();
        const std::int32_t code = module_.GetValue(name, request.field, 0, value.data(), request.maxlen, request.flags);
        const std::uint64_t made = AllocationCount() - before;
        EXPECT_EQ(made, 0U) << request.what << ": the value request made " << made
                            << " heap allocation(s), seen by the " << AllocationHookKind() << " (answer " << code
                            << ")";
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s [gtest flags] MODULE\n", argv[0]);
        return 2;
    }
    g_modulePath = argv[1];
    return RUN_ALL_TESTS();
}
