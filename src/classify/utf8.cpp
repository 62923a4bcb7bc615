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

bool IsWellFormedUtf8(SampleView sample) noexcept {
    std::size_t pos = 0;
    while (pos < sample.size()) {
        const std::int32_t length = Utf8SequenceLength(sample[pos]);
        if (length < 1) {
            return false;
        }
        // Where the sequence ends is checked before any of its continuation
        // bytes is read, so a cut-off tail never reads past the sample.
        const std::size_t end = pos + static_cast<std::size_t>(length);
        if (end > sample.size()) {
            return false;
        }
        for (std::size_t i = pos + 1; i < end; ++i) {
            if (!IsUtf8Continuation(sample[i])) {
                return false;
            }
        }
        pos = end;
    }
    return true;
}

}  // namespace glyphset
