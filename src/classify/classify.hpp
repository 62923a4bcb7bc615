// Pure byte logic: turns the first bytes of a file into an encoding label.
// Nothing here reads files, allocates or keeps state, so every function is
// safe to call from any number of threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "glyphset/labels.hpp"

namespace glyphset {

// The most bytes a sample ever holds; the value request reads exactly this
// many from the head of a file.
inline constexpr std::size_t SampleSize = 64;

// A sample is a view of raw, undecoded bytes; NUL is an ordinary byte.
using SampleView = std::span<const std::uint8_t>;

// Length of the UTF-8 sequence that `lead` opens (1..4), or -1 when the
// byte cannot open one.  Purely structural: 0xC0, 0xC1 and 0xF5..0xF7 are
// accepted as leads.
[[nodiscard]] std::int32_t Utf8SequenceLength(std::uint8_t lead) noexcept;

[[nodiscard]] bool IsUtf8Continuation(std::uint8_t byte) noexcept;

// Structural UTF-8 check of the sample: overlong forms, encoded surrogates
// and code points above U+10FFFF pass; bad leads, stray or missing
// continuation bytes and a sequence cut off by the end fail.
[[nodiscard]] bool IsWellFormedUtf8(SampleView sample) noexcept;

// True when the sample holds a control byte and is at least eight bytes
// long (length / control count > 7 at the first control byte).
[[nodiscard]] bool LooksBinary(SampleView sample) noexcept;

// True when the sample begins with the signature of a binary format whose
// head is plain text: PDF (`%PDF-`), an ar archive (`!<arch>` and LF) or a
// raw Netpbm image (`P4`, `P5` or `P6`, one whitespace byte, then a digit
// or `#`).
[[nodiscard]] bool StartsWithBinarySignature(SampleView sample) noexcept;

// False when the sample holds a byte that is a Russian letter in
// Windows-1251 (0xA8, 0xB8, 0xC0..0xFF).
[[nodiscard]] bool IsPlainLatin(SampleView sample) noexcept;

// Counts the bytes of the letters A, I, O and T in each of three Cyrillic
// code pages; the highest count wins, ties go to Win1251, then Cp866.
[[nodiscard]] CyrillicVote VoteCyrillicEncoding(SampleView sample) noexcept;

// The label of the code page a vote names (the labels' table says which).
[[nodiscard]] std::string_view VoteLabel(CyrillicVote vote) noexcept;

// The chain's steps after the signatures and the byte order mark: control
// bytes, then UTF-8, then the Cyrillic vote.  A sample of four bytes or more
// that none of the earlier steps decided gets this label.
[[nodiscard]] std::string_view LabelByContent(SampleView sample) noexcept;

// The whole decision chain; every sample of 0..64 bytes yields a label.
[[nodiscard]] std::string_view ClassifySample(SampleView sample) noexcept;

}  // namespace glyphset
