// glyphset_accuracy: how often each label is right on real text that nobody
// here wrote.  Every translated string of 64 UTF-8 bytes or more in the
// given message catalogs becomes a file (Russian also in Windows-1251,
// KOI8-R and code page 866), and three judges name its encoding: Glyphset
// through the built module, libuchardet on the same first 64 bytes, and
// libuchardet on the whole string.
//
// It also counts how many binary files get a text label: files of formats
// whose head reads as text (PDFs, Debian packages, static libraries, raw
// Netpbm images), labelled by the module and, beside it, by the chain
// without its step for binary signatures, as it was before that step.
//
// Last, the conversion's rule for a file that already holds UTF-8 text,
// on the same Russian strings: how many single-code-page strings it would
// wrongly refuse (it must be none), and how many code-page strings with a
// UTF-8 string appended it catches.
//
// Usage: glyphset_accuracy [--module FILE] [--binaries KIND=LIST]... LANG=CATALOG.mo...
//   LIST holds one path a line; KIND names the row.
#include <uchardet.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "classify/classify.hpp"
#include "convert/judge.hpp"
#include "corpus.hpp"
#include "glyphset/labels.hpp"
#include "host/plugin_host.hpp"
#include "support/scratch_folder.hpp"

namespace host = glyphset::host;

namespace {

// One encoding a string is written in, and what each judge must answer.
struct Encoding {
    const char* iconvName;
    std::string_view label;     // Glyphset's label
    std::string_view uchardet;  // libuchardet's charset name
};

constexpr Encoding Utf8{"UTF-8", glyphset::label::Utf8, "UTF-8"};
constexpr std::array<Encoding, 3> RussianCodePages{{
    {"CP1251", glyphset::label::Windows1251, "WINDOWS-1251"},
    {"KOI8-R", glyphset::label::Koi8r, "KOI8-R"},
    {"CP866", glyphset::label::Cp866, "IBM866"},
}};

// Reads the translated texts of a compiled catalog, C escapes undone.
std::vector<std::string> TranslatedStrings(const std::string& catalog) {
    // Some catalogs are kept in a legacy charset: convert them to UTF-8 first.
    const std::string command = "msgunfmt '" + catalog + "' 2>/dev/null | msgconv --no-wrap -t UTF-8 2>/dev/null";
    FILE* po = ::popen(command.c_str(), "r");
    std::vector<std::string> strings;
    if (po == nullptr) {
        return strings;
    }
    std::string text;
    std::array<char, 65536> chunk{};
    for (std::size_t got; (got = std::fread(chunk.data(), 1, chunk.size(), po)) > 0;) {
        text.append(chunk.data(), got);
    }
    ::pclose(po);

    auto unquote = [](std::string_view line) {
        std::string out;
        const std::size_t open = line.find('"');
        const std::size_t close = line.rfind('"');
        for (std::size_t i = open + 1; i < close; ++i) {
            if (line[i] != '\\' || i + 1 >= close) {
                out += line[i];
                continue;
            }
            static constexpr std::string_view From = "ntrabfv";
            static constexpr std::string_view To = "\n\t\r\a\b\f\v";
            const char escaped = line[++i];
            const std::size_t which = From.find(escaped);
            out += which == std::string_view::npos ? escaped : To[which];
        }
        return out;
    };
    bool inMsgstr = false;
    std::string current;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        const std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        if (line.starts_with("msgstr")) {
            if (inMsgstr && !current.empty()) {
                strings.push_back(current);
            }
            inMsgstr = true;
            current = unquote(line);
        } else if (inMsgstr && line.starts_with("\"")) {
            current += unquote(line);
        } else {
            if (inMsgstr && !current.empty()) {
                strings.push_back(current);
            }
            inMsgstr = false;
            current.clear();
        }
    }
    if (inMsgstr && !current.empty()) {
        strings.push_back(current);
    }
    // The catalog's header entry is the empty msgid's msgstr.
    strings.erase(std::remove_if(strings.begin(), strings.end(),
                                 [](const std::string& s) { return s.starts_with("Project-Id-Version:"); }),
                  strings.end());
    return strings;
}

