// The whole-file judge of --to-utf8 on short sentences in the code pages
// users meet: what it converts, from which page, and what it leaves alone.
// The sentences are encoded here with the C library's iconv.
#include <iconv.h>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/convert.hpp"
#include "convert/judge.hpp"
#include "support/transcode.hpp"

namespace tool = glyphset::tool;
using tool::SourcePage;
using No = tool::Verdict::No;

namespace {

// Where iconv cannot, the six pages the judge converts from are encoded
// with its own tables (the test below checks those against iconv where it
// can), so that the judgement is tested on such a system too.
std::optional<std::string> EncodedHere(const std::string& utf8, const char* charset) {
    // The names are matched as exact text against the charset a case gives, so a page spelt
    // differently here, say "KOI8R", would never reach the fallback below.
    const std::vector<std::pair<std::string_view, SourcePage>> pages{
        {"CP1251", SourcePage::Win1251},       {"KOI8-R", SourcePage::Koi8r},
        {"KOI8-U", SourcePage::Koi8u},         {"CP866", SourcePage::Cp866},
        {"ISO-8859-5", SourcePage::Iso8859_5}, {"MAC-CYRILLIC", SourcePage::MacCyrillic},
    };
    // The C library's encoder comes first because it is independent of the code under test; text
    // encoded with the judge's own tables could not show an error in them.
    if (std::optional<std::string> encoded = glyphset::testing::Transcode(utf8, charset)) {
        return encoded;
    }
    // The fallback inverts a decoding table by search: for each character it tries the upper bytes
    // until one decodes to that character.
    for (const auto& [name, page] : pages) {
        if (name != charset) {
            continue;
        }
        std::string out;
        for (std::size_t at = 0; at < utf8.size();) {
            // Plain char may be signed, and 0xD0 would then be negative and pass for ASCII in the
            // next line.
            const auto lead = static_cast<unsigned char>(utf8[at]);
            // The lead byte of a UTF-8 character gives its length: the Cyrillic Ф is D0 A4, so
            // 0xD0 gives 2, and the box line │ is E2 94 82, so 0xE2 gives 3. This holds only for
            // well-formed text, with at standing on the first byte of a character.
            const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            std::string character = utf8.substr(at, length);
            at += length;
            // ASCII stands for itself in all six pages, so only the bytes from 0x80 up need
            // searching.
            if (length == 1) {
                out += character;
                continue;
            }
            bool found = false;
            for (unsigned byte = 0x80; byte < 0x100 && !found; ++byte) {
                // AppendDecoded adds to its output, so each candidate byte needs a fresh string;
                // otherwise the results of earlier bytes would spoil the comparison.
                std::string decoded;
                const char c = static_cast<char>(byte);
                found = tool::AppendDecoded(page, std::string_view(&c, 1), decoded) && decoded == character;
                if (found) {
                    out += c;
                }
            }
            // One character the page lacks fails the whole text, so that no caller judges a
            // sentence with a gap in it.
            if (!found) {
                return std::nullopt;
            }
        }
        return out;
    }
    // Neither iconv nor the six tables know this charset, as can happen with GBK or CP1253; the
    // caller then counts the case as one it could not encode.
    return std::nullopt;
}

// Each call makes its own judge, so nothing fed for one file can sway the verdict on the next.
tool::Verdict Judge(const std::string& bytes) {
    tool::WholeFileJudge judge;
    judge.Feed(bytes);
    return judge.Finish();
}

// One file: pieces of text, each in its own charset, and what the judge says.
struct Piece {
    const char* charset;
    // Doubles as the expected result: where a case converts, decoding the encoded bytes must give
    // this text back exactly.
    std::string utf8;
};
struct Case {
    const char* name;
    std::vector<Piece> pieces;
    // Decides which of the next two fields the test checks; the other is only a filler, Win1251
    // for the page or None for the reason.
    bool convert;
    SourcePage page;  // when converted
    No no;            // when not
};

const std::string Russian = "Файл не найден. Проверьте имя и повторите попытку через минуту.\n";

// The pieces of a case are encoded one by one and joined into a single file, which is how a file
// in mixed charsets is made: Russian in CP1251 followed by French in ISO-8859-1 must be left alone
// as Western.
std::vector<Case> Cases() {
    // Short for the page column; in a row that does not convert it fills the place and is not
    // compared with the verdict.
    constexpr auto W = SourcePage::Win1251;
    return {
        {"Greek, ISO-8859-7",
         {{"ISO-8859-7", "Καλημέρα σας. Το αρχείο δεν βρέθηκε, δοκιμάστε ξανά αργότερα.\n"}},
         false,
         W,
         No::OtherScript},
        {"Greek, Windows-1253",
         {{"CP1253", "Αδύνατο το άνοιγμα του αρχείου: η συσκευή δεν είναι έτοιμη.\n"}},
         false,
         W,
         No::OtherScript},
        {"Italian è among Latin words",
         {{"CP1252", "Si è verificato un errore durante la lettura del file di configurazione.\n"}},
         false,
         W,
         No::Western},
        {"French guillemets with no-break spaces",
         {{"ISO-8859-1", "Impossible d'ouvrir «\u00a0%s\u00a0»\u00a0: fichier introuvable.\n"}},
         false,
         W,
         No::Western},
        {"Ukrainian, KOI8-U",
         {{"KOI8-U", "Їжак їсть яблука, і ґудзики блищать. Файл не знайдено, спробуйте ще раз.\n"}},
         true,
         SourcePage::Koi8u,
         No::None},
        {"Russian, ISO-8859-5", {{"ISO-8859-5", Russian}}, true, SourcePage::Iso8859_5, No::None},
        {"Russian, MacCyrillic", {{"MAC-CYRILLIC", Russian}}, true, SourcePage::MacCyrillic, No::None},
        {"Russian, KOI8-R, under a box-drawing table",
         {{"KOI8-R",
           "┌──────────────┬───────┐\n│ Пользователь │ Отдел │\n├──────────────┼───────┤\n"
           "│ Иванов       │ Склад │\n└──────────────┴───────┘\n" +
               Russian}},
         true,
         SourcePage::Koi8r,
         No::None},
        {"Chinese, GBK", {{"GBK", "文件未找到，请检查名称后重试。无法打开配置文件。\n"}}, false, W, No::OtherScript},
        {"Chinese, Big5", {{"BIG5", "檔案未找到，請檢查名稱後重試。無法開啟設定檔。\n"}}, false, W, No::OtherScript},
        {"Japanese, Shift_JIS",
         {{"SHIFT_JIS", "ファイルが見つかりません。名前を確認してください。\n"}},
         false,
         W,
         No::OtherScript},
        {"Japanese, EUC-JP",
         {{"EUC-JP", "ファイルが見つかりません。名前を確認してください。\n"}},
         false,
         W,
         No::OtherScript},
        {"Korean, EUC-KR",
         {{"EUC-KR", "파일을 찾을 수 없습니다. 이름을 확인하고 다시 시도하십시오.\n"}},
         false,
         W,
         No::OtherScript},
        {"Hebrew, Windows-1255",
         {{"CP1255", "הקובץ לא נמצא. בדוק את השם ונסה שוב מאוחר יותר.\n"}},
         false,
         W,
         No::OtherScript},
        {"Arabic, Windows-1256",
         {{"CP1256", "لم يتم العثور على الملف. تحقق من الاسم وحاول مرة أخرى.\n"}},
         false,
         W,
         No::OtherScript},
        // Windows-1251 guillemets are 8-bit: each «Word» is a Latin word
        // holding 8-bit bytes, as Western text has them.  As many of those
        // as Cyrillic words is a tie, and a tie is Cyrillic text.
        {"Windows-1251 quoting as many Latin words as it has its own",
         {{"CP1251", "Откройте «Settings», затем «Network», «Proxy» и нажмите «OK».\n"}},
         true,
         W,
         No::None},
        {"Windows-1251 with a Latin-1 part",
         {{"CP1251", Russian + Russian},
          {"ISO-8859-1", "L'été, la télé a diffusé une idée géniale: réécrire l'épopée.\n"}},
         false,
         W,
         No::Western},
        // Right before the judge read whole files as language, and kept so:
        // DOS box drawing, UTF-8 lines, Ctrl-Z, CRLF.
        {"Russian, CP866, in a box-drawing frame",
         {{"CP866", "╔═══════════════════════╗\n║ Отчёт о работе склада ║\n╚═══════════════════════╝\n"}},
         true,
         SourcePage::Cp866,
         No::None},
        {"Windows-1251 with a UTF-8 line", {{"CP1251", Russian}, {"UTF-8", Russian}}, false, W, No::AlreadyUtf8},
        {"CP866 ending in Ctrl-Z", {{"CP866", Russian + "\r\n\x1A"}}, true, SourcePage::Cp866, No::None},
        {"Ctrl-Z before the end", {{"CP866", Russian + "\x1A\r\n"}}, false, W, No::NotText},
        {"Windows-1251 subtitles with CRLF",
         {{"CP1251",
           "1\r\n00:00:01,000 --> 00:00:03,500\r\nГде ты был всё это время?\r\n\r\n2\r\n"
           "00:00:04,000 --> 00:00:06,000\r\nДома, как всегда.\r\n\r\n"}},
         true,
         W,
         No::None},
    };
}

}  // namespace

