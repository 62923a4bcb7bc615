/*
 * Every byte of the benchmark's data is derived from a file's index and fixed sentences, with no
 * clock or random source. FileContent picks the encoding and size, has Text string sentences
 * together in UTF-8 and, where needed, passes the result through Convert. WriteTree stores one
 * such text per index and returns the paths in the form WarmUp takes. SamplesOfEveryLabel stands
 * apart from the disk and cuts its samples from the tests' table.
 */
#include "corpus.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "classify/classify.hpp"
#include "support/label_cases.hpp"

namespace glyphset::bench {
namespace fs = std::filesystem;
namespace {

constexpr std::array<std::string_view, 6> English{
    "The quick brown fox jumps over the lazy dog. ",
    "Pack my box with five dozen liquor jugs. ",
    "Meeting notes: budget, schedule and the list of open questions.\n",
    "How vexingly quick daft zebras jump!\t",
    "Please find the report attached; figures are in the second table.\r\n",
    "Sphinx of black quartz, judge my vow. ",
};

// These sentences also go through CP1251, KOI8-R and CP866, so each character must exist in all
// three; a long dash, for one, is missing from CP866.
constexpr std::array<std::string_view, 6> Russian{
    "Привет, мир! Это пример текста для проверки кодировки. ",
    "Съешь же ещё этих мягких французских булок да выпей чаю. ",
    "Отчёт о работе за третий квартал приложен к письму.\n",
    "В чащах юга жил бы цитрус? Да, но фальшивый экземпляр! ",
    "Протокол совещания: бюджет, сроки и открытые вопросы.\r\n",
    "Широкая электрификация южных губерний даст мощный толчок. ",
};

constexpr std::array<std::string_view, 4> French{
    "Voilà l'été: où est passée la fenêtre du château? ",
    "Il était une fois un garçon très célèbre à Besançon. ",
    "Ça coûte cher, mais la qualité est là.\n",
    "Noël approche; les élèves préparent leurs cadeaux. ",
};

template <std::size_t N>
std::string Text(const std::array<std::string_view, N>& sentences, std::size_t first, std::size_t bytes) {
    std::string text;
    // Whole sentences are added until the size is reached, so a text may overshoot by part of a
    // sentence but never ends inside a multi-byte character.
    for (std::size_t i = first; text.size() < bytes; ++i) {
        text += sentences[i % N];
    }
    return text;
}

std::string Convert(const std::string& utf8, const char* encoding) {
    std::optional<std::string> converted = Transcode(utf8, encoding);
    if (!converted) {
        throw std::runtime_error(std::string("iconv cannot convert the corpus to ") + encoding);
    }
    return *std::move(converted);
}

}  // namespace

std::string FileContent(std::size_t index) {
    // Sizes run from 100 to 1999 and count UTF-8 bytes before conversion: index 1 gives 100 + 7919
    // % 1900 = 419. UTF-16 then doubles the English text.
    const std::size_t size = 100 + (index * 7919) % 1900;
    // The last digit picks the encoding, so the starting sentence moves on once per round of ten:
    // index 10 is English again, from the second sentence.
    const std::size_t first = index / 10;
    switch (index % 10) {
        case 0:
            return Text(English, first, size);
        case 1:
            return Text(Russian, first, size);
        case 2:
            return "\xEF\xBB\xBF" + Text(Russian, first, size);
        case 3:
            return Convert(Text(Russian, first, size), "CP1251");
        case 4:
            return Convert(Text(Russian, first, size), "KOI8-R");
        case 5:
            return Convert(Text(Russian, first, size), "CP866");
        case 6:
            return "{\\rtf1\\ansi\\deff0 {\\fonttbl {\\f0 Times;}}\\f0 " + Text(English, first, size) + "}";
        case 7:
            return Convert(Text(French, first, size), "ISO-8859-1");
        case 8:
            // The mark is put in by hand because iconv writes none when the byte order is named.
            return "\xFF\xFE" + Convert(Text(English, first, size), "UTF-16LE");
        default:
            return Text(English, first, 40) + Text(Russian, first, size);
    }
}

std::vector<std::string> WriteTree(const testing::ScratchFolder& folder, const fs::path& root, std::size_t count,
                                   std::size_t perFolder) {
    std::vector<std::string> paths;
    paths.reserve(count);
    char name[32];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "d%03zu", i / perFolder);
        const fs::path subfolder = root / name;
        // The first file of each group creates the folder before anything is written there;
        // perFolder must not be zero.
        if (i % perFolder == 0) {
            fs::create_directories(folder.Path() / subfolder);
        }
        // Reusing the buffer is fine, as subfolder already holds its own copy. With 100 per
        // folder, file 250 becomes d002/f00250.txt.
        std::snprintf(name, sizeof name, "f%05zu.txt", i);
        paths.push_back(folder.Write(subfolder / name, FileContent(i)));
    }
    return paths;
}

void WarmUp(const std::vector<std::string>& paths) {
    std::array<char, 4096> buffer{};
    for (const std::string& path : paths) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            while (::read(fd, buffer.data(), buffer.size()) > 0) {
            }
            ::close(fd);
        }
    }
}

std::vector<LabelledSample> SamplesOfEveryLabel() {
    // From the tests' table of label cases: for each label the case with
    // the longest head, which is the one that makes the scans work most.
    const std::vector<testing::LabelCase> cases = testing::LabelCases();
    std::vector<LabelledSample> samples;
    for (const std::string_view label : label::All) {
        const testing::LabelCase* longest = nullptr;
        for (const testing::LabelCase& c : cases) {
            // Lengths are compared before the cut to SampleSize, and the first of equally long
            // cases stays.
            if (c.label == label && (longest == nullptr || c.bytes.size() > longest->bytes.size())) {
                longest = &c;
            }
        }
        // A label without a case still gets an entry, with no bytes, which keeps the result in
        // step with label::All.
        const std::string head = longest != nullptr ? longest->bytes.substr(0, SampleSize) : std::string();
        samples.push_back(
            {label.empty() ? std::string_view("\"\"") : label, std::vector<std::uint8_t>(head.begin(), head.end())});
    }
    return samples;
}

}  // namespace glyphset::bench
