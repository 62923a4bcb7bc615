// The one field the module offers, by the name every host asks for: the
// module's field table and the hosts that look the field up read it here.
#pragma once

#include <string_view>

namespace glyphset::field {

inline constexpr std::string_view Name{"Glyphset"};

}  // namespace glyphset::field
