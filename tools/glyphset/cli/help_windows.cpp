/*
 * Supplies the system-dependent parts of the help for Windows, together with the phrases of the
 * shared text that have to read differently there. HelpText sets the parts between its own blocks
 * first and then applies Words to the joined result. The parts must therefore fit the blocks
 * around them, and the phrases must match the shared text letter for letter.
 */
#include "cli/help_system.hpp"

#include <array>

namespace glyphset::tool {

namespace {

// Each pair is the shared phrase, then its Windows form. A phrase that is not found is passed over
// without an error, so rewording or rewrapping the shared text can disable a pair unnoticed. Lines
// are not wrapped again afterwards: the first pair shortens its line by one character, the second
// lengthens its line by three, from 62 to 65, still within 79. The array stands at namespace scope
// because Help.words only refers to it, and a constexpr object may point only to static storage.
constexpr std::array<std::pair<std::string_view, std::string_view>, 2> Words{{
    {"on a terminal, show progress", "on a console, show progress"},
    {"a symbolic link is left alone", "a link or junction is left alone"},
}};

}  // namespace

// Here filesFrom starts in the middle of a sentence, finishing the one that the shared
// --files-from text leaves open, before it comes to --files0-from. The other parts begin and end
// at line breaks as the shared blocks expect.
const SystemHelp& ThisSystemHelp() noexcept {
    static constexpr SystemHelp Help{
        .recursive =
            "  -r, --recursive         descend into subfolders (folder links and junctions\n"
            "                          are not entered)\n",
        .filesFrom =
            "                          (wildcards aside); FILE may be UTF-16LE with or\n"
            "                          without its byte order mark (PowerShell's >, cmd\n"
            "                          /u), UTF-8 with or without the mark, or in a code\n"
            "                          page: a list whose first non-ASCII name is valid\n"
            "                          UTF-8 is UTF-8; otherwise it is in the console's\n"
            "                          code page, as cmd's dir /b writes to a file or a\n"
            "                          pipe, when only that reading names an existing\n"
            "                          file, and in the ANSI code page else\n"
            "      --files0-from FILE  the same with names ended by NUL characters\n",
        .output =
            "  -l, --paths-only        print the path alone, without the label (NUL-ended\n"
            "                          with -0), for other tools to read\n"
            "      --charset           print the character set name instead of the label\n"
            "                          where the label names one\n",
        .names =
            "Names: each line shows the label, padded to a column, then the path.  A\n"
            "console shows every name as it is.  Written to a file or a pipe, lines are in\n"
            "the console's code page, which more, find, type and PowerShell read (the\n"
            "ANSI code page where there is no console), each character it lacks written\n"
            "as <U+XXXX>; -0, -l and --json write UTF-8, which holds every name exactly.\n"
            "Names reach the module in the ANSI code page, as a file manager hands them,\n"
            "or by their short (8.3) name when that code page cannot hold them or the\n"
            "path is longer than 259 characters; a name with neither is reported.  Paths\n"
            "of up to 32,767 characters are read.  Wildcards (* and ?) in the last part\n"
            "of a FILE are expanded; with -r they pick the files they match in every\n"
            "folder below, as dir /s does.  /? and /help show this help.\n",
        .leftAlone =
            "Left alone: links and junctions (never followed), files with more than one\n"
            "name, read-only files and files the user may not replace, and the originals\n"
            "kept before, so a second run converts nothing twice.  Each file left alone is\n"
            "named on standard error with the reason; a summary line ends the run.\n",
        .examples =
            "  glyphset -r --charset --only WIN,KOI,DOS DIR\n"
            "                          Cyrillic code-page files below DIR, by character\n"
            "                          set name\n"
            "  glyphset --files-from LIST --json\n"
            "                          label the names in LIST, one a line, as JSON lines\n"
            "  dir /b /s *.txt | glyphset --files-from -\n"
            "                          label the files that cmd lists\n",
        .words = Words,
    };
    return Help;
}

}  // namespace glyphset::tool
