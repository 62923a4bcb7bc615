#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "classify.hpp"

namespace glyphset {
namespace {

// What a signature asks of the bytes right after its fixed prefix.
enum class Then : std::uint8_t {
    Anything,
    NetpbmSize,  // one whitespace byte, then a digit (the width) or '#' (a comment)
};

struct BinarySignature {
    std::string_view prefix;
    Then then;
};

// Binary formats whose head is plain text, so that the control-byte test
// misses them and the rest of the chain would call them text that users
// then convert.  Only formats whose signature cannot begin ordinary text
// belong here, each added on evidence from real files.
constexpr std::array<BinarySignature, 5> BinarySignatures{{
    {"%PDF-", Then::Anything},      // PDF; its second line is a comment of high bytes
    {"!<arch>\n", Then::Anything},  // ar archive: Debian packages, static libraries
    {"P4", Then::NetpbmSize},       // raw Netpbm bitmap
    {"P5", Then::NetpbmSize},       // raw Netpbm greymap
    {"P6", Then::NetpbmSize},       // raw Netpbm pixmap
}};

constexpr bool IsNetpbmWhitespace(std::uint8_t byte) noexcept {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

constexpr bool OpensNetpbmSize(std::uint8_t byte) noexcept {
    return (byte >= '0' && byte <= '9') || byte == '#';
}

bool Matches(SampleView sample, const BinarySignature& signature) noexcept {
    const std::size_t length = signature.prefix.size();
    if (sample.size() < length ||
        !std::equal(signature.prefix.begin(), signature.prefix.end(), sample.begin(),
                    [](char expected, std::uint8_t byte) { return static_cast<std::uint8_t>(expected) == byte; })) {
        return false;
    }
    switch (signature.then) {
        case Then::NetpbmSize:
            return sample.size() >= length + 2 && IsNetpbmWhitespace(sample[length]) &&
                   OpensNetpbmSize(sample[length + 1]);
        case Then::Anything:
            break;
    }
    return true;
}

}  // namespace

bool StartsWithBinarySignature(SampleView sample) noexcept {
    return std::any_of(BinarySignatures.begin(), BinarySignatures.end(),
                       [sample](const BinarySignature& signature) { return Matches(sample, signature); });
}

}  // namespace glyphset
