// The labels the Glyphset field can hold, in one place: the module returns
// these texts, and the tool, the tests, the benchmark and the fuzzers name
// them from here.  The README's label table is checked against this list.
#pragma once

#include <array>
#include <string_view>

namespace glyphset::label {

// The empty label means "nothing could be read".
inline constexpr std::string_view Empty{};
inline constexpr std::string_view TooShort{"n/a"};
inline constexpr std::string_view Rtf{"RTF"};
inline constexpr std::string_view Utf8Bom{"UTF8BOM"};
inline constexpr std::string_view Binary{"BIN"};
inline constexpr std::string_view Latin{"LAT"};
inline constexpr std::string_view Utf8{"UTF8"};
inline constexpr std::string_view Windows1251{"WIN"};
inline constexpr std::string_view Koi8r{"KOI"};
inline constexpr std::string_view Cp866{"DOS"};

// Every label: those that judge the content in the order the decision
// chain tries them, then the two that say it could not be judged.
inline constexpr std::array<std::string_view, 10> All{Rtf,         Utf8Bom, Binary, Latin,    Utf8,
                                                      Windows1251, Koi8r,   Cp866,  TooShort, Empty};

}  // namespace glyphset::label
