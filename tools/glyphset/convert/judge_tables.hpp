// The judge's generated data (judge_tables.cpp, made by
// scripts/make-judge-tables.py): per code page, what each byte of the upper
// half decodes to and what it is to the judge; per script, how plausible
// each pair of letters is.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace glyphset::tool::tables {

template <typename Value>
using UpperHalf = std::array<Value, 128>;  // bytes 0x80..0xFF

// What a byte is in a code page: 0x01..0x3F a lower-case letter of the
// page's script (its index in the script's pair table), the same with 0x40
// added for upper case, or one of these.
inline constexpr std::uint8_t KindBoundary = 0x80;   // space, digit, other punctuation
inline constexpr std::uint8_t KindLatin = 0x81;      // a Latin letter
inline constexpr std::uint8_t KindBox = 0x82;        // box drawing and blocks
inline constexpr std::uint8_t KindMark = 0x83;       // a combining point or sign
inline constexpr std::uint8_t KindUndefined = 0x84;  // no character
inline constexpr std::uint8_t KindControl = 0x85;    // a C1 control
inline constexpr std::uint8_t KindSymbol = 0x86;     // a sign no word holds: currency, maths, other symbols
inline constexpr std::uint8_t KindOpening = 0x87;    // an opening bracket or guillemet: no letter just before it
inline constexpr std::uint8_t KindClosing = 0x88;    // a closing one: no letter just after it
inline constexpr std::uint8_t UpperCase = 0x40;
inline constexpr std::uint8_t LetterMask = 0x3F;

// Pair tables: (letters + 1) squared scores, the word boundary at index 0;
// log2 of how much likelier the pair is than chance, times 8.
// The sizes are checked where the tables are generated.
inline constexpr std::size_t CyrillicSize = 48;
inline constexpr std::size_t GreekSize = 37;
inline constexpr std::size_t HebrewSize = 31;
inline constexpr std::size_t ArabicSize = 49;
extern const std::array<std::int8_t, CyrillicSize * CyrillicSize> CyrillicPairs;
extern const std::array<std::int8_t, GreekSize * GreekSize> GreekPairs;
extern const std::array<std::int8_t, HebrewSize * HebrewSize> HebrewPairs;
extern const std::array<std::int8_t, ArabicSize * ArabicSize> ArabicPairs;

// Code points (0: undefined) and kinds of each page's upper half.
extern const UpperHalf<std::uint16_t> Win1251Decode;
extern const UpperHalf<std::uint8_t> Win1251Kinds;
extern const UpperHalf<std::uint16_t> Koi8rDecode;
extern const UpperHalf<std::uint8_t> Koi8rKinds;
extern const UpperHalf<std::uint16_t> Koi8uDecode;
extern const UpperHalf<std::uint8_t> Koi8uKinds;
extern const UpperHalf<std::uint16_t> Cp866Decode;
extern const UpperHalf<std::uint8_t> Cp866Kinds;
extern const UpperHalf<std::uint16_t> Iso8859_5Decode;
extern const UpperHalf<std::uint8_t> Iso8859_5Kinds;
extern const UpperHalf<std::uint16_t> MacCyrillicDecode;
extern const UpperHalf<std::uint8_t> MacCyrillicKinds;
extern const UpperHalf<std::uint16_t> GreekDecode;
extern const UpperHalf<std::uint8_t> GreekKinds;
extern const UpperHalf<std::uint16_t> HebrewDecode;
extern const UpperHalf<std::uint8_t> HebrewKinds;
extern const UpperHalf<std::uint16_t> ArabicDecode;
extern const UpperHalf<std::uint8_t> ArabicKinds;

}  // namespace glyphset::tool::tables
