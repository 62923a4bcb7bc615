/*
 * Builds the complete help text as one string. HelpText joins fixed blocks with the system's own
 * parts from ThisSystemHelp and with two paragraphs that HelpLabels and HelpCharsets write from
 * label::Table, so a new table row shows up without an edit here. Only those two paragraphs are
 * wrapped by AppendFilled; the fixed blocks carry their own line breaks and must keep to the width
 * by hand. Once joined, the text goes through the system's word replacements, which therefore
 * depend on the exact wording of the blocks.
 */
#include "cli/help.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cli/help_system.hpp"
#include "glyphset/labels.hpp"
#include "output/records.hpp"

namespace glyphset::tool {
namespace {

// The help around the parts that differ by system (help_system.hpp).
constexpr std::string_view HelpUsage =
    "Usage: glyphset [OPTION]... [FILE|DIR]...\n"
    "  or:  glyphset --to-utf8 [--dry-run] [OPTION]... FILE|DIR...\n"
    "  or:  glyphset --undo-utf8 [--dry-run] [OPTION]... FILE|DIR...\n"
    "Print the likely text encoding of each file, judged from its first 64 bytes,\n"
    "by loading the Glyphset content plug-in as a file manager does.  Only\n"
    "--to-utf8 and --undo-utf8 write files; nothing else does.\n"
    "\n"
    "With no FILE or DIR (and no names file), label the bundled samples folder.\n"
    "A DIR is listed in name order; its subfolders are labelled, not entered.\n"
    "\n"
    "Choosing files:\n";

// Stops here because the system's filesFrom part comes next, and on Windows that part carries on
// this very sentence with "(wildcards aside)". For the same reason the last line has no full stop.
constexpr std::string_view HelpFilesFrom =
    "      --files-from FILE   also label the names in FILE, one per line (- reads\n"
    "                          standard input); each name is taken like an argument\n";

// Opens the Output section and breaks off after --brief, so that the system's own account of -l
// and --charset can follow in its place among the output options.
constexpr std::string_view HelpSelecting =
    "      --only LABEL[,LABEL]...\n"
    "                          print only files with one of these labels; - stands\n"
    "                          for the empty label; may be given more than once;\n"
    "                          with --charset, character set names count too\n"
    "\n"
    "Output:\n"
    "  -b, --brief             print the label alone, without the path\n";

// Descriptions start after 26 characters, continuation lines included, and the system parts set
// between these blocks use the same column. The blank line at the end parts the options from the
// labels paragraph.
constexpr std::string_view HelpOutput =
    "  -0, --null              end each record with a NUL byte instead of a newline,\n"
    "                          and put one TAB between label and path instead of\n"
    "                          padding, so that any path reads back exactly\n"
    "      --json              one JSON object a line: \"path\", \"label\" (\"\" for the\n"
    "                          empty label) and \"charset\" (null where the label\n"
    "                          names none)\n"
    "  -q, --quiet             no line per file; on a terminal, show progress on\n"
    "                          standard error instead\n"
    "      --summary           print a count per label at the end (of the files that\n"
    "                          --only lets through), on standard error with -0; with\n"
    "                          --json, one more object:\n"
    "                          {\"summary\": {LABEL: COUNT, ...}, \"total\": N}\n"
    "\n"
    "Converting to UTF-8:\n"
    "      --to-utf8           convert the Cyrillic code-page text files among the\n"
    "                          FILEs and in the DIRs (with -r, below them) to UTF-8\n"
    "                          in place, keeping each original whole as\n"
    "                          NAME.before-utf8.TAG; a file is converted only when\n"
    "                          the whole of it reads as Cyrillic text in one code\n"
    "                          page (see Converting below)\n"
    "      --undo-utf8         put back each original kept by --to-utf8, where the\n"
    "                          converted file is still the one written\n"
    "  -n, --dry-run           with --to-utf8 or --undo-utf8: list what would be\n"
    "                          done, write nothing\n"
    "\n"
    "Running:\n"
    "  -j, --jobs N            label on at most N threads (default: number of cores)\n"
    "      --module FILE       load this plug-in module instead of the one installed\n"
    "                          with glyphset\n"
    "  -h, --help              show this help and exit\n"
    "      --version           show the version and exit\n"
    "\n";

// After the options: the labels and their character sets, written from
// the labels' table (HelpLabels, HelpCharsets), then the system's part on
// names.

// The widest line of the help, as a terminal of 80 columns shows it whole.
constexpr std::size_t HelpWidth = 79;

// What a label stands for, where its name alone does not say.
struct Gloss {
    // Compared with Row::label, so it holds the label as the table has it, not the form that
    // ShownLabel prints.
    std::string_view label;
    // Printed in parentheses right after the label.
    std::string_view text;
};
// The order here does not matter: HelpLabels looks up each table row in turn, and an entry whose
// label is not in the table is simply not printed.
constexpr std::array<Gloss, 4> Glosses{{
    {label::Binary, "binary data"},
    {label::Latin, "7-bit"},
    {label::TooShort, "1 to 3 bytes"},
    {label::Empty, "nothing could be read"},
}};
// Said once after the labels that the Cyrillic vote gives.
constexpr std::string_view VotedGloss = "Cyrillic code pages";

// Starts with a newline because the system's names part before it ends without a blank line. The
// labels and code pages named here are typed by hand, not drawn from label::Table, so a change to
// what the conversion accepts has to be made here too.
constexpr std::string_view HelpConverting =
    "\n"
    "Converting: --to-utf8 looks at the files labelled WIN, KOI or DOS, and at\n"
    "those labelled LAT whose bytes after the first 64 are not all 7-bit (listed\n"
    "apart by --dry-run).  It converts one only when the whole file is text (no\n"
    "control byte but TAB, LF, CR, form feed and one final Ctrl-Z, all kept as they\n"
    "are), holds no UTF-8 text yet, and reads as Cyrillic text in one of\n"
    "Windows-1251, KOI8-R, KOI8-U, CP866, ISO-8859-5 and MacCyrillic clearly\n"
    "better than in the others and than as Western, Greek, Hebrew, Arabic or East\n"
    "Asian text; it converts from that code page, whatever the label said, and\n"
    "lists it beside the label.  Line ends are kept and no byte order mark is\n"
    "added.  The converted text is written to a new file beside the\n"
    "original and takes its name in one rename, with the original's mode, owner\n"
    "and group; the original itself is kept untouched (the same file, times and\n"
    "all) as NAME.before-utf8.TAG, where TAG records the converted file.\n";

// Continues the paragraph that the system's leftAlone part ends, hence no blank line first. The
// numbers are those of exit_status.hpp. "a symbolic link is left alone" is searched for by the
// Windows word list, so it must stay on one line and word for word, or that replacement silently
// stops working.
constexpr std::string_view HelpExit =
    "--undo-utf8 gives each original back its name only while the converted file\n"
    "is still the one --to-utf8 wrote, and otherwise says why and leaves both.\n"
    "\n"
    "Exit status:\n"
    "  0  every path was labelled (converted, restored, or left alone for its\n"
    "     content)\n"
    "  1  a path is missing or cannot be reached, a folder cannot be listed, a\n"
    "     names file cannot be read, output cannot be written, or the module\n"
    "     cannot be used (everything else is still labelled); with --to-utf8 or\n"
    "     --undo-utf8, also a file to convert or restore that could not be\n"
    "     (several names, no right to replace it, changed meanwhile, an error\n"
    "     of the system); a symbolic link is left alone without one\n"
    "  2  usage error\n"
    "\n"
    "Examples:\n";

// Follows the system's own examples under the same heading, so it repeats no heading and holds
// only commands that read alike in each shell.
constexpr std::string_view HelpExamples =
    "  glyphset -rq --summary DIR\n"
    "                          only the count per label\n"
    "  glyphset --to-utf8 --dry-run -r DIR\n"
    "                          what converting DIR's tree would do; without\n"
    "                          --dry-run, do it; --undo-utf8 -r DIR undoes it\n";

// Appends `text` as lines of at most HelpWidth columns, broken only at
// spaces: the spaces at a break are left out, the others kept (two after
// a sentence).  The empty label's "-" stays with the word after it: at
// the end of a line it would read as a word broken in two.
void AppendFilled(std::string& out, std::string_view text) {
    // Characters already on the current line; 0 means that nothing stands on it yet.
    std::size_t column = 0;
    // Each turn takes one word with the spaces before it, from `at` up to `end`.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = text.find_first_not_of(' ', at);
        // Only spaces are left, and they are dropped.
        if (start == std::string_view::npos) {
            break;
        }
        // find gives npos for the last word, which min turns into the end of the text.
        std::size_t end = std::min(text.find(' ', start), text.size());
        // Takes "-" and the next word as one unit, so "- (nothing" moves to a new line together. A
        // "-" that ends the text has no next word and stays alone.
        if (text.substr(start, end - start) == "-" && end < text.size()) {
            end = std::min(text.find(' ', text.find_first_not_of(' ', end)), text.size());
        }
        // Measured before the break is decided, as the spaces count towards the width only if the
        // word stays on this line.
        const std::size_t gap = start - at;
        // At column 70 with a gap of 1, a word of 8 characters ends at 79 and stays, while one of
        // 9 would reach 80 and moves down. A word wider than the whole line is not split: at
        // column 0 it is written as it is and runs over.
        if (column > 0 && column + gap + (end - start) > HelpWidth) {
            out += '\n';
            column = 0;
        } else if (column > 0) {
            out.append(gap, ' ');
            column += gap;
        }
        out.append(text.substr(start, end - start));
        column += end - start;
        at = end;
    }
    // Ends the last line, so even an empty text gives one newline.
    out += '\n';
}

// "A", "A and B", "A, B and C".
std::string Enumerated(const std::vector<std::string_view>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The first item is tested before the last, so a single item gets no " and ". Of three
        // items, the second gets ", " and the third " and "; an empty list gives an empty string.
        text.append(i == 0 ? "" : i + 1 == items.size() ? " and " : ", ").append(items[i]);
    }
    return text;
}

