// Writes the files the benchmark reads: small texts in the encodings a
// user's folders hold, generated here so that every run measures the same
// kind of data on any machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/scratch_folder.hpp"
#include "support/transcode.hpp"

namespace glyphset::bench {

using glyphset::testing::Transcode;

// The content of file number `index`: one of several encodings in turn,
// between about 100 bytes and 2 KB.
[[nodiscard]] std::string FileContent(std::size_t index);

// Writes `count` files below `root` inside `folder`, `perFolder` to a
// subfolder, and returns their full paths in creation order.
std::vector<std::string> WriteTree(const testing::ScratchFolder& folder, const std::filesystem::path& root,
                                   std::size_t count, std::size_t perFolder);

// Reads every file once so that the measurements find them in the page
// cache.
void WarmUp(const std::vector<std::string>& paths);

// A 64-byte (or shorter) sample for each label, in label order.
struct LabelledSample {
    std::string_view label;
    std::vector<std::uint8_t> bytes;
};
[[nodiscard]] std::vector<LabelledSample> SamplesOfEveryLabel();

}  // namespace glyphset::bench
