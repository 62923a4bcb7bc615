/*
 * Converts between UTF-8 and UTF-16 by calling the system twice: without a buffer to learn the
 * length, then to fill a string of that size.
 */
#include "text_windows.hpp"

#include <windows.h>

namespace glyphset::host {

std::wstring Widen(std::string_view utf8) {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    // Empty input gives length 0, hence an empty string.
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string Utf8Of(const wchar_t* wide, std::size_t size) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
    // Counted in bytes: the single unit 0x20AC needs three.
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(size), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string Utf8Of(const std::wstring& wide) {
    return Utf8Of(wide.data(), wide.size());
}

}  // namespace glyphset::host
