/*
 * Turns the command line into an Options value or throws UsageError with the message for the user.
 * ParseArguments runs getopt_long over the arguments and mostly just records what it meets;
 * whatever depends on several options waits until the loop has ended, so the order in which they
 * are given does not matter there. That covers the meaning of --only, the output form, the refused
 * combinations and, last, CheckConversion. The small helpers before it check single values and
 * word the messages, using LongOptions as their one list of what exists.
 */
#include "cli/options.hpp"

#include <getopt.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

#include "glyphset/labels.hpp"
#include "output/charsets.hpp"

namespace glyphset::tool {
namespace {

// Applies to a number given with --jobs.
constexpr unsigned MaxJobs = 1024;

// getopt_long's codes for the options without a letter.
enum LongOnly : int {
    // Starts above every character code, so that no value here can be mistaken for an option
    // letter, for ':' or '?', or for the 1 that marks a name.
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

// The null flag pointers make getopt_long return the last column as its code. Each letter in
// ShortOptions also has a row here, which TakesValue relies on to know that -j takes a value.
// getopt_long finds the end by the all-zero row, which must stay last; the searches below skip it
// by its null name.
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
    // The standard library may answer 0 when it cannot tell the number of cores.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

unsigned ParseJobs(std::string_view text) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "4x" stops before the end, "" and "-1" give an error, and
    // 5000000000 is out of range for a 32-bit unsigned. Zero is refused as well, which leaves 0
    // free to mean "not given" in ParseArguments.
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
        // For "WIN,KOI" the first end is 3 and the next start 4; the second find gives npos, cut
        // to the size 7, which ends the loop. "WIN," leaves an empty piece after the comma and is
        // refused.
        const std::size_t end = std::min(list.find(',', start), list.size());
        const std::string_view label = list.substr(start, end - start);
        if (label.empty()) {
            throw UsageError{"empty label in --only '" + std::string(list) + "' (write - for the empty label)"};
        }
        const std::string_view wanted = label == "-" ? std::string_view{} : label;
        // With --charset a character set name is tried first and stands for all the labels that
        // name it. When it matches nothing, the word can still be a plain label.
        const std::vector<std::string_view> named = charsets ? LabelsOfCharset(label) : std::vector<std::string_view>{};
        if (!named.empty()) {
            only.insert(named.begin(), named.end());
        } else if (std::find(KnownLabels.begin(), KnownLabels.end(), wanted) != KnownLabels.end()) {
            only.emplace(wanted);
        } else {
            std::string message = "unknown label '" + std::string(label) + "' in --only (labels: ";
            for (const std::string_view name : KnownLabels) {
                // The separator follows every label but the empty one, so the list reads well as
                // long as the empty label is last in KnownLabels.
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

// The code of a name (1) and getopt's ':' and '?' match no row, so they count as taking no value.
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
    // Drops the two leading dashes; min keeps substr from throwing when the text is shorter than
    // that.
    const std::string_view name = std::string_view(written).substr(std::min<std::size_t>(written.size(), 2));
    for (const option& o : LongOptions) {
        // "--files" matches --files-from and --files0-from and is reported as ambiguous with both.
        // An empty name would be a prefix of every option, so it is reported as unknown instead.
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
    // Help and version need no files and print no records, so the demands below do not apply to
    // them.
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
}  // namespace

// getopt_long keeps its place in global variables, so two calls must not run at the same time.
Options ParseArguments(int argc, char** argv) {
    Options options;
    bool null = false;
    bool json = false;
    unsigned jobs = 0;                   // not given: one per core
    std::vector<std::string> convertAs;  // --to-utf8, --undo-utf8, as written
    std::vector<std::string> filesFrom;
    std::vector<std::string> files0From;
    std::vector<std::string> onlyLists;  // read once --charset is known
    // Stops getopt from printing messages of its own; errors leave here as UsageError.
    opterr = 0;
    optind = 1;
    for (;;) {
        // Kept because getopt_long moves optind on: after "-j 4" it has passed both arguments,
        // while this index still points at "-j". Within a cluster such as "-rq" it stays put until
        // the last letter, so both letters see the same argument.
        const int previous = optind;
        const int code = getopt_long(argc, argv, ShortOptions, LongOptions.data(), nullptr);
        if (code == -1) {
            break;
        }
        // The argument getopt was looking at.
        const char* at = argv[previous];
        const bool isLong = std::strncmp(at, "--", 2) == 0;
        // optarg is null for an option without a value, and a std::string cannot be made from a
        // null pointer.
        const std::string value = optarg != nullptr ? optarg : "";
        // getopt accepts "--module=" as having a value, so the empty one is caught here. --only
        // and --jobs are left out because AddOnly and ParseJobs refuse an empty value with a more
        // exact message.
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
                // Keeps the spelling that the user typed, for the messages of CheckConversion.
                convertAs.push_back(Written(at));
                // A help or version request already seen is kept, so "--help --to-utf8" shows the
                // help; in the reverse order, --help replaces the conversion.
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
                // For a short option the letter comes from optopt, since the argument may be a
                // cluster: "-rj" without a number is reported as '-j'.
                throw UsageError{"option '" + (isLong ? Written(at) : std::string("-") + static_cast<char>(optopt)) +
                                 "' needs a value"};
            default:  // '?'
                // getopt returns '?' for its errors too, so the argument itself is compared. Only
                // a lone "-?" asks for help; "-r?" is an unknown option.
                if (std::strcmp(at, "-?") == 0) {
                    options.action = Options::Action::Help;  // as many programs take it
                    break;
                }
                // For a known option given a value it does not take, as in "--brief=yes", optopt
                // holds that option's code; for an unknown or ambiguous long option it is 0.
                if (isLong && IsOurs(optopt)) {
                    throw UsageError{"option '" + Written(at) + "' takes no value"};
                }
                // Here optopt gives no usable letter, so the argument as written is named instead.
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
    // --brief together with --json was refused just above, so exactly one of them is set here and
    // the message can name it.
    if (options.labelling.style.pathsOnly && (json || options.labelling.style.brief)) {
        throw UsageError{std::string("--paths-only and ") + (json ? "--json" : "--brief") +
                         " cannot be combined: the one prints the path alone, the other " +
                         (json ? "a JSON record" : "the label alone")};
    }
    // All lists go into one set, so "--only WIN --only KOI" lets through the same files as "--only
    // WIN,KOI".
    for (const std::string& list : onlyLists) {
        AddOnly(list, options.labelling.style.charset, options.only);
    }
    if (json && null) {
        throw UsageError{"--null and --json cannot be combined: JSON records end with a newline"};
    }
    // Both flags set at once has been refused by now, so the order of this choice hides nothing.
    options.labelling.style.form = json ? Form::Json : null ? Form::Null : Form::Columns;
    // Names files in the order given: the lines first, then the NUL-ended ones.
    for (const std::string& file : filesFrom) {
        options.walk.namesFiles.push_back({file, '\n'});
    }
    for (const std::string& file : files0From) {
        options.walk.namesFiles.push_back({file, '\0'});
    }
    // Must come after the names files have been added to options.walk: a conversion whose files
    // come only from --files-from would otherwise be refused as having nothing to act on.
    CheckConversion(options, convertAs,
                    null || json || options.labelling.style.brief || options.labelling.style.charset);
    return options;
}

}  // namespace glyphset::tool
