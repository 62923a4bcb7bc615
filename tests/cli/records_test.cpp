// The record forms' strict reading of UTF-8: what --json passes as it is
// must be what strict decoders (Python's json module among them) read back,
// so each bound of well-formed UTF-8 is met here from both sides.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "output/escaping.hpp"
#include "output/records.hpp"

namespace tool = glyphset::tool;

namespace {

struct JsonCase {
    std::string_view bytes;
    std::string_view json;  // between the quotes
};

TEST(Records, JsonPassesOnlyStrictUtf8) {
    constexpr JsonCase Cases[] = {
        {"\xC1\xBF", "\\udcc1\\udcbf"},                        // U+007F in two bytes
        {"\xC2\x80", "\xC2\x80"},                              // U+0080
        {"\xE0\x80\x80", "\\udce0\\udc80\\udc80"},             // U+0000 in three bytes
        {"\xE0\x9F\xBF", "\\udce0\\udc9f\\udcbf"},             // U+07FF in three bytes
        {"\xE0\xA0\x80", "\xE0\xA0\x80"},                      // U+0800
        {"\xED\x9F\xBF", "\xED\x9F\xBF"},                      // U+D7FF
        {"\xED\xA0\x80", "\\udced\\udca0\\udc80"},             // a surrogate, U+D800
        {"\xF0\x8F\xBF\xBF", "\\udcf0\\udc8f\\udcbf\\udcbf"},  // U+FFFF in four bytes
        {"\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},              // U+10000
        {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},              // U+10FFFF
        {"\xF4\x90\x80\x80", "\\udcf4\\udc90\\udc80\\udc80"},  // past U+10FFFF
        {"\xE0\xA0", "\\udce0\\udca0"},                        // cut short
    };
    for (const JsonCase& c : Cases) {
        std::string out;
        tool::AppendJsonString(out, c.bytes);
        std::string expected(1, '"');
        expected.append(c.json).push_back('"');
        EXPECT_EQ(out, expected) << testing::PrintToString(std::string(c.bytes));
    }
}

}  // namespace
