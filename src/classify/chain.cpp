#include <algorithm>
#include <array>
#include <cstddef>

#include "classify.hpp"
#include "swar.hpp"

namespace glyphset {
namespace {

// A sample this short says nothing useful about its encoding.
constexpr std::size_t ShortestClassified = 4;

constexpr std::array<std::uint8_t, 6> RtfSignature{0x7B, 0x5C, 0x72, 0x74, 0x66, 0x31};  // {\rtf1
constexpr std::array<std::uint8_t, 3> Utf8ByteOrderMark{0xEF, 0xBB, 0xBF};

// Binary content needs more than this many bytes per control byte.
constexpr std::int32_t ControlRatioLimit = 7;

constexpr bool IsControlByte(std::uint8_t byte) noexcept {
    return byte < 0x20U && byte != 0x09U && byte != 0x0AU && byte != 0x0DU;
}

constexpr bool IsCyrillicLetterByte(std::uint8_t byte) noexcept {
    return byte == 0xA8U || byte == 0xB8U || byte >= 0xC0U;
}

template <std::size_t N>
bool StartsWith(SampleView sample, const std::array<std::uint8_t, N>& prefix) noexcept {
    return sample.size() >= N && std::equal(prefix.begin(), prefix.end(), sample.begin());
}

std::string_view VoteLabel(CyrillicVote vote) noexcept {
    switch (vote) {
        case CyrillicVote::Koi8r:
            return label::Koi8r;
        case CyrillicVote::Cp866:
            return label::Cp866;
        case CyrillicVote::Win1251:
            break;
    }
    return label::Windows1251;
}

}  // namespace

bool LooksBinary(SampleView sample) noexcept {
    const auto length = static_cast<std::int64_t>(sample.size());
    std::int32_t controls = 0;
    std::size_t pos = 0;
    while (pos < sample.size()) {
        // A word without any byte below 0x20 holds no control byte.
        if (pos + swar::WordSize <= sample.size() && !swar::HasByteBelow(swar::LoadWord(&sample[pos]), 0x20)) {
            pos += swar::WordSize;
            continue;
        }
        if (IsControlByte(sample[pos])) {
            ++controls;
            if (length > std::int64_t{ControlRatioLimit} * controls) {
                return true;
            }
        }
        ++pos;
    }
    return false;
}

bool IsPlainLatin(SampleView sample) noexcept {
    std::size_t pos = 0;
    while (pos < sample.size()) {
        // Every Cyrillic letter byte has its top bit set.
        if (pos + swar::WordSize <= sample.size() && swar::IsAscii(swar::LoadWord(&sample[pos]))) {
            pos += swar::WordSize;
            continue;
        }
        if (IsCyrillicLetterByte(sample[pos])) {
            return false;
        }
        ++pos;
    }
    return true;
}

std::string_view ClassifySample(SampleView sample) noexcept {
    if (sample.empty()) {
        return label::Empty;
    }
    if (sample.size() < ShortestClassified) {
        return label::TooShort;
    }
    if (StartsWith(sample, RtfSignature)) {
        return label::Rtf;
    }
    if (StartsWith(sample, Utf8ByteOrderMark)) {
        return label::Utf8Bom;
    }
    if (LooksBinary(sample)) {
        return label::Binary;
    }
    if (IsWellFormedUtf8(sample.data(), static_cast<std::int64_t>(sample.size()))) {
        return IsPlainLatin(sample) ? label::Latin : label::Utf8;
    }
    return VoteLabel(VoteCyrillicEncoding(sample));
}

}  // namespace glyphset
