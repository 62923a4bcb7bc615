// Names files (--from, --from0): read in whatever pieces their source gives,
// their lines as the system writes them.
#pragma once

#include <cstddef>
#include <string>

#include "walk/names_list.hpp"

namespace glyphset::tool {

// A names file, read in whatever pieces its source gives, so that names
// arriving through a pipe are labelled as they come.
struct NamesSource {
    int descriptor = -1;
    bool owned = false;    // opened here, closed here
    bool regular = false;  // a file: never waits for more
};

bool OpenNamesSource(const std::string& file, NamesSource& source, std::string& error);
// Bytes read, 0 at the end, -1 with the reason in `error`.
long ReadNames(NamesSource& source, char* buffer, std::size_t size, std::string& error);
void CloseNamesSource(NamesSource& source) noexcept;
// True when more bytes can be read at once, without waiting.
[[nodiscard]] bool MoreWaiting(const NamesSource& source) noexcept;

// A name from a line of a names file as the system means it: Windows text
// files end their lines with CR LF, and its names never hold a CR.
void TrimLineEnd(std::string& name) noexcept;

// Splits a names list into names as this system's programs write lists:
// on Windows UTF-16LE or UTF-8 (marked or not), the console's code page or
// ANSI, see ListDecoder; elsewhere bytes, split only.
[[nodiscard]] ListDecoder NamesListDecoder(char separator);

}  // namespace glyphset::tool