TEST(WholeFileJudge, ReadsEachFileAsItsLanguageAndChunkingChangesNothing) {
    // Gathers the names of cases that could not be encoded, so that one missing charset does not
    // keep the remaining cases from running.
    std::string unencodable;
    for (const Case& c : Cases()) {
        std::string bytes;
        std::string utf8;
        bool encodable = true;
        for (const Piece& piece : c.pieces) {
            const std::optional<std::string> encoded = EncodedHere(piece.utf8, piece.charset);
            // Once a piece fails the flag stays false, and the empty string put in its place only
            // lets the loop go on: the bytes are dropped below without being judged.
            encodable = encodable && encoded.has_value();
            bytes += encoded.value_or("");
            utf8 += piece.utf8;
        }
        if (!encodable) {
            unencodable += unencodable.empty() ? c.name : std::string(", ") + c.name;
            continue;
        }
        const tool::Verdict verdict = Judge(bytes);
        EXPECT_EQ(verdict.convert, c.convert) << c.name;
        if (c.convert) {
            // Compared by name so that a failure shows which pages were confused.
            EXPECT_EQ(tool::PageName(verdict.page), tool::PageName(c.page)) << c.name;
            std::string converted;
            // The right page name is not enough: decoding with it must succeed for every byte and
            // restore the original text.
            EXPECT_TRUE(tool::AppendDecoded(verdict.page, bytes, converted)) << c.name;
            EXPECT_EQ(converted, utf8) << c.name;
        } else {
            // An enum class has no stream output of its own; as integers the two reasons show up
            // readably in a failure.
            EXPECT_EQ(static_cast<int>(verdict.no), static_cast<int>(c.no)) << c.name;
            // An equivalence, checked both ways: readsAs is filled when the reason is OtherScript
            // and empty for every other reason not to convert.
            EXPECT_EQ(verdict.no == No::OtherScript, !verdict.readsAs.empty()) << c.name;
        }
        // One byte at a time, and in two uneven halves, says the same.
        tool::WholeFileJudge bytewise;
        // Each view covers one byte held in the loop variable, so the judge must have taken what
        // it needs by the time Feed returns.
        for (const char byte : bytes) {
            bytewise.Feed(std::string_view(&byte, 1));
        }
        tool::WholeFileJudge halves;
        // The cut at a third takes no notice of words, lines or characters: 100 bytes split into
        // 33 and 67. Whatever the judge tracks across bytes has to survive from one Feed to the
        // next.
        halves.Feed(std::string_view(bytes).substr(0, bytes.size() / 3));
        halves.Feed(std::string_view(bytes).substr(bytes.size() / 3));
        for (const tool::WholeFileJudge* other : {&bytewise, &halves}) {
            const tool::Verdict again = other->Finish();
            EXPECT_EQ(again.convert, verdict.convert) << c.name;
            // The page is compared even where nothing is converted, since a refusal carries one
            // too and it must not depend on the chunks either.
            EXPECT_EQ(again.page, verdict.page) << c.name;
            EXPECT_EQ(again.no, verdict.no) << c.name;
            EXPECT_EQ(again.readsAs, verdict.readsAs) << c.name;
        }
    }
    // Skipping waits until every encodable case has been checked, and a failure recorded on the
    // way still fails the test.
    if (!unencodable.empty()) {
        GTEST_SKIP() << "this C library's iconv cannot encode: " << unencodable;
    }
}

