#include <windows.h>

#include <string>

#include "program_file.hpp"
#include "text_windows.hpp"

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
            return Utf8Of(buffer.data(), length);
        }
        if (buffer.size() >= 32768) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace glyphset::host
