/*
 * Checks how a text is copied into a caller's buffer of limited size. Each table case fills a
 * 32-byte buffer with a marker character, copies, and compares the whole buffer, so that a byte
 * written past the expected end fails as surely as a wrong one. A null buffer is tried apart,
 * where coming back from the call is the whole check.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "interface/host_buffer.hpp"

namespace glyphset {
namespace {

constexpr char Untouched = '#';

struct CopyCase {
    const char* why;
    std::string_view text;
    std::int32_t maxlen;
    std::string expected;  // the buffer's first bytes; the rest stays Untouched
};

TEST(CopyToHostBuffer, WholeCutAndTooSmall) {
    const CopyCase cases[] = {
        {"room to spare", "UTF8BOM", 16, std::string("UTF8BOM\0", 8)},
        {"exactly text plus NUL", "UTF8BOM", 8, std::string("UTF8BOM\0", 8)},
        {"one short: cut by one", "UTF8BOM", 7, std::string("UTF8BO\0", 7)},
        {"maxlen 1: empty text", "UTF8BOM", 1, std::string("\0", 1)},
        {"empty text", "", 16, std::string("\0", 1)},
        {"maxlen 0 writes nothing", "LAT", 0, ""},
        {"negative maxlen writes nothing", "LAT", -5, ""},
        {"text counts up to its NUL", std::string_view("AB\0CD", 5), 16, std::string("AB\0", 3)},
    };
    for (const CopyCase& c : cases) {
        std::array<char, 32> buffer;
        buffer.fill(Untouched);
        CopyToHostBuffer(buffer.data(), c.text, c.maxlen);
        // With maxlen 7, "UTF8BO" and its NUL make 7 bytes, padded here with 25 markers.
        const std::string expected = c.expected + std::string(buffer.size() - c.expected.size(), Untouched);
        EXPECT_EQ(std::string(buffer.data(), buffer.size()), expected) << c.why;
    }
}

TEST(CopyToHostBuffer, NullBufferIsNeverWritten) {
    CopyToHostBuffer(nullptr, "LAT", 8);  // must simply return
    SUCCEED();
}

}  // namespace
}  // namespace glyphset
