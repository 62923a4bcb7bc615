// Names and text as every Windows host keeps them: UTF-8 inside, UTF-16 at
// each system call, so that a name in any script reaches Windows whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace glyphset::host {

[[nodiscard]] std::wstring Widen(std::string_view utf8);
[[nodiscard]] std::string Utf8Of(const wchar_t* wide, std::size_t size);
[[nodiscard]] std::string Utf8Of(const std::wstring& wide);

}  // namespace glyphset::host
