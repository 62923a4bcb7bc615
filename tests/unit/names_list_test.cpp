// Names lists as Windows programs write them, read by the one rule --help
// states.  The ANSI code page is stood in for by Latin-1, so that the
// rule is tested on every system.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "text/utf8.hpp"
#include "walk/names_list.hpp"

namespace {

using glyphset::tool::ListDecoder;
using glyphset::tool::ListEncoding;

// Stands in for the ANSI converter: each byte becomes the character of the same number, so E9
// gives U+00E9, in UTF-8 C3 A9. The cast keeps bytes from 80 up from turning negative where char
// is signed.
std::string Latin1(std::string_view bytes) {
    std::string utf8;
    for (const char byte : bytes) {
        glyphset::tool::AppendUtf8(utf8, static_cast<unsigned char>(byte));
    }
    return utf8;
}

// The console's code page of a Russian system, CP866, for its Cyrillic
// letters (ё aside); Latin-1 for the other bytes.
std::string Oem866(std::string_view bytes) {
    std::string utf8;
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        char32_t character = code;
        if (code >= 0x80 && code <= 0xAF) {
            character = 0x410U + (code - 0x80U);
        } else if (code >= 0xE0 && code <= 0xEF) {
            character = 0x440U + (code - 0xE0U);
        }
        glyphset::tool::AppendUtf8(utf8, character);
    }
    return utf8;
}

// The files on the disk the decoder looks at: "Привет.txt", and
// "both.txt" under each reading of the bytes 8F E0.
bool Exists(const std::string& name) {
    return name == "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt" || name == Latin1("\x8F\xE0") + "both.txt" ||
           name == Oem866("\x8F\xE0") + "both.txt";
}

// "Привет" and "Jérôme" as each list form holds them.
const std::string PrivetUtf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
const std::string PrivetUtf16 = "\x1F\x04\x40\x04\x38\x04\x32\x04\x35\x04\x42\x04";
const std::string JeromeUtf8 = "J\xC3\xA9r\xC3\xB4me";
const std::string JeromeAnsi = "J\xE9r\xF4me";
const std::string PrivetOem = "\x8F\xE0\xA8\xA2\xA5\xE2";

struct ListCase {
    const char* what;
    std::string bytes;
    // Also decides about CR: one before a '\n' separator is dropped from the name, one before a
    // '\0' separator belongs to it.
    char separator;
    std::vector<std::string> names;
    ListEncoding encoding;
};

// Right for ASCII only, since the high byte is always zero. It adds no mark; callers put FF FE in
// front themselves.
std::string Utf16(std::string_view ascii) {
    std::string units;
    for (const char c : ascii) {
        units += c;
        units += '\0';
    }
    return units;
}

const std::vector<ListCase>& Cases() {
    static const std::vector<ListCase> cases{
        {"UTF-8 with CRLF, as Notepad writes it",
         PrivetUtf8 + ".txt\r\na.txt\r\n",
         '\n',
         {PrivetUtf8 + ".txt", "a.txt"},
         ListEncoding::Utf8},
        {"UTF-8 with its mark: the mark is no part of the first name",
         "\xEF\xBB\xBF"
         "a.txt\r\n" +
             JeromeUtf8 + "\r\n",
         '\n',
         {"a.txt", JeromeUtf8},
         ListEncoding::Utf8},
        {"UTF-16LE with its mark, as PowerShell 5.1 writes it: NUL bytes end no name",
         "\xFF\xFE" + Utf16("a.txt\r\n") + PrivetUtf16 + Utf16("\r\n"),
         '\n',
         {"a.txt", PrivetUtf8},
         ListEncoding::Utf16Le},
        {"UTF-16LE, NUL-ended (--files0-from)",
         "\xFF\xFE" + Utf16("a") + std::string(2, '\0') + PrivetUtf16 + std::string(2, '\0'),
         '\0',
         {"a", PrivetUtf8},
         ListEncoding::Utf16Le},
        {"UTF-16LE: a character beyond the BMP, and a lone surrogate replaced",
         std::string("\xFF\xFE\x3D\xD8\x00\xDE\x00\xDC", 8),
         '\n',
         {"\xF0\x9F\x98\x80\xEF\xBF\xBD"},
         ListEncoding::Utf16Le},
        {"ANSI: a first non-ASCII name that is not UTF-8",
         "a.txt\n" + JeromeAnsi + "\n" + PrivetUtf8 + "\n",
         '\n',
         {"a.txt", JeromeUtf8, Latin1(PrivetUtf8)},
         ListEncoding::Ansi},
        {"the console's code page, as cmd's `dir /b >` writes it: only that reading names a file",
         "a.txt\r\n" + PrivetOem + ".txt\r\n" + PrivetOem + "\r\n",
         '\n',
         {"a.txt", PrivetUtf8 + ".txt", PrivetUtf8},
         ListEncoding::Console},
        {"ANSI where both readings name a file",
         "\x8F\xE0"
         "both.txt\n\xE9\n",
         '\n',
         {Latin1("\x8F\xE0") + "both.txt", "\xC3\xA9"},
         ListEncoding::Ansi},
        {"ANSI where neither reading names a file", PrivetOem + "\n", '\n', {Latin1(PrivetOem)}, ListEncoding::Ansi},
        {"UTF-16LE without a mark, as `cmd /u` writes it, a Cyrillic name first",
         PrivetUtf16 + Utf16(".txt\r\na.txt\r\n"),
         '\n',
         {PrivetUtf8 + ".txt", "a.txt"},
         ListEncoding::Utf16Le},
        {"UTF-16LE without a mark, NUL-ended",
         Utf16("a.txt") + std::string(2, '\0') + PrivetUtf16 + std::string(2, '\0'),
         '\0',
         {"a.txt", PrivetUtf8},
         ListEncoding::Utf16Le},
        {"NUL-ended names in bytes are no UTF-16, whatever their lengths",
         std::string("abc\0def\0a\0", 10),
         '\0',
         {"abc", "def", "a"},
         ListEncoding::Undecided},
        {"ASCII only: undecided, read as it is, last name without an end",
         "a.txt\r\n\r\nb.txt",
         '\n',
         {"a.txt", "b.txt"},
         ListEncoding::Undecided},
        {"a CR inside a NUL-ended name stays", std::string("a\r") + '\0', '\0', {"a\r"}, ListEncoding::Undecided},
        {"a list too short for a mark", "a", '\n', {"a"}, ListEncoding::Undecided},
        {"an empty list", "", '\n', {}, ListEncoding::Undecided},
    };
    return cases;
}

