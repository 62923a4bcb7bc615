#include <windows.h>

#include <string>

#include "program_file.hpp"

namespace glyphset::host {

std::string ProgramFile(const char* /*argv0*/) {
    // The path may be longer than MAX_PATH: the buffer grows until it fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            const int size = static_cast<int>(length);
            const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, buffer.data(), size, nullptr, 0, nullptr, nullptr);
            std::string utf8(static_cast<std::size_t>(bytes), '\0');
            ::WideCharToMultiByte(CP_UTF8, 0, buffer.data(), size, utf8.data(), bytes, nullptr, nullptr);
            return utf8;
        }
        if (buffer.size() >= 32768) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace glyphset::host
