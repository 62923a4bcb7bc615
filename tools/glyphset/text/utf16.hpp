// UTF-16 surrogate pairs, the one decoder of them: each caller says what a
// lone surrogate becomes (U+FFFD in a names list, <U+D800> where a name is
// shown).
#pragma once

namespace glyphset::tool {

[[nodiscard]] constexpr bool IsHighSurrogate(char32_t unit) noexcept {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

[[nodiscard]] constexpr bool IsLowSurrogate(char32_t unit) noexcept {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The code point a high and a low surrogate stand for together.
[[nodiscard]] constexpr char32_t CombineSurrogates(char32_t high, char32_t low) noexcept {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

}  // namespace glyphset::tool