// All the text `decoder` makes of `bytes`, handed to it `piece` bytes at a
// time, as the walk's reads cut a list.
std::string Transcoded(ListDecoder& decoder, std::string_view bytes, std::size_t piece) {
    std::string text;
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        text += decoder.Transcode(bytes.substr(at, piece), out);
    }
    decoder.FinishText(out);
    return text + out;
}

// The list's names as the walk reads them from the decoded text: split at
// the separator, one CR before a line end dropped, empty names skipped.
std::vector<std::string> Decode(const ListCase& c, std::size_t piece) {
    ListDecoder decoder(c.separator, Latin1, Oem866, Exists);
    const std::string text = Transcoded(decoder, c.bytes, piece);
    EXPECT_EQ(decoder.Encoding(), c.encoding) << c.what << ", read " << piece << " bytes at a time";
    std::vector<std::string> names;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find(c.separator, start), text.size());
        std::string name = text.substr(start, end - start);
        if (c.separator == '\n' && name.ends_with('\r')) {
            name.pop_back();
        }
        if (!name.empty()) {
            names.push_back(std::move(name));
        }
        start = end + 1;
    }
    return names;
}

TEST(NamesListTest, EachFormReadsToTheSameNamesHoweverTheReadsCutIt) {
    for (const ListCase& c : Cases()) {
        // One byte at a time cuts every mark, code unit and pair.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{65536}}) {
            // Three bytes take in a whole UTF-8 mark but split UTF-16 units; 65536 is longer than
            // any list here, so it is read in one go.
            EXPECT_EQ(Decode(c, piece), c.names) << c.what << ", read " << piece << " bytes at a time";
        }
    }
}

// The walk counts lines and refuses NUL and overlong names itself: the
// text it is handed keeps every separator, empty line, CR and NUL.
TEST(NamesListTest, TranscodedTextKeepsEveryLineForItsReader) {
    struct TextCase {
        const char* what;
        std::string bytes;
        std::string text;
    };
    const std::vector<TextCase> cases{
        {"UTF-16LE: empty lines, CR and a U+0000 stay",
         "\xFF\xFE" + Utf16("a\r\n\r\n") + PrivetUtf16 + std::string(2, '\0') + Utf16("b\n"),
         "a\r\n\r\n" + PrivetUtf8 + std::string(1, '\0') + "b\n"},
        {"ANSI, decided by its first non-ASCII line", "a\n\n" + JeromeAnsi + "\nc", "a\n\n" + JeromeUtf8 + "\nc"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + JeromeUtf8 + "\r\n", JeromeUtf8 + "\r\n"},
        {"the console's code page, told by the name its line holds without the CR", "a\r\n" + PrivetOem + ".txt\r\n",
         "a\r\n" + PrivetUtf8 + ".txt\r\n"},
        {"UTF-16LE without a mark", Utf16("a\r\n") + PrivetUtf16 + Utf16("\r\n"), "a\r\n" + PrivetUtf8 + "\r\n"},
    };
    for (const TextCase& c : cases) {
        for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{65536}}) {
            ListDecoder decoder('\n', Latin1, Oem866, Exists);
            EXPECT_EQ(Transcoded(decoder, c.bytes, piece), c.text)
                << c.what << ", read " << piece << " bytes at a time";
        }
    }
    ListDecoder bytes('\n', nullptr);
    // A mark, a CR and a byte of no UTF-8 alike: names that are bytes pass as
    // they are, split by their reader only.
    const std::string raw =
        "\xEF\xBB\xBF"
        "a\r\n" +
        JeromeAnsi + "\r\n";
    std::string out;
    EXPECT_EQ(bytes.Transcode(raw, out), raw) << "names that are bytes pass as they are";
    bytes.FinishText(out);
    EXPECT_EQ(out, "");
}

TEST(NamesListTest, Utf8IsCheckedStrictly) {
    struct Utf8Case {
        std::string_view bytes;
        bool valid;
    };
    const Utf8Case cases[] = {
        {JeromeUtf8, true},      {"\xF0\x9F\x98\x80", true},  {"\xC0\xAF", false},  // overlong '/'
        {"\xED\xA0\x80", false},                                                    // a surrogate
        {"\xD0", false},         {"\xF4\x90\x80\x80", false},                       // beyond U+10FFFF
        {"\xD0\xB8", true},  // "Рё" in 1251 happens to be UTF-8 "и"
    };
    for (const Utf8Case& c : cases) {
        EXPECT_EQ(glyphset::tool::IsStrictUtf8(c.bytes), c.valid) << testing::PrintToString(std::string(c.bytes));
    }
}

}  // namespace
