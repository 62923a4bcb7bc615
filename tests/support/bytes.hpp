// The bytes the tests write and read back: samples built from pieces, and
// files read whole.  One set, so that every test means the same by "the
// file's bytes"; bytes_posix.hpp adds what the tree tests on Linux need
// beside: two ways of touching a file and a snapshot of a tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace glyphset::testing {

// --- samples built from pieces ---

[[nodiscard]] inline std::string Times(std::size_t count, std::string_view piece) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

// Joins pieces by appending; GCC 12 warns falsely about "text" + string.
template <typename... Pieces>
[[nodiscard]] std::string Join(const Pieces&... pieces) {
    std::string out;
    (out.append(pieces), ...);
    return out;
}

[[nodiscard]] inline std::string Letters(std::size_t count) {
    return std::string(count, 'a');
}

// `bytes` with `value` written over `width` bytes at `at`, least significant
// first, as the headers of ELF and PE files hold their numbers.
[[nodiscard]] inline std::string Patched(std::string bytes, std::size_t at, std::size_t width, std::uint64_t value) {
    for (std::size_t i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
    }
    return bytes;
}

// Samples as the classifier takes them, unsigned: Cat({Text("ab"), Raw({0xD0})}).
using Bytes = std::vector<std::uint8_t>;

[[nodiscard]] inline Bytes Text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}
[[nodiscard]] inline Bytes Raw(std::initializer_list<std::uint8_t> bytes) {
    return Bytes(bytes);
}
[[nodiscard]] inline Bytes Repeat(const Bytes& piece, std::size_t times) {
    Bytes out;
    for (std::size_t i = 0; i < times; ++i) {
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}
[[nodiscard]] inline Bytes Cat(std::initializer_list<Bytes> pieces) {
    Bytes out;
    for (const Bytes& piece : pieces) {
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}

// --- files ---

// A file's whole content, read as any program reads it (through links);
// empty when it cannot be opened.
[[nodiscard]] inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace glyphset::testing
