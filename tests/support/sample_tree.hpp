// The fixture tree of the tool's tests, shared by the tests of each stage.
#pragma once

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/scratch_folder.hpp"

namespace glyphset::testing {

// The small tree the tool's tests of several stages run on: a folder with
// names that sort differently byte-wise and by locale, a file of each
// Cyrillic code page and of UTF-8, an empty file, a FIFO nobody writes to,
// a subfolder with a link back up (a loop when followed) and a dangling
// link.  The walk lists and descends it, the labeller labels it on one job
// and on two, and no run may change it.  A test names it as its suite
// (`using CliTree = SampleTree;`) and may add files to it.
class SampleTree : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(tree_ / "sub" / "deeper");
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
        std::filesystem::create_directory_symlink("..", tree_ / "sub" / "up");
        std::filesystem::create_symlink("nowhere", tree_ / "sub" / "dangling");
    }
    const ScratchFolder scratch_{"glyphset-cli"};
    const std::filesystem::path root_ = scratch_.Path();
    const std::filesystem::path tree_ = root_ / "tree";
};

}  // namespace glyphset::testing
