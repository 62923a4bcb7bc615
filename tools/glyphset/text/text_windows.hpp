// Text as the Windows parts of the tool pass it around: UTF-8 inside,
// UTF-16 at every system call, the ANSI code page only where the module
// (or a byte stream that has always had it) wants it.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "host/text_windows.hpp"

namespace glyphset::tool {

using host::Utf8Of;
using host::Widen;

// The text in a code page, exactly (no best-fit look-alikes, which would
// name another file); false when a character has no place there.
bool ToCodePage(UINT codePage, const std::wstring& wide, std::string& bytes);
bool ToAnsi(const std::wstring& wide, std::string& ansi);

// The text in a code page as a reader can find it again: each character
// the code page lacks written as <U+XXXX>.  UTF-8 (chcp 65001) holds all.
[[nodiscard]] std::string CodePageShown(std::string_view utf8, UINT codePage);

// The wide name the system calls are given: near and past MAX_PATH, the
// \\?\ form of the full path, which every Windows opens up to 32,767
// characters (the manifest's longPathAware lifts the limit for plain
// names only where the system's policy allows it).
[[nodiscard]] std::wstring SystemName(const std::string& name);

// The reason for a Windows error code, in the tool's own words.
[[nodiscard]] std::string ErrorText(DWORD code);

}  // namespace glyphset::tool