// The judge's own decoding tables against the C library's, byte by byte.
TEST(WholeFileJudge, DecodesEveryByteAsIconvDoes) {
    const std::vector<std::pair<SourcePage, const char*>> pages{
        {SourcePage::Win1251, "CP1251"},       {SourcePage::Koi8r, "KOI8-R"},
        {SourcePage::Koi8u, "KOI8-U"},         {SourcePage::Cp866, "CP866"},
        {SourcePage::Iso8859_5, "ISO-8859-5"}, {SourcePage::MacCyrillic, "MAC-CYRILLIC"},
    };
    for (const auto& [page, charset] : pages) {
        // The target comes first in iconv_open and the source second, so this descriptor decodes
        // the page into UTF-8.
        iconv_t cd = ::iconv_open("UTF-8", charset);
        if (cd == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr): iconv_open's failure value
            // This leaves the whole test, so the pages later in the list go unchecked, while what
            // was found for earlier ones stands.
            GTEST_SKIP() << "this C library's iconv has no " << charset;
        }
        // iconv moves the pointers and lowers the counts it is given, so they are set up anew for
        // each byte, and the descriptor is reset to its initial state before each conversion.
        for (unsigned byte = 0; byte < 256; ++byte) {
            char in = static_cast<char>(byte);
            char* from = &in;
            std::size_t inLeft = 1;
            std::array<char, 8> out{};
            char* to = out.data();
            std::size_t outLeft = out.size();
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
            const bool defined = ::iconv(cd, &from, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1);
            std::string ours;
            const bool oursDefined = tool::AppendDecoded(page, std::string_view(&in, 1), ours);
            // Bytes that a page leaves undefined must agree as well: a table that invents a
            // character for one would fail here, not only a table with a wrong character.
            EXPECT_EQ(oursDefined, defined) << charset << " byte " << byte;
            if (defined) {
                // outLeft is the room still free, so a two-byte letter leaves 6 of the 8 and the
                // first 2 bytes are compared.
                EXPECT_EQ(ours, std::string(out.data(), out.size() - outLeft)) << charset << " byte " << byte;
            }
        }
        ::iconv_close(cd);
    }
}

