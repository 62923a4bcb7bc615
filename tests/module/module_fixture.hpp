// The fixture of the tests that talk to the built module: the module loaded
// afresh for each test, as a file manager loads it, and a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "host/plugin_host.hpp"
#include "support/module_request.hpp"
#include "support/scratch_folder.hpp"

namespace glyphset::testing {

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module_.Load(ModuleUnderTest())) << module_.Error(); }

    Answer Ask(const char* name, std::int32_t maxlen = BufferSize, std::int32_t flags = 0, std::int32_t field = 0,
               std::int32_t unit = 0) const {
        return glyphset::testing::Ask(module_, name, maxlen, flags, field, unit);
    }

    host::PluginModule module_;
    const ScratchFolder scratch_{"glyphset-module-test"};
    const std::filesystem::path& folder_ = scratch_.Path();
};

}  // namespace glyphset::testing