std::optional<std::string> Convert(const std::string& utf8, const char* encoding) {
    if (std::strcmp(encoding, "UTF-8") == 0) {
        return utf8;
    }
    // Nothing when the code page lacks a character of the string.
    return glyphset::bench::Transcode(utf8, encoding);
}

class Detector {
public:
    Detector() : detector_(uchardet_new()) {}
    Detector(const Detector&) = delete;
    Detector& operator=(const Detector&) = delete;
    ~Detector() { uchardet_delete(detector_); }

    std::string Charset(std::string_view bytes) {
        uchardet_reset(detector_);
        uchardet_handle_data(detector_, bytes.data(), bytes.size());
        uchardet_data_end(detector_);
        std::string name = uchardet_get_charset(detector_);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
        return name;
    }

private:
    uchardet_t detector_;
};

bool AllSevenBit(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80U) == 0; });
}

bool HasControlByte(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
    });
}

// Tallies of one row of the table.
struct Tally {
    std::size_t files = 0;
    std::size_t skipped = 0;  // strings the code page cannot hold
    std::size_t glyphset = 0;
    std::size_t uchardetHead = 0;
    std::size_t uchardetWhole = 0;
    std::map<std::string, std::size_t> glyphsetWrong;
};

std::string Percent(std::size_t part, std::size_t whole) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f%%",
                  whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

// Labels of the binary files of one kind, with and without the signature step.
struct BinaryTally {
    std::size_t files = 0;
    std::size_t textBefore = 0;
    std::size_t textAfter = 0;
    std::map<std::string, std::size_t> before;
    std::map<std::string, std::size_t> after;
};

// A label that calls the file text of some kind.
bool IsTextLabel(std::string_view label) {
    return label != glyphset::label::Empty && label != glyphset::label::Binary && label != glyphset::label::TooShort;
}

std::string HeadOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(glyphset::SampleSize, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head;
}

// What the chain answered before binary signatures were known: it went
// straight from the byte order mark to the control-byte test, and no
// signature begins like the RTF signature or the mark.
std::string_view LabelWithoutSignatures(std::string_view head, std::string_view label) {
    const glyphset::SampleView sample(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
    return glyphset::StartsWithBinarySignature(sample) ? glyphset::LabelByContent(sample) : label;
}

BinaryTally CountBinaryLabels(host::PluginModule& module, const std::string& list) {
    BinaryTally tally;
    std::ifstream paths(list);
    for (std::string path; std::getline(paths, path);) {
        if (path.empty()) {
            continue;
        }
        std::array<char, 32> value{};
        module.GetValue(path.c_str(), 0, 0, value.data(), static_cast<std::int32_t>(value.size()), 0);
        const std::string after = value.data();
        const std::string before(LabelWithoutSignatures(HeadOf(path), after));
        ++tally.files;
        tally.textBefore += IsTextLabel(before) ? 1U : 0U;
        tally.textAfter += IsTextLabel(after) ? 1U : 0U;
        ++tally.before[before.empty() ? "-" : before];
        ++tally.after[after.empty() ? "-" : after];
    }
    return tally;
}

std::string Spread(const std::map<std::string, std::size_t>& counts) {
    std::string text;
    for (const auto& [label, count] : counts) {
        text += (text.empty() ? "" : ", ") + label + " " + std::to_string(count);
    }
    return text.empty() ? "none" : text;
}

void PrintBinaryTable(host::PluginModule& module, const std::vector<std::pair<std::string, std::string>>& kinds) {
    std::printf(
        "\n| Binary files | Files | Text labels without signatures | Text labels now | Labels without signatures "
        "| Labels now |\n");
    std::printf("|---|---:|---:|---:|---|---|\n");
    for (const auto& [kind, list] : kinds) {
        const BinaryTally tally = CountBinaryLabels(module, list);
        std::printf("| %s | %zu | %zu (%s) | %zu (%s) | %s | %s |\n", kind.c_str(), tally.files, tally.textBefore,
                    Percent(tally.textBefore, tally.files).c_str(), tally.textAfter,
                    Percent(tally.textAfter, tally.files).c_str(), Spread(tally.before).c_str(),
                    Spread(tally.after).c_str());
    }
    std::printf(
        "\nText labels: every label but BIN, n/a and the empty one (-).  Without signatures: the label the chain\n"
        "gives when it goes from the byte order mark straight to the control-byte test.\n");
}

}  // namespace

