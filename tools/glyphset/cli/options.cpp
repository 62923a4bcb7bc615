#include "cli/options.hpp"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

#include "cli/help_system.hpp"
#include "glyphset/labels.hpp"
#include "label/charsets.hpp"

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

constexpr std::string_view HelpFilesFrom =
    "      --files-from FILE   also label the names in FILE, one per line (- reads\n"
    "                          standard input); each name is taken like an argument\n";

constexpr std::string_view HelpSelecting =
    "      --only LABEL[,LABEL]...\n"
    "                          print only files with one of these labels; - stands\n"
    "                          for the empty label; may be given more than once;\n"
    "                          with --charset, character set names count too\n"
    "\n"
    "Output:\n"
    "  -b, --brief             print the label alone, without the path\n";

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
    std::string_view label;
    std::string_view text;
};
constexpr std::array<Gloss, 4> Glosses{{
    {label::Binary, "binary data"},
    {label::Latin, "7-bit"},
    {label::TooShort, "1 to 3 bytes"},
    {label::Empty, "nothing could be read"},
}};
// Said once after the labels that the Cyrillic vote gives.
constexpr std::string_view VotedGloss = "Cyrillic code pages";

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

constexpr std::string_view HelpExamples =
    "  glyphset -rq --summary DIR\n"
    "                          only the count per label\n"
    "  glyphset --to-utf8 --dry-run -r DIR\n"
    "                          what converting DIR's tree would do; without\n"
    "                          --dry-run, do it; --undo-utf8 -r DIR undoes it\n";

constexpr unsigned MaxJobs = 1024;

// getopt_long's codes for the options without a letter.
enum LongOnly : int {
    OptVersion = 256,
    OptModule,
    OptSummary,
    OptOnly,
    OptCharset,
    OptJson,
    OptFilesFrom,
    OptFiles0From,
    OptToUtf8,
    OptUndoUtf8,
};

// Takes the arguments in order ("-" first), so that a name among the
// options keeps its place whatever POSIXLY_CORRECT says; ":" has getopt
// report a missing value quietly, as ':'.
constexpr const char* ShortOptions = "-:hrj:blq0n";

constexpr std::array<option, 19> LongOptions{{
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, OptVersion},
    {"recursive", no_argument, nullptr, 'r'},
    {"jobs", required_argument, nullptr, 'j'},
    {"module", required_argument, nullptr, OptModule},
    {"summary", no_argument, nullptr, OptSummary},
    {"only", required_argument, nullptr, OptOnly},
    {"brief", no_argument, nullptr, 'b'},
    {"paths-only", no_argument, nullptr, 'l'},
    {"charset", no_argument, nullptr, OptCharset},
    {"null", no_argument, nullptr, '0'},
    {"json", no_argument, nullptr, OptJson},
    {"files-from", required_argument, nullptr, OptFilesFrom},
    {"files0-from", required_argument, nullptr, OptFiles0From},
    {"quiet", no_argument, nullptr, 'q'},
    {"to-utf8", no_argument, nullptr, OptToUtf8},
    {"undo-utf8", no_argument, nullptr, OptUndoUtf8},
    {"dry-run", no_argument, nullptr, 'n'},
    {nullptr, 0, nullptr, 0},
}};

unsigned DefaultJobs() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

unsigned ParseJobs(std::string_view text) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value == 0 || value > MaxJobs) {
        throw UsageError{"invalid number of jobs '" + std::string(text) + "' (expected 1 to " +
                         std::to_string(MaxJobs) + ")"};
    }
    return value;
}

// "--only WIN,KOI": each label must be one the module gives (or, with
// --charset, a character set name as it prints); an empty one (an unset
// variable) would quietly keep only the empty label.
void AddOnly(std::string_view list, bool charsets, LabelSet& only) {
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        const std::string_view label = list.substr(start, end - start);
        if (label.empty()) {
            throw UsageError{"empty label in --only '" + std::string(list) + "' (write - for the empty label)"};
        }
        const std::string_view wanted = label == "-" ? std::string_view{} : label;
        const std::vector<std::string_view> named = charsets ? LabelsOfCharset(label) : std::vector<std::string_view>{};
        if (!named.empty()) {
            only.insert(named.begin(), named.end());
        } else if (std::find(KnownLabels.begin(), KnownLabels.end(), wanted) != KnownLabels.end()) {
            only.emplace(wanted);
        } else {
            std::string message = "unknown label '" + std::string(label) + "' in --only (labels: ";
            for (const std::string_view name : KnownLabels) {
                message.append(ShownLabel(name)).append(name.empty() ? "" : ", ");
            }
            message += charsets ? "; character sets: " + CharsetList() + ")" : ")";
            throw UsageError{message};
        }
        if (end == list.size()) {
            return;
        }
        start = end + 1;
    }
}

