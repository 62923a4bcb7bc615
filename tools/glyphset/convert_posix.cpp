// The conversion's converter on POSIX systems: iconv.  The steps that
// write users' files are convert_protocol.cpp's, over file_ops_posix.cpp.
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "convert.hpp"

namespace glyphset::tool {

bool DecodeToUtf8(CodePage page, std::string_view bytes, std::string& utf8, std::string& problem) {
    const std::string charset(CharsetOf(VoteLabel(page)));
    iconv_t cd = ::iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr): iconv_open's failure value
        problem = "this system's iconv cannot convert from " + charset + ": " + std::strerror(errno);
        return false;
    }
    // Each byte of these code pages becomes at most three bytes of UTF-8.
    utf8.assign(bytes.size() * 3, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* out = utf8.data();
    std::size_t outLeft = utf8.size();
    const std::size_t result = ::iconv(cd, &in, &inLeft, &out, &outLeft);
    ::iconv_close(cd);
    if (result == static_cast<std::size_t>(-1) || inLeft != 0) {
        return false;
    }
    utf8.resize(utf8.size() - outLeft);
    return true;
}

}  // namespace glyphset::tool