// "Labels: RTF, ..., - (nothing could be read).": every label in the
// table's order, with what it stands for where its name does not say.
std::string HelpLabels() {
    std::string text = "Labels: ";
    for (std::size_t i = 0; i < label::Table.size(); ++i) {
        const label::Row& row = label::Table[i];
        text.append(i == 0 ? "" : ", ").append(ShownLabel(row.label));
        const auto gloss =
            std::find_if(Glosses.begin(), Glosses.end(), [&](const Gloss& g) { return g.label == row.label; });
        if (gloss != Glosses.end()) {
            text.append(" (").append(gloss->text).append(")");
        }
        // The note goes after the last row of an unbroken run of voted rows, so the table must
        // keep those rows together for it to appear once. The size is tested first, so that the
        // last row does not read beyond the table.
        const bool lastVoted = row.vote && (i + 1 == label::Table.size() || !label::Table[i + 1].vote);
        if (lastVoted) {
            text.append(" (").append(VotedGloss).append(")");
        }
    }
    std::string paragraph;
    // The paragraph is wrapped only when complete, since the breaks depend on every word before
    // them.
    AppendFilled(paragraph, text + ".");
    return paragraph;
}

// "UTF8 and UTF8BOM are UTF-8, LAT is US-ASCII, ...; RTF, ... name none":
// each character set in the table's order, after the labels that name it
// (in alphabetical order), then the labels that name none.
std::string HelpCharsets() {
    std::string text = "Character set names (--charset, --json): ";
    std::vector<std::string_view> charsets;
    std::vector<std::string_view> none;
    // The first pass notes each character set once, where it first appears, which fixes the order
    // of the sentence.
    for (const label::Row& row : label::Table) {
        if (row.charset.empty()) {
            none.push_back(ShownLabel(row.label));
        } else if (std::find(charsets.begin(), charsets.end(), row.charset) == charsets.end()) {
            charsets.push_back(row.charset);
        }
    }
    // The second pass goes through the whole table again for each set, because rows that share one
    // need not stand side by side.
    for (std::size_t i = 0; i < charsets.size(); ++i) {
        std::vector<std::string_view> labels;
        for (const label::Row& row : label::Table) {
            if (row.charset == charsets[i]) {
                labels.push_back(row.label);
            }
        }
        // Puts UTF8 before UTF8BOM whatever their order in the table.
        std::sort(labels.begin(), labels.end());
        text.append(i == 0 ? "" : ", ").append(Enumerated(labels));
        text.append(labels.size() == 1 ? " is " : " are ").append(charsets[i]);
    }
    text.append("; ").append(Enumerated(none)).append(" name none and print as they are.");
    std::string paragraph;
    AppendFilled(paragraph, text);
    return paragraph;
}

}  // namespace

std::string HelpText() {
    const SystemHelp& system = ThisSystemHelp();
    // Named strings, because the list below holds only views: the text must outlive the loop that
    // copies it.
    const std::string labels = HelpLabels();
    const std::string charsets = HelpCharsets();
    std::string help;
    for (const std::string_view part :
         {HelpUsage, system.recursive, HelpFilesFrom, system.filesFrom, HelpSelecting, system.output, HelpOutput,
          std::string_view(labels), std::string_view("\n"), std::string_view(charsets), std::string_view("\n"),
          system.names, HelpConverting, system.leftAlone, HelpExit, system.examples, HelpExamples}) {
        help.append(part);
    }
    // Runs over the joined text, so the system's own parts are searched as well. The search
    // resumes after the inserted words, so a replacement that contains its own search words is not
    // replaced again. The search words must not be empty, as an empty string is found at every
    // position and the loop would not end.
    for (const auto& [shared, own] : system.words) {
        for (std::size_t at = help.find(shared); at != std::string::npos; at = help.find(shared, at + own.size())) {
            help.replace(at, shared.size(), own);
        }
    }
    return help;
}

}  // namespace glyphset::tool
