// The one field the module offers, by the name every host asks for: the
// module's field table and the hosts that look the field up read it here.
// The file-manager extensions, in Python, name it again (NAME in
// tools/desktop/worker.py); were the two to differ, they would find no
// field and the desktop stage of make test would see empty cells.
#pragma once

#include <string_view>

namespace glyphset::field {

inline constexpr std::string_view Name{"Glyphset"};

}  // namespace glyphset::field
