// The conversion's converter on Windows: MultiByteToWideChar.  The steps
// that write users' files are convert_protocol.cpp's, over
// file_ops_windows.cpp.
#include <windows.h>

#include <string>

#include "convert.hpp"
#include "text_windows.hpp"

namespace glyphset::tool {

bool DecodeToUtf8(CodePage page, std::string_view bytes, std::string& utf8, std::string& /*problem*/) {
    const UINT codePage = page == CodePage::Koi8r ? 20866U : page == CodePage::Cp866 ? 866U : 1251U;
    utf8.clear();
    if (bytes.empty()) {
        return true;
    }
    const int size = static_cast<int>(bytes.size());
    const int length = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length <= 0) {
        return false;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length);
    // A byte the code page leaves undefined comes out as the C1 control of
    // the same number (Windows-1251's 0x98): refused, not guessed.
    for (const wchar_t c : wide) {
        if (c >= 0x80 && c <= 0x9F) {
            return false;
        }
    }
    utf8 = Utf8Of(wide);
    return true;
}

}  // namespace glyphset::tool
