// The label every kind of file head gets, written once.  The unit tests
// classify the first 64 bytes of each case, the module tests and the
// allocation test write each case to a file and ask the built module, and
// the benchmark times a sample of every label taken from here.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/bytes.hpp"

namespace glyphset::testing {

// One row of the table: a file's bytes and the answer expected for them. It is a plain aggregate,
// so the braced rows below fill it by position. All three fields are strings, which means a row
// with two values swapped still compiles and only shows up as a wrong expectation.
struct LabelCase {
    // States which rule the row pins down. It is the part of a row that gets printed, so it should
    // be distinct enough to find the row again.
    std::string why;
    // A std::string because its length, not the first NUL, marks the end: many rows hold NUL bytes
    // on purpose. Content past byte 64 still matters for the file tests: 64 letters followed by 36
    // NULs must stay LAT.
    std::string bytes;  // the whole file; a sample is its first 64 bytes
    // The empty label and "n/a" are different answers: a file of 0 bytes expects "", one of 1 to 3
    // bytes expects "n/a".
    std::string label;  // as the module answers it; "" is the empty label
};

// GoogleTest finds this through the namespace of LabelCase when it prints a row. Without it a
// failure would dump the object's raw memory. Only the reason is written, so control bytes and
// broken UTF-8 from the samples stay out of the test log.
inline std::ostream& operator<<(std::ostream& out, const LabelCase& c) {
    return out << c.why;
}

// Russian prose ("Anton and Tamara rested at the dacha, then went to the
// theatre. It was warm and quiet there.") in each encoding the column tells
// apart.
inline constexpr std::string_view RussianUtf8 =
    "\xD0\x90\xD0\xBD\xD1\x82\xD0\xBE\xD0\xBD \xD0\xB8 \xD0\xA2\xD0\xB0\xD0\xBC\xD0\xB0\xD1\x80\xD0\xB0 \xD0\xBE\xD1"
    "\x82\xD0\xB4\xD1\x8B\xD1\x85\xD0\xB0\xD0\xBB\xD0\xB8 \xD0\xBD\xD0\xB0 \xD0\xB4\xD0\xB0\xD1\x87\xD0\xB5, \xD0\xB0 "
    "\xD0\xBF\xD0\xBE\xD1\x82\xD0\xBE\xD0\xBC \xD0\xBF\xD0\xBE\xD0\xB5\xD1\x85\xD0\xB0\xD0\xBB\xD0\xB8 \xD0\xB2 \xD1"
    "\x82\xD0\xB5\xD0\xB0\xD1\x82\xD1\x80.\n\xD0\xA2\xD0\xB0\xD0\xBC \xD0\xB1\xD1\x8B\xD0\xBB\xD0\xBE \xD1\x82\xD0\xB5"
    "\xD0\xBF\xD0\xBB\xD0\xBE \xD0\xB8 \xD1\x82\xD0\xB8\xD1\x85\xD0\xBE.";
// One byte per letter, so the first sentence and its newline take 58 bytes and a 64-byte sample
// reaches 6 bytes into the second. Capitals lie at 0xC0 to 0xDF and small letters at 0xE0 to 0xFF:
// the capital that opens the name Tamara is 0xD2 and the small a after it 0xE0.
inline constexpr std::string_view RussianCp1251 =
    "\xC0\xED\xF2\xEE\xED \xE8 \xD2\xE0\xEC\xE0\xF0\xE0 \xEE\xF2\xE4\xFB\xF5\xE0\xEB\xE8 \xED\xE0 \xE4\xE0\xF7\xE5, "
    "\xE0 \xEF\xEE\xF2\xEE\xEC \xEF\xEE\xE5\xF5\xE0\xEB\xE8 \xE2 \xF2\xE5\xE0\xF2\xF0.\n\xD2\xE0\xEC \xE1\xFB\xEB\xEE "
    "\xF2\xE5\xEF\xEB\xEE \xE8 \xF2\xE8\xF5\xEE.";
// KOI8-R uses the same two ranges as Windows-1251 with the cases swapped: here the T of Tamara is
// 0xF4 and the small a 0xC1. Both texts therefore consist of bytes that are letters in either
// encoding, and only which bytes occur can tell them apart.
inline constexpr std::string_view RussianKoi8r =
    "\xE1\xCE\xD4\xCF\xCE \xC9 \xF4\xC1\xCD\xC1\xD2\xC1 \xCF\xD4\xC4\xD9\xC8\xC1\xCC\xC9 \xCE\xC1 \xC4\xC1\xDE\xC5, "
    "\xC1 \xD0\xCF\xD4\xCF\xCD \xD0\xCF\xC5\xC8\xC1\xCC\xC9 \xD7 \xD4\xC5\xC1\xD4\xD2.\n\xF4\xC1\xCD \xC2\xD9\xCC\xCF "
    "\xD4\xC5\xD0\xCC\xCF \xC9 \xD4\xC9\xC8\xCF.";
// Code page 866 puts capitals at 0x80 to 0x9F and splits the small letters between 0xA0 to 0xAF
// and 0xE0 to 0xEF, so this text shares only the last range with the other two. The T of Tamara is
// 0x92 and the small a 0xA0.
inline constexpr std::string_view RussianCp866 =
    "\x80\xAD\xE2\xAE\xAD \xA8 \x92\xA0\xAC\xA0\xE0\xA0 \xAE\xE2\xA4\xEB\xE5\xA0\xAB\xA8 \xAD\xA0 \xA4\xA0\xE7\xA5, "
    "\xA0 \xAF\xAE\xE2\xAE\xAC \xAF\xAE\xA5\xE5\xA0\xAB\xA8 \xA2 \xE2\xA5\xA0\xE2\xE0.\n\x92\xA0\xAC \xA1\xEB\xAB\xAE "
    "\xE2\xA5\xAF\xAB\xAE \xA8 \xE2\xA8\xE5\xAE.";
// The first line is exactly 64 characters long before its newline, so a 64-byte sample is that
// whole sentence and nothing more. Keep every byte below 0x80, or the expected LAT no longer
// holds.
inline constexpr std::string_view English =
    "Glyphset names the text encoding of a file from its first bytes.\n"
    "This file holds nothing but 7-bit ASCII, so it is plain Latin text.\n";

// Builds the whole table anew on each call and hands the caller its own copy. The rows follow the
// order in which the rules take precedence: length, signatures, control bytes, UTF-8, then the
// vote between the Cyrillic encodings. A row for a later rule must not trip an earlier one, or it
// tests the wrong thing.
[[nodiscard]] inline std::vector<LabelCase> LabelCases() {
    using namespace std::string_literals;
    // Six bytes, since the doubled backslash is a single one in the string. The row with only the
    // first five expects LAT. It is a std::string so that rows can add literals to it with +.
    const std::string rtf = "{\\rtf1";
    // Three bytes, one short of the 4 a file needs to get a real label: alone it expects "n/a",
    // with one letter more UTF8BOM. It also wins over the RTF and PDF signatures and over control
    // bytes, as the rows that join them show.
    const std::string bom = "\xEF\xBB\xBF";
    // A literal containing NUL needs the s suffix, because conversion from a plain literal stops
    // at the first NUL and would shorten the sample. A hex escape swallows every hex digit after
    // it, so "\xC0\x80" and "ab" are separate literals; written together, the last escape would
    // read as 80ab. Lengths at the limit are exact: 63 letters plus 0xD0 make 64 bytes and expect
    // UTF8, while 62 plus 0xD0 make 63 and expect WIN.
    std::vector<LabelCase> cases{
        // Length comes first.
        {"empty file", "", ""},
        {"one byte", "\0"s, "n/a"},
        {"three bytes, even a whole byte order mark", bom, "n/a"},
        {"three bytes of binary", "\x01\x02\x03", "n/a"},
        {"mark and one more byte", bom + "a", "UTF8BOM"},
        // Signatures decide before anything else is looked at.
        {"exact RTF signature", rtf, "RTF"},
        {"RTF signature then control bytes", rtf + "\0\x01\x02"s, "RTF"},
        {"first five signature bytes", "{\\rtf", "LAT"},
        {"signature in upper case", "{\\RTF1 hello", "LAT"},
        {"mark then RTF signature", bom + rtf, "UTF8BOM"},
        {"mark then control bytes", bom + std::string(7, '\0'), "UTF8BOM"},
        {"RTF letter", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\n\\f0\\fs24 A letter.\\par\n}\n", "RTF"},
        {"Russian after a byte order mark", Join(bom, RussianUtf8), "UTF8BOM"},
        // Control bytes: one is enough from 8 bytes on, none counts below.
        {"seven bytes 0x00..0x06", "\0\x01\x02\x03\x04\x05\x06"s, "LAT"},
        {"eight bytes 0x00..0x07", "\0\x01\x02\x03\x04\x05\x06\x07"s, "BIN"},
        {"control byte first in a long sample", Join("\x1B", Letters(7)), "BIN"},
        {"letters, TAB, CR and LF", "ab\tc\r\nde", "LAT"},
        {"leading NUL bytes are bytes, not the end", std::string(4, '\0'), "LAT"},
        {"leading NUL bytes, long enough for BIN", std::string(8, '\0') + "text", "BIN"},
        {"a control byte as the 64th byte is read", Letters(63) + "\x01", "BIN"},
        {"control bytes after the 64th byte are not read", Letters(64) + std::string(36, '\0'), "LAT"},
        {"UTF-16LE text with its mark", Join("\xFF\xFE", Times(32, "A\0"s)), "BIN"},
        {"four UTF-16LE bytes go to the vote", "\xFF\xFE\x41\0"s, "WIN"},
        {"control byte in Cyrillic text", std::string(8, '\xC1') + "\0"s, "BIN"},
        {"PNG signature", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, "BIN"},
        {"English prose", std::string(English), "LAT"},
        // Binary formats whose head is plain text: their signature decides
        // before the control-byte test, which their heads would pass.
        // Each head of a real file is cut at 64 bytes or before.
        {"PDF by Ghostscript", "%PDF-1.4\n%\xC7\xEC\x8F\xA2\n%%Invocation: path/gs -P- -dSAFER -dBATCH -q", "BIN"},
        {"PDF by cairo", "%PDF-1.5\n%\xB5\xED\xAE\xFB\n4 0 obj\n<< /Length 5 0 R\n   /Filter /FlateDecode\n", "BIN"},
        {"PDF by groff or poppler", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n4 0 obj\r\n<</Filter /FlateDecode/Length 71>>\r\n",
         "BIN"},
        {"PDF by qpdf or img2pdf", "%PDF-1.3\n%\xBF\xF7\xA2\xFE\n1 0 obj\n<< /Pages 3 0 R /Type /Catalog >>\nendobj\n",
         "BIN"},
        {"PDF by pdfTeX", "%PDF-1.5\n%\xD0\xD4\xC5\xD8\n3 0 obj\n<<\n/Length 148       \n", "BIN"},
        {"PDF by MuPDF, whose comment is UTF-8",
         "%PDF-1.7\n%\xC2\xB5\xC2\xB6\n\n1 0 obj\n<</Type/Catalog/Pages 2 0 R/Info 3 0 R>>", "BIN"},
        {"the PDF signature alone", "%PDF-", "BIN"},
        {"Debian package", "!<arch>\ndebian-binary   1679653768  0     0     100644  4       ", "BIN"},
        {"static library, GNU symbol table first", "!<arch>\n/               0           0     0     0       100     ",
         "BIN"},
        {"raw Netpbm bitmap (P4)", Join("P4\n16 8\n", std::string(16, '\0')), "BIN"},
        {"raw Netpbm greymap (P5) of mid grey", Join("P5\n40 30\n255\n", std::string(51, '\x80')), "BIN"},
        {"raw Netpbm pixmap (P6) with a comment",
         Join("P6\n# CREATOR: GIMP PNM Filter Version 1.1\n40 30\n255\n", Times(4, "\xD2\xE0\xEE")), "BIN"},
        {"raw Netpbm size after a space", "P6 1 1 255 \xE0\xE0\xE0", "BIN"},
        {"four bytes of a Netpbm head", "P5\r9", "BIN"},
        {"signature after a byte order mark", Join(bom, "%PDF-1.4\n"), "UTF8BOM"},
        {"four bytes of the PDF signature", "%PDF", "LAT"},
        {"the ar signature without its newline, 7 bytes", "!<arch>", "LAT"},
        {"%PDF inside text", "See the %PDF-1.4 line at the head of the file.\n", "LAT"},
        {"%PDF without the dash", "%PDF files keep their fonts.\n", "LAT"},
        {"!<arch> without the newline", "!<arch> is how an ar archive begins.\n", "LAT"},
        {"!<arch> with a CR LF line end", "!<arch>\r\nis not an ar archive", "LAT"},
        {"P6 followed by a letter", "P6x 40 30 is not an image size\n", "LAT"},
        {"P6, a space, then a letter", "P6 engine parts\n", "LAT"},
        {"plain Netpbm pixmap (P3) is text", "P3\n2 1\n255\n255 0 0 0 0 255\n", "LAT"},
        {"PostScript is text", "%!PS-Adobe-3.0\n%%Creator: groff version 1.22.4\n", "LAT"},
        // UTF-8, and where the 64-byte limit cuts a character.
        {"two letters and a two-byte character", "ab\xD0\xB0", "UTF8"},
        {"a file of 4 bytes ending in a cut character", "abc\xD0", "WIN"},
        {"64 bytes: a two-byte character cut by the limit", Letters(63) + "\xD0", "UTF8"},
        {"a file of 63 bytes ending in a cut character", Letters(62) + "\xD0", "WIN"},
        {"64 bytes: a three-byte character cut after two bytes", Letters(62) + "\xE0\x80", "UTF8"},
        {"64 bytes: a four-byte character cut after three bytes", Letters(61) + "\xF0\x90\x80", "UTF8"},
        {"64 bytes: a lead byte followed by a non-continuation", Letters(62) + "\xE0\x41", "WIN"},
        {"64 bytes: a stray continuation byte last", Letters(63) + "\x80", "DOS"},
        {"64 bytes: 0xF8 last", Letters(63) + "\xF8", "WIN"},
        {"64 bytes: a broken character before the cut one", Join("\xD0", Letters(62), "\xD0"), "WIN"},
        {"a file of 100 bytes whose 64th byte opens a two-byte character", Join(Letters(63), "\xD0\xB0", Letters(35)),
         "UTF8"},
        {"Russian UTF-8 whose 64th byte opens a character", Join("-", RussianUtf8), "UTF8"},
        {"a character ending at byte 64", Letters(62) + "\xD0\xB0", "UTF8"},
        {"32 two-byte characters", Times(32, "\xD0\xB0"), "UTF8"},
        {"Russian UTF-8", std::string(RussianUtf8), "UTF8"},
        {"overlong form is accepted",
         "\xC0\x80"
         "ab",
         "UTF8"},
        {"four-byte form above U+10FFFF", "\xF7\xBF\xBF\xBF", "UTF8"},
        {"encoded surrogate",
         "\xED\xA0\x80"
         "a",
         "UTF8"},
        {"three-byte character", "x\xE2\x82\xAC", "UTF8"},
        {"lead byte 0xF8 goes to the vote", "\xF8\x80\x80\x80", "DOS"},
        {"stray continuation byte first",
         "\xBF"
         "abc",
         "WIN"},
        {"lead byte with too few continuations",
         "\xE0\x80"
         "ab",
         "WIN"},
        // Single-byte text: the Cyrillic vote decides.
        {"Russian in Windows-1251", std::string(RussianCp1251), "WIN"},
        {"Russian in KOI8-R", std::string(RussianKoi8r), "KOI"},
        {"Russian in code page 866", std::string(RussianCp866), "DOS"},
        {"high bytes without markers", "\xB8\xC2\xF5\xFF", "WIN"},
        {"Latin-1 e-acute counts for KOI8-R", std::string(64, '\xE9'), "KOI"},
    };
    // Seven letters and one more byte: every byte below 0x20 but TAB, LF and
    // CR is a control byte and makes the file binary; 0x7F and space are not.
    struct LastByte {
        // Unsigned, so that it widens to a non-negative number when formatted as hex.
        unsigned char byte;
        // A pointer to a literal rather than a std::string, which lets the table be constexpr.
        const char* label;
    };
    // Covers 0x00 to 0x1F without a gap, plus 0x20 and 0x7F as neighbours that must not count: 34
    // entries, 29 of them BIN and 5 LAT. Each answer is spelled out, so the table does not depend
    // on a second copy of the rule.
    constexpr LastByte lastBytes[] = {
        {0x00, "BIN"}, {0x01, "BIN"}, {0x02, "BIN"}, {0x03, "BIN"}, {0x04, "BIN"}, {0x05, "BIN"}, {0x06, "BIN"},
        {0x07, "BIN"}, {0x08, "BIN"}, {0x09, "LAT"}, {0x0A, "LAT"}, {0x0B, "BIN"}, {0x0C, "BIN"}, {0x0D, "LAT"},
        {0x0E, "BIN"}, {0x0F, "BIN"}, {0x10, "BIN"}, {0x11, "BIN"}, {0x12, "BIN"}, {0x13, "BIN"}, {0x14, "BIN"},
        {0x15, "BIN"}, {0x16, "BIN"}, {0x17, "BIN"}, {0x18, "BIN"}, {0x19, "BIN"}, {0x1A, "BIN"}, {0x1B, "BIN"},
        {0x1C, "BIN"}, {0x1D, "BIN"}, {0x1E, "BIN"}, {0x1F, "BIN"}, {0x20, "LAT"}, {0x7F, "LAT"},
    };
    // Seven letters matter: with the extra byte the sample is 8 long, the shortest at which a
    // control byte counts. With six letters the BIN entries would fail, since a 7-byte sample of
    // control bytes is still LAT.
    for (const LastByte& last : lastBytes) {
        // The longest text is 28 characters and its NUL, so 48 leaves room; a longer wording has
        // to be checked against this size.
        char why[48];
        // Two digits with a leading zero give each row its own name, such as "byte 0x09" for TAB.
        std::snprintf(why, sizeof why, "seven letters then byte 0x%02X", last.byte);
        // Adding a char appends exactly one byte even when it is 0x00, where adding the literal
        // "\0" would append nothing and leave 7 bytes. The row copies the text out of the buffer,
        // which the next round overwrites.
        cases.push_back({why, Letters(7) + static_cast<char>(last.byte), last.label});
    }
    // The generated rows come after the handwritten ones, so adding a row above shifts their
    // index.
    return cases;
}

}  // namespace glyphset::testing
