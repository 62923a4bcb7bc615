// UTF-8 text in another encoding, by the C library's iconv: the one helper
// the tests and the benchmarks make their legacy-encoded texts with.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <optional>
#include <string>

namespace glyphset::testing {

// Nothing when the encoding is unknown here (a C library without iconv's
// modules, as under an emulator) or cannot hold a character of the text.
[[nodiscard]] inline std::optional<std::string> Transcode(const std::string& utf8, const char* encoding) {
    const iconv_t converter = ::iconv_open(encoding, "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr): iconv_open's failure value
        return std::nullopt;
    }
    std::string out(utf8.size() * 4 + 8, '\0');
    std::string in = utf8;  // iconv's signature asks for a writable input
    char* inPointer = in.data();
    std::size_t inLeft = in.size();
    char* outPointer = out.data();
    std::size_t outLeft = out.size();
    const std::size_t result = ::iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
    ::iconv_close(converter);
    if (result == static_cast<std::size_t>(-1)) {
        return std::nullopt;
    }
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace glyphset::testing