// The option as the user wrote it, without a value given with "=".
std::string Written(const char* argument) {
    const std::string_view text = argument;
    return std::string(text.substr(0, text.find('=')));
}

bool TakesValue(int code) {
    return std::any_of(LongOptions.begin(), LongOptions.end(),
                       [code](const option& o) { return o.name != nullptr && o.val == code && o.has_arg != 0; });
}

bool IsOurs(int code) {
    return std::any_of(LongOptions.begin(), LongOptions.end(),
                       [code](const option& o) { return o.name != nullptr && o.val == code; });
}

// getopt_long takes any unambiguous abbreviation of a long option, so an
// unknown one may be an abbreviation of several.
std::string Unknown(const std::string& written) {
    std::string candidates;
    const std::string_view name = std::string_view(written).substr(std::min<std::size_t>(written.size(), 2));
    for (const option& o : LongOptions) {
        if (o.name != nullptr && !name.empty() && std::string_view(o.name).starts_with(name)) {
            candidates.append(candidates.empty() ? "" : ", ").append("--").append(o.name);
        }
    }
    return candidates.empty() ? "unknown option '" + written + "'"
                              : "ambiguous option '" + written + "' (" + candidates + ")";
}

// The conversion writes files: what it is asked to do must be plain.
void CheckConversion(const Options& options, const std::vector<std::string>& convertAs, bool recordForm) {
    if (convertAs.size() > 1 &&
        std::any_of(convertAs.begin(), convertAs.end(), [&](const std::string& o) { return o != convertAs.front(); })) {
        throw UsageError{"--to-utf8 and --undo-utf8 cannot be combined"};
    }
    if (convertAs.empty()) {
        if (options.dryRun) {
            throw UsageError{"--dry-run goes with --to-utf8 or --undo-utf8"};
        }
        return;
    }
    if (options.action == Options::Action::Help || options.action == Options::Action::Version) {
        return;
    }
    if (recordForm || options.summary) {
        throw UsageError{convertAs.front() +
                         " prints its own lines and summary: --brief, --charset, --null, --json and --summary "
                         "do not apply"};
    }
    if (options.walk.paths.empty() && options.walk.namesFiles.empty()) {
        // The bare command labels the samples; they are never converted.
        throw UsageError{convertAs.front() + " needs the files or folders to act on"};
    }
}

// Appends `text` as lines of at most HelpWidth columns, broken only at
// spaces: the spaces at a break are left out, the others kept (two after
// a sentence).  The empty label's "-" stays with the word after it: at
// the end of a line it would read as a word broken in two.
void AppendFilled(std::string& out, std::string_view text) {
    std::size_t column = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = text.find_first_not_of(' ', at);
        if (start == std::string_view::npos) {
            break;
        }
        std::size_t end = std::min(text.find(' ', start), text.size());
        if (text.substr(start, end - start) == "-" && end < text.size()) {
            end = std::min(text.find(' ', text.find_first_not_of(' ', end)), text.size());
        }
        const std::size_t gap = start - at;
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
    out += '\n';
}

// "A", "A and B", "A, B and C".
std::string Enumerated(const std::vector<std::string_view>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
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
        const bool lastVoted = row.vote && (i + 1 == label::Table.size() || !label::Table[i + 1].vote);
        if (lastVoted) {
            text.append(" (").append(VotedGloss).append(")");
        }
    }
    std::string paragraph;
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
    for (const label::Row& row : label::Table) {
        if (row.charset.empty()) {
            none.push_back(ShownLabel(row.label));
        } else if (std::find(charsets.begin(), charsets.end(), row.charset) == charsets.end()) {
            charsets.push_back(row.charset);
        }
    }
    for (std::size_t i = 0; i < charsets.size(); ++i) {
        std::vector<std::string_view> labels;
        for (const label::Row& row : label::Table) {
            if (row.charset == charsets[i]) {
                labels.push_back(row.label);
            }
        }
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
    const std::string labels = HelpLabels();
    const std::string charsets = HelpCharsets();
    std::string help;
    for (const std::string_view part :
         {HelpUsage, system.recursive, HelpFilesFrom, system.filesFrom, HelpSelecting, system.output, HelpOutput,
          std::string_view(labels), std::string_view("\n"), std::string_view(charsets), std::string_view("\n"),
          system.names, HelpConverting, system.leftAlone, HelpExit, system.examples, HelpExamples}) {
        help.append(part);
    }
    for (const auto& [shared, own] : system.words) {
        for (std::size_t at = help.find(shared); at != std::string::npos; at = help.find(shared, at + own.size())) {
            help.replace(at, shared.size(), own);
        }
    }
    return help;
}

