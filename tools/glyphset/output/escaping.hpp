// Names made safe to print: as JSON strings that give back every byte, and
// for a terminal, where no name may move the cursor.
#pragma once

#include <string>
#include <string_view>

namespace glyphset::tool {

// Appends `bytes` as a JSON string.  Bytes that are not part of well-formed
// UTF-8 become the escapes \udc80 to \udcff, the way Python's
// "surrogateescape" error handler reads them, so that os.fsencode() gives
// back the original bytes.
void AppendJsonString(std::string& out, std::string_view bytes);

// Control characters and backslashes written as C escapes ("\n", "\033"),
// as GNU ls does for a terminal, so that a name cannot move the cursor or
// colour the screen, and reads back without doubt.
[[nodiscard]] std::string EscapeControls(std::string_view name);

}  // namespace glyphset::tool
