// The fields this plug-in offers, as constant data.  Enumeration and value
// requests both read this table and nothing else decides what a field is.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "glyphset/contplug.hpp"
#include "glyphset/field.hpp"

namespace glyphset {

struct FieldDef {
    std::string_view Name;
    std::string_view Units;  // '|'-separated unit names; empty for none
    std::string_view TypeTag;
};

inline constexpr std::array<FieldDef, 1> FieldTable{{
    {field::Name, "", "Str"},
}};

// The interface code a row's tag stands for: "Num" is a 32-bit number,
// anything else is a string.
[[nodiscard]] constexpr std::int32_t FieldTypeOf(const FieldDef& row) noexcept {
    return row.TypeTag == "Num" ? contplug::ft_numeric_32 : contplug::ft_string;
}

[[nodiscard]] constexpr bool IsFieldIndex(std::int32_t index) noexcept {
    return index >= 0 && static_cast<std::size_t>(index) < FieldTable.size();
}

}  // namespace glyphset
