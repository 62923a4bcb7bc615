// Small helpers to write byte samples in test tables.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace glyphset::test {

using Bytes = std::vector<std::uint8_t>;

// Concatenates text pieces and raw bytes: Cat({Text("ab"), Raw({0xD0})}).
inline Bytes Text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}
inline Bytes Raw(std::initializer_list<std::uint8_t> bytes) {
    return Bytes(bytes);
}
inline Bytes Repeat(const Bytes& piece, std::size_t times) {
    Bytes out;
    for (std::size_t i = 0; i < times; ++i) {
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}
inline Bytes Cat(std::initializer_list<Bytes> pieces) {
    Bytes out;
    for (const Bytes& piece : pieces) {
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}

}  // namespace glyphset::test
