#include "classify.hpp"

namespace glyphset {

std::int32_t Utf8SequenceLength(std::uint8_t lead) noexcept {
    if ((lead & 0x80U) == 0x00U) {
        return 1;
    }
    if ((lead & 0xE0U) == 0xC0U) {
        return 2;
    }
    if ((lead & 0xF0U) == 0xE0U) {
        return 3;
    }
    if ((lead & 0xF8U) == 0xF0U) {
        return 4;
    }
    return -1;
}

bool IsUtf8Continuation(std::uint8_t byte) noexcept {
    return (byte & 0xC0U) == 0x80U;
}

bool IsWellFormedUtf8(const std::uint8_t* data, std::int64_t size) noexcept {
    std::int64_t pos = 0;
    while (pos < size) {
        const std::int32_t length = Utf8SequenceLength(data[pos]);
        if (length < 1) {
            return false;
        }
        // Where the sequence ends is checked before any of its continuation
        // bytes is read, so a cut-off tail never reads past the range.
        if (pos + length - 1 >= size) {
            return false;
        }
        for (std::int64_t i = 1; i < length; ++i) {
            if (!IsUtf8Continuation(data[pos + i])) {
                return false;
            }
        }
        pos += length;
    }
    return true;
}

}  // namespace glyphset
