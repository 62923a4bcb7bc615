#include "host_buffer.hpp"

#include <cstddef>

namespace glyphset {

void CopyToHostBuffer(char* dest, std::string_view text, std::int32_t maxlen) noexcept {
    if (dest == nullptr || maxlen < 1) {
        return;
    }
    // One pass, byte by byte, as far as the first NUL, the text's end or the
    // room: labels are a few bytes, and a plain loop needs no C library, so
    // the Windows module imports from KERNEL32 alone.
    const std::size_t room = static_cast<std::size_t>(maxlen) - 1;
    std::size_t count = 0;
    while (count < room && count < text.size() && text[count] != '\0') {
        dest[count] = text[count];
        ++count;
    }
    dest[count] = '\0';
}

}  // namespace glyphset