Options ParseArguments(int argc, char** argv) {
    Options options;
    bool null = false;
    bool json = false;
    unsigned jobs = 0;                   // not given: one per core
    std::vector<std::string> convertAs;  // --to-utf8, --undo-utf8, as written
    std::vector<std::string> filesFrom;
    std::vector<std::string> files0From;
    std::vector<std::string> onlyLists;  // read once --charset is known
    opterr = 0;
    optind = 1;
    for (;;) {
        const int previous = optind;
        const int code = getopt_long(argc, argv, ShortOptions, LongOptions.data(), nullptr);
        if (code == -1) {
            break;
        }
        // The argument getopt was looking at.
        const char* at = argv[previous];
        const bool isLong = std::strncmp(at, "--", 2) == 0;
        const std::string value = optarg != nullptr ? optarg : "";
        if (TakesValue(code) && value.empty() && code != OptOnly && code != 'j') {
            throw UsageError{"option '" + Written(at) + "' needs a value"};
        }
        switch (code) {
            case 1:  // a name
                options.walk.paths.push_back(value);
                break;
            case 'h':
                options.action = Options::Action::Help;
                break;
            case OptVersion:
                options.action = Options::Action::Version;
                break;
            case 'r':
                options.walk.recursive = true;
                break;
            case 'j':
                jobs = ParseJobs(value);
                break;
            case OptModule:
                options.module = value;
                break;
            case OptSummary:
                options.summary = true;
                break;
            case OptOnly:
                onlyLists.push_back(value);
                break;
            case 'b':
                options.labelling.style.brief = true;
                break;
            case 'l':
                options.labelling.style.pathsOnly = true;
                break;
            case OptCharset:
                options.labelling.style.charset = true;
                break;
            case '0':
                null = true;
                break;
            case OptJson:
                json = true;
                break;
            case OptFilesFrom:
                filesFrom.push_back(value);
                break;
            case OptFiles0From:
                files0From.push_back(value);
                break;
            case 'q':
                options.labelling.quiet = true;
                break;
            case OptToUtf8:
            case OptUndoUtf8:
                convertAs.push_back(Written(at));
                if (options.action == Options::Action::Label || options.action == Options::Action::ToUtf8 ||
                    options.action == Options::Action::UndoUtf8) {
                    options.action = code == OptToUtf8 ? Options::Action::ToUtf8 : Options::Action::UndoUtf8;
                }
                break;
            case 'n':
                options.dryRun = true;
                break;
            case ':':
                // The BSD getopt of mingw also says ':' for "--brief=yes".
                if (isLong && std::strchr(at, '=') != nullptr) {
                    throw UsageError{"option '" + Written(at) + "' takes no value"};
                }
                throw UsageError{"option '" + (isLong ? Written(at) : std::string("-") + static_cast<char>(optopt)) +
                                 "' needs a value"};
            default:  // '?'
                if (std::strcmp(at, "-?") == 0) {
                    options.action = Options::Action::Help;  // as many programs take it
                    break;
                }
                if (isLong && IsOurs(optopt)) {
                    throw UsageError{"option '" + Written(at) + "' takes no value"};
                }
                if (isLong || optopt <= 0 || optopt >= 256) {
                    throw UsageError{Unknown(Written(at))};
                }
                throw UsageError{"unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'"};
        }
    }
    // After "--" every argument is a name.
    std::copy(argv + optind, argv + argc, std::back_inserter(options.walk.paths));

    options.labelling.jobs = jobs == 0 ? DefaultJobs() : jobs;
    if (json && options.labelling.style.brief) {
        throw UsageError{"--brief and --json cannot be combined: every JSON record names its path"};
    }
    if (options.labelling.style.pathsOnly && (json || options.labelling.style.brief)) {
        throw UsageError{std::string("--paths-only and ") + (json ? "--json" : "--brief") +
                         " cannot be combined: the one prints the path alone, the other " +
                         (json ? "a JSON record" : "the label alone")};
    }
    for (const std::string& list : onlyLists) {
        AddOnly(list, options.labelling.style.charset, options.only);
    }
    if (json && null) {
        throw UsageError{"--null and --json cannot be combined: JSON records end with a newline"};
    }
    options.labelling.style.form = json ? Form::Json : null ? Form::Null : Form::Columns;
    // Names files in the order given: the lines first, then the NUL-ended ones.
    for (const std::string& file : filesFrom) {
        options.walk.namesFiles.push_back({file, '\n'});
    }
    for (const std::string& file : files0From) {
        options.walk.namesFiles.push_back({file, '\0'});
    }
    CheckConversion(options, convertAs,
                    null || json || options.labelling.style.brief || options.labelling.style.charset);
    return options;
}

}  // namespace glyphset::tool
