// Pure byte logic: turns the first bytes of a file into an encoding label.
// Nothing here reads files, allocates or keeps state, so every function is
// safe to call from any number of threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace glyphset {

// The most bytes a sample ever holds; the value request reads exactly this
// many from the head of a file.
inline constexpr std::size_t SampleSize = 64;

// A sample is a view of raw, undecoded bytes; NUL is an ordinary byte.
using SampleView = std::span<const std::uint8_t>;

// Labels are constant texts; the empty label means "nothing could be read".
namespace label {
inline constexpr std::string_view Empty{};
inline constexpr std::string_view TooShort{"n/a"};
inline constexpr std::string_view Rtf{"RTF"};
inline constexpr std::string_view Utf8Bom{"UTF8BOM"};
inline constexpr std::string_view Binary{"BIN"};
inline constexpr std::string_view Latin{"LAT"};
inline constexpr std::string_view Utf8{"UTF8"};
inline constexpr std::string_view Windows1251{"WIN"};
inline constexpr std::string_view Koi8r{"KOI"};
inline constexpr std::string_view Cp866{"DOS"};
}  // namespace label

// One byte, so that the result can be stored and compared as the raw value.
enum class CyrillicVote : std::uint8_t { Win1251 = 0, Koi8r = 1, Cp866 = 2 };

// Length of the UTF-8 sequence that `lead` opens (1..4), or -1 when the
// byte cannot open one.  Purely structural: 0xC0, 0xC1 and 0xF5..0xF7 are
// accepted as leads.
[[nodiscard]] std::int32_t Utf8SequenceLength(std::uint8_t lead) noexcept;

[[nodiscard]] bool IsUtf8Continuation(std::uint8_t byte) noexcept;

// Structural UTF-8 check of `size` bytes at `data`: overlong forms,
// encoded surrogates and code points above U+10FFFF pass; bad leads, stray
// or missing continuation bytes and a sequence cut off by the end fail.
[[nodiscard]] bool IsWellFormedUtf8(const std::uint8_t* data, std::int64_t size) noexcept;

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

// The chain's steps after the signatures and the byte order mark: control
// bytes, then UTF-8, then the Cyrillic vote.  A sample of four bytes or more
// that none of the earlier steps decided gets this label.
[[nodiscard]] std::string_view LabelByContent(SampleView sample) noexcept;

// The whole decision chain; every sample of 0..64 bytes yields a label.
[[nodiscard]] std::string_view ClassifySample(SampleView sample) noexcept;

}  // namespace glyphset
