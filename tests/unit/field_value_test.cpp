#include <gtest/gtest.h>

#include <array>
#include <string>

#include "interface/field_value.hpp"
#include "support/scratch_folder.hpp"

namespace glyphset {
namespace {

constexpr char Untouched = '#';

// The module's table holds a text row only; these rows are built for the
// test, so that the number branch of the value request is tried too.
TEST(AnswerField, EachKindOfRow) {
    const testing::ScratchFolder folder("glyphset-field");
    const std::string file = folder.Write("latin.txt", "Plain 7-bit text, long enough to read.\n");
    struct Case {
        const char* why;
        FieldDef row;
        std::int32_t maxlen;
        std::int32_t code;
        std::string expected;  // the buffer's first bytes; the rest stays Untouched
    };
    const Case cases[] = {
        {"a text row labels the file", {"Glyphset", "", "Str"}, 16, contplug::ft_string, std::string("LAT\0", 4)},
        {"a number row answers 0 in four bytes, whatever maxlen says",
         {"Count", "", "Num"},
         1,
         contplug::ft_numeric_32,
         std::string(4, '\0')},
        {"the tag is compared exactly: \"num\" is text",
         {"Count", "", "num"},
         16,
         contplug::ft_string,
         std::string("LAT\0", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::array<char, 16> value{};
        value.fill(Untouched);
        EXPECT_EQ(AnswerField(c.row, file.c_str(), value.data(), c.maxlen), c.code);
        EXPECT_EQ(std::string(value.data(), c.expected.size()), c.expected);
        EXPECT_EQ(value[c.expected.size()], Untouched);
    }
}

}  // namespace
}  // namespace glyphset
