#include <algorithm>
#include <array>
#include <cstddef>

#include "classify.hpp"

namespace glyphset {
namespace {

// A sample this short says nothing useful about its encoding.
constexpr std::size_t ShortestClassified = 4;

constexpr std::array<std::uint8_t, 6> RtfSignature{0x7B, 0x5C, 0x72, 0x74, 0x66, 0x31};  // {\rtf1
constexpr std::array<std::uint8_t, 3> Utf8ByteOrderMark{0xEF, 0xBB, 0xBF};

// Binary content needs more than this many bytes per control byte.
constexpr std::size_t ControlRatioLimit = 7;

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

// The part of the sample that the UTF-8 test judges.  A sample that holds
// all SampleSize bytes stops where the read stopped, not where the file
// does, so a multi-byte character that the limit cut in two (its lead byte,
// then fewer continuation bytes than the lead asks for, then the end) says
// nothing against UTF-8 and is left out.  A shorter sample is the whole
// file: a character cut off there is broken and stays in.
SampleView WithoutCharacterCutByLimit(SampleView sample) noexcept {
    if (sample.size() < SampleSize) {
        return sample;
    }
    // A cut sequence has at most three of its bytes here: the lead byte is
    // among the last three.
    for (std::size_t tail = 1; tail < 4; ++tail) {
        const std::uint8_t byte = sample[sample.size() - tail];
        if (IsUtf8Continuation(byte)) {
            continue;
        }
        const std::int32_t length = Utf8SequenceLength(byte);
        const bool cut = length > 1 && static_cast<std::size_t>(length) > tail;
        return cut ? sample.first(sample.size() - tail) : sample;
    }
    return sample;
}

}  // namespace

// L / C > 7 can only hold when L > 7 already at C = 1, and a larger C only
// lowers the quotient: so the first control byte of a sample longer than
// seven bytes decides.
bool LooksBinary(SampleView sample) noexcept {
    return sample.size() > ControlRatioLimit && std::any_of(sample.begin(), sample.end(), IsControlByte);
}

bool IsPlainLatin(SampleView sample) noexcept {
    return std::none_of(sample.begin(), sample.end(), IsCyrillicLetterByte);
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
    // Before the control-byte test: these heads hold none, and the vote
    // would call them Cyrillic text.
    if (StartsWithBinarySignature(sample)) {
        return label::Binary;
    }
    return LabelByContent(sample);
}

std::string_view LabelByContent(SampleView sample) noexcept {
    if (LooksBinary(sample)) {
        return label::Binary;
    }
    const SampleView judged = WithoutCharacterCutByLimit(sample);
    if (IsWellFormedUtf8(judged)) {
        // The whole sample: a character cut by the limit still makes it UTF8.
        return IsPlainLatin(sample) ? label::Latin : label::Utf8;
    }
    return VoteLabel(VoteCyrillicEncoding(sample));
}

std::string_view VoteLabel(CyrillicVote vote) noexcept {
    for (const label::Row& row : label::Table) {
        if (row.vote == vote) {
            return row.label;
        }
    }
    return label::Windows1251;  // not reached: every vote has its row
}

}  // namespace glyphset
