/*
 * Supplies the Windows wording of the --help passages that differ by system, covering junctions,
 * code pages, short names and wildcards. It fills the same structure through the same function as
 * the POSIX source, so the caller needs no system check of its own.
 */
#include "help_system.hpp"

namespace glyphset::tool {

// Help is a compile-time constant, so a call builds nothing, cannot fail and may come from any
// thread.
const SystemHelp& ThisSystemHelp() noexcept {
    // filesFrom opens in mid-sentence, so it reads properly only straight after the --files-from
    // entry; the POSIX text opens with a new option there. Descriptions start after 26 characters,
    // and continuation lines are indented by the same 26 spaces, so an edited line must keep that
    // width to stay aligned.
    static constexpr SystemHelp Help{
        .recursive =
            "  -r, --recursive         descend into subfolders (folder links and junctions\n"
            "                          are not entered)\n",
        .filesFrom =
            "                          (wildcards aside); FILE may be UTF-16LE with its\n"
            "                          byte order mark, UTF-8 with or without the mark, or\n"
            "                          ANSI (a list whose first non-ASCII name is valid\n"
            "                          UTF-8 is read as UTF-8)\n"
            "      --files0-from FILE  the same with names ended by NUL characters\n",
        .output =
            "  -l, --paths-only        print the path alone, without the label (NUL-ended\n"
            "                          with -0), for other tools to read\n"
            "      --charset           print the character set name instead of the label\n"
            "                          where the label names one\n",
        .names =
            "Names: each line shows the label, padded to a column, then the path.  A\n"
            "console shows every name as it is.  Written to a file or a pipe, names are in\n"
            "the ANSI code page, each character it lacks written as <U+XXXX>; --json\n"
            "writes UTF-8.  Names reach the module in the ANSI code page, as a file\n"
            "manager hands them, or by their short (8.3) name when that code page cannot\n"
            "hold them; a name with neither is reported.  Wildcards (* and ?) in the last\n"
            "part of a FILE are expanded.  /? shows this help.\n",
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
            "                          label the names in LIST, one a line, as JSON lines\n",
    };
    // Callers may keep this reference or copy the views, since the literals behind them are never
    // freed.
    return Help;
}

}  // namespace glyphset::tool
