// UTF-8 as the tool reads it back from names and lists.
#pragma once

#include <cstddef>
#include <string_view>

namespace glyphset::tool {

// Length of the well-formed UTF-8 sequence at the start of `bytes`, or 0
// (also for an ASCII byte).  Strict, unlike the module's structural check:
// overlong forms, surrogates and code points past U+10FFFF are not
// well-formed here, as for the strict decoders (Python's among them) that
// read the tool's output back.
[[nodiscard]] std::size_t StrictUtf8SequenceLength(std::string_view bytes) noexcept;

}  // namespace glyphset::tool