// The conversion's rule for UTF-8 text in a code-page file, on strings
// wholly in one code page (with a byte past 7 bits) and on a string with the next one appended in
// UTF-8, as a file gets lines appended by a newer editor.
struct MixedTally {
    std::string encoding;
    std::size_t strings = 0;
    std::size_t refused = 0;
    std::size_t western = 0;
    std::size_t mixed = 0;
    std::size_t mixedCaught = 0;
};

glyphset::tool::Verdict::No Judged(std::string_view bytes) {
    auto judge = std::make_unique<glyphset::tool::WholeFileJudge>();
    judge->Feed(bytes);
    return judge->Finish().no;
}

MixedTally MixedRule(const std::vector<std::string>& strings, const char* encoding) {
    MixedTally tally{encoding};
    for (std::size_t i = 0; i < strings.size(); ++i) {
        const std::optional<std::string> bytes = Convert(strings[i], encoding);
        if (!bytes || AllSevenBit(*bytes)) {
            continue;  // untranslated English is no code-page text
        }
        ++tally.strings;
        const glyphset::tool::Verdict::No no = Judged(*bytes);
        tally.refused += no == glyphset::tool::Verdict::No::AlreadyUtf8 ? 1U : 0U;
        tally.western += no == glyphset::tool::Verdict::No::Western ? 1U : 0U;
        const std::string& next = strings[(i + 1) % strings.size()];
        if (!AllSevenBit(next)) {
            ++tally.mixed;
            tally.mixedCaught += Judged(*bytes + "\n" + next) == glyphset::tool::Verdict::No::AlreadyUtf8 ? 1U : 0U;
        }
    }
    return tally;
}