// First the decoder alone, then the judge: a single undefined byte is enough to refuse a file that
// otherwise reads as plain Russian.
TEST(WholeFileJudge, AnUndefinedByteStopsTheDecodingAndTheConversion) {
    std::string out;
    EXPECT_FALSE(tool::AppendDecoded(SourcePage::Win1251, "\xC0\x98", out));
    // 0xC0 is the letter А, D0 90 in UTF-8, and it stays in the output although the call failed at
    // 0x98. A false result therefore means the output may hold a part of the text, not that it is
    // untouched.
    EXPECT_EQ(out, "\xD0\x90");
    // Windows-1251 text with a byte it does not define: no other page
    // reads it right (MacCyrillic and KOI8-R define every byte).
    const std::optional<std::string> russian = EncodedHere(Russian, "CP1251");
    if (!russian) {
        GTEST_SKIP() << "this C library's iconv has no CP1251";
    }
    const tool::Verdict verdict = Judge(*russian + "\x98\n");
    EXPECT_FALSE(verdict.convert);
    EXPECT_EQ(tool::SkipOf(verdict.no), tool::Skip::Undefined);
    // The refusal still names the page the text was read as, although nothing is converted from
    // it.
    EXPECT_EQ(tool::PageName(verdict.page), "WINDOWS-1251");
}
