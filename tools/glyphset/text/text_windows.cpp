/*
 * Converts the tool's text to code page bytes, Windows error codes to messages, and names to the
 * form the wide calls accept. ToCodePage does the conversion for ToAnsi, which takes a whole name,
 * and for CodePageShown, which goes character by character so that one misfit does not spoil the
 * rest. Nothing is kept between calls.
 */
#include <windows.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "text/text_windows.hpp"
#include "text/utf16.hpp"

namespace glyphset::tool {

namespace {

struct Reason {
    DWORD code;
    const char* text;
};

// The tool speaks one language on every system: the errors a walk meets
// read as the C library says them on Linux, so messages, scripts and the
// README agree; the rest are asked of Windows in English.
constexpr std::array<Reason, 12> Reasons{{
    {ERROR_FILE_NOT_FOUND, "No such file or directory"},
    {ERROR_PATH_NOT_FOUND, "No such file or directory"},
    {ERROR_ACCESS_DENIED, "Permission denied"},
    {ERROR_SHARING_VIOLATION, "Used by another process"},
    {ERROR_LOCK_VIOLATION, "Locked by another process"},
    {ERROR_INVALID_NAME, "Invalid name"},
    {ERROR_BAD_PATHNAME, "Invalid name"},
    {ERROR_FILENAME_EXCED_RANGE, "File name too long"},
    {ERROR_DIRECTORY, "Not a directory"},
    {ERROR_NOT_READY, "The drive is not ready"},
    {ERROR_BAD_NETPATH, "Network path not found"},
    {ERROR_CANT_ACCESS_FILE, "Cannot be accessed"},
}};

}  // namespace

bool ToCodePage(UINT codePage, const std::wstring& wide, std::string& bytes) {
    BOOL usedDefault = FALSE;
    const int size = static_cast<int>(wide.size());
    // The first call only measures, the second fills the buffer. When a character has no place in
    // the code page, `bytes` still gets the text with a default character there, so use it only
    // after a true result.
    const int length =
        ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr, &usedDefault);
    bytes.assign(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, bytes.data(), length, nullptr,
                          &usedDefault);
    return usedDefault == FALSE;
}

bool ToAnsi(const std::wstring& wide, std::string& ansi) {
    return ToCodePage(CP_ACP, wide, ansi);
}

std::string CodePageShown(std::string_view utf8, UINT codePage) {
    // This case must not reach ToCodePage: WideCharToMultiByte refuses a used-default pointer for
    // UTF-8.
    if (codePage == CP_UTF8) {
        return std::string(utf8);
    }
    const std::wstring wide = Widen(utf8);
    std::string shown;
    std::string one;
    for (std::size_t at = 0; at < wide.size();) {
        const bool pair = at + 1 < wide.size() && IsHighSurrogate(wide[at]) && IsLowSurrogate(wide[at + 1]);
        const std::size_t units = pair ? 2 : 1;
        if (ToCodePage(codePage, wide.substr(at, units), one)) {
            shown += one;
        } else {
            // D83D DE00 combines to 1F600 and is written <U+1F600>; the longest form, <U+10FFFF>,
            // fits the 16 bytes with its ending zero.
            const auto code = static_cast<unsigned>(pair ? CombineSurrogates(wide[at], wide[at + 1]) : wide[at]);
            std::array<char, 16> text{};
            std::snprintf(text.data(), text.size(), "<U+%04X>", code);
            shown += text.data();
        }
        at += units;
    }
    return shown;
}

std::string ErrorText(DWORD code) {
    for (const Reason& reason : Reasons) {
        if (reason.code == code) {
            return reason.text;
        }
    }
    // Windows allocates the message and stores its address here, hence the cast below; LocalFree
    // must wait until Utf8Of has read it.
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? Utf8Of(text, length) : std::string{};
    ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "Windows error " + std::to_string(code) : message;
}

std::wstring SystemName(const std::string& name) {
    std::wstring wide = Widen(name);
    // Near MAX_PATH already: a folder's own limit is 12 less, to leave
    // room for an 8.3 name inside it.
    if (wide.size() < MAX_PATH - 12 || wide.starts_with(LR"(\\?\)") || wide.starts_with(LR"(\\.\)")) {
        return wide;
    }
    const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    const DWORD written = length == 0 ? 0 : ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length) {
        return wide;
    }
    full.resize(written);
    // \\server\share\a becomes \\?\UNC\server\share\a, while C:\a becomes \\?\C:\a.
    if (full.starts_with(LR"(\\)")) {
        return LR"(\\?\UNC\)" + full.substr(2);
    }
    return LR"(\\?\)" + full;
}

}  // namespace glyphset::tool