int main(int argc, char** argv) {
    std::string modulePath = GLYPHSET_BENCH_MODULE;
    std::map<std::string, std::vector<std::string>> catalogs;   // language -> .mo files
    std::vector<std::pair<std::string, std::string>> binaries;  // kind, list of paths
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--module" && i + 1 < argc) {
            modulePath = argv[++i];
        } else if (const std::string_view kind = i + 1 < argc ? argv[i + 1] : "";
                   argument == "--binaries" && kind.find('=') != std::string_view::npos) {
            binaries.emplace_back(kind.substr(0, kind.find('=')), kind.substr(kind.find('=') + 1));
            ++i;
        } else if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
            catalogs[std::string(argument.substr(0, equals))].emplace_back(argument.substr(equals + 1));
        } else {
            std::fprintf(stderr,
                         "usage: glyphset_accuracy [--module FILE] [--binaries KIND=LIST]... LANG=CATALOG.mo...\n");
            return 2;
        }
    }
    host::PluginModule module;
    if (!module.Load(modulePath)) {
        std::fprintf(stderr, "glyphset_accuracy: %s\n", module.Error().c_str());
        return 1;
    }
    const glyphset::testing::ScratchFolder folder("glyphset-accuracy");
    const std::string file = (folder.Path() / "text").string();
    Detector detector;

    std::vector<std::pair<std::string, Tally>> rows;
    std::vector<MixedTally> mixedRows;
    for (const auto& [language, files] : catalogs) {
        std::vector<std::string> strings;
        for (const std::string& catalog : files) {
            for (std::string& s : TranslatedStrings(catalog)) {
                if (s.size() >= glyphset::SampleSize) {
                    strings.push_back(std::move(s));
                }
            }
        }
        std::vector<Encoding> encodings{Utf8};
        if (language == "ru") {
            encodings.insert(encodings.end(), RussianCodePages.begin(), RussianCodePages.end());
        }
        for (const Encoding& encoding : encodings) {
            Tally tally;
            for (const std::string& utf8 : strings) {
                const std::optional<std::string> bytes = Convert(utf8, encoding.iconvName);
                if (!bytes) {
                    ++tally.skipped;
                    continue;
                }
                folder.Write("text", *bytes);
                std::array<char, 32> value{};
                module.GetValue(file.c_str(), 0, 0, value.data(), static_cast<std::int32_t>(value.size()), 0);
                const std::string_view head = std::string_view(*bytes).substr(0, glyphset::SampleSize);
                // A 7-bit head is plain ASCII whatever follows: LAT is right.
                // A control byte (a few messages ring the bell) makes BIN
                // right.
                const bool plainHead = AllSevenBit(head);
                const std::string_view label = value.data();
                const bool right = label == encoding.label || (plainHead && label == glyphset::label::Latin) ||
                                   (HasControlByte(head) && label == glyphset::label::Binary);
                ++tally.files;
                tally.glyphset += right ? 1U : 0U;
                if (!right) {
                    ++tally.glyphsetWrong[std::string(label.empty() ? "-" : label)];
                }
                const std::string headCharset = detector.Charset(head);
                tally.uchardetHead +=
                    headCharset == encoding.uchardet || (plainHead && headCharset == "ASCII") ? 1U : 0U;
                tally.uchardetWhole += detector.Charset(*bytes) == encoding.uchardet ? 1U : 0U;
            }
            rows.emplace_back(language + " " + encoding.iconvName, std::move(tally));
            if (encoding.label != Utf8.label) {
                mixedRows.push_back(MixedRule(strings, encoding.iconvName));
            }
        }
    }

    if (!rows.empty()) {
        std::printf(
            "| Text | Files | Glyphset (module, 64 bytes) | uchardet, 64 bytes | uchardet, whole string | "
            "Glyphset's wrong labels |\n");
        std::printf("|---|---:|---:|---:|---:|---|\n");
        for (const auto& [name, tally] : rows) {
            std::printf("| %s | %zu%s | %s | %s | %s | %s |\n", name.c_str(), tally.files,
                        tally.skipped > 0 ? (" (" + std::to_string(tally.skipped) + " not encodable)").c_str() : "",
                        Percent(tally.glyphset, tally.files).c_str(), Percent(tally.uchardetHead, tally.files).c_str(),
                        Percent(tally.uchardetWhole, tally.files).c_str(), Spread(tally.glyphsetWrong).c_str());
        }
        std::printf(
            "\nA file whose first 64 bytes are 7-bit counts as right when labelled LAT (uchardet: ASCII), and one\n"
            "whose first 64 bytes hold a control byte when labelled BIN.\n"
            "uchardet names taken as right: UTF-8, WINDOWS-1251, KOI8-R, IBM866.\n");
    }
    if (!mixedRows.empty()) {
        std::printf(
            "\nThe conversion's rules for files that already hold UTF-8 text and for Western text (--to-utf8\n"
            "leaves those alone), on the Russian strings:\n\n"
            "| Russian strings in | Strings not all 7-bit | Refused as UTF-8 | Refused as Western text | "
            "With the next string appended in UTF-8: refused as UTF-8 |\n|---|---:|---:|---:|---:|\n");
        for (const MixedTally& row : mixedRows) {
            std::printf("| %s | %zu | %zu | %zu | %s |\n", row.encoding.c_str(), row.strings, row.refused, row.western,
                        Percent(row.mixedCaught, row.mixed).c_str());
        }
    }
    if (!binaries.empty()) {
        PrintBinaryTable(module, binaries);
    }
    return 0;
}
