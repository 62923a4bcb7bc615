#include "host_buffer.hpp"

#include <algorithm>
#include <cstddef>

namespace glyphset {

void CopyToHostBuffer(char* dest, std::string_view text, std::int32_t maxlen) noexcept {
    if (dest == nullptr || maxlen < 1) {
        return;
    }
    // Not substr: the module links no C++ runtime, not even its range checks.
    const std::string_view visible(text.data(), std::min(text.size(), text.find('\0')));
    const std::size_t room = static_cast<std::size_t>(maxlen) - 1;
    const std::size_t count = std::min(visible.size(), room);
    std::copy_n(visible.data(), count, dest);
    dest[count] = '\0';
}

}  // namespace glyphset
