#pragma once

#include <cstdint>
#include <string_view>

namespace glyphset {

// Copies `text` (up to its first NUL) into a host buffer of `maxlen`
// bytes, cutting it to maxlen - 1 bytes when needed; the result always ends
// in a NUL inside the buffer.  A null buffer or a maxlen below 1 leaves
// memory untouched: there is no room for even the terminator.
void CopyToHostBuffer(char* dest, std::string_view text, std::int32_t maxlen) noexcept;

}  // namespace glyphset
