/*
 * Supplies the system-dependent parts of the help for POSIX systems. HelpText fetches them through
 * ThisSystemHelp and sets each between two shared blocks, so every part has to fit the text on
 * either side of it. The Windows file defines the same function, so a program can link only one of
 * the two.
 */
#include "cli/help_system.hpp"

namespace glyphset::tool {

// The object is static and constexpr, so the returned reference stays valid for the whole run and
// nothing is built at the call. Here filesFrom opens a new option, leftAlone ends without a blank
// line because the shared text goes on in the same paragraph, and words is empty, so HelpText
// replaces nothing. Backslashes that the user should see are doubled in the literals.
const SystemHelp& ThisSystemHelp() noexcept {
    static constexpr SystemHelp Help{
        .recursive =
            "  -r, --recursive         descend into subfolders (symbolic links are not\n"
            "                          followed)\n",
        .filesFrom =
            "      --files0-from FILE  the same with names ended by NUL bytes, as\n"
            "                          find -print0 writes them\n",
        .output =
            "  -l, --paths-only        print the path alone, without the label, as grep -l\n"
            "                          does (NUL-ended with -0), for other tools to read\n"
            "      --charset           print the character set name that iconv accepts\n"
            "                          instead of the label where the label names one\n",
        .names =
            "Names: each line shows the label, padded to a column, then the path.  When\n"
            "standard output is a terminal, control characters and backslashes in names\n"
            "are shown as C escapes (\\n, \\033, \\\\), as GNU ls does.  -0 and --json keep\n"
            "names exact: in JSON, bytes that are not UTF-8 are written as \\udc80 to\n"
            "\\udcff, as Python's surrogateescape reads them (os.fsencode gives the bytes\n"
            "back).  A symbolic-link loop is labelled -, like any file that cannot be read.\n",
        .leftAlone =
            "Left alone: symbolic links (never followed), files with more than one name\n"
            "(hard links), files the user may not replace (no write right on the file or\n"
            "on its folder, a read-only mode even for root), and the originals kept\n"
            "before, so a second run converts nothing twice.  Each file left alone is\n"
            "named on standard error with the reason; a summary line ends the run.\n",
        .examples =
            "  glyphset -rl0 --only WIN,KOI,DOS DIR | xargs -0 ls -l\n"
            "                          the Cyrillic code-page files below DIR, to xargs -0\n"
            "  find DIR -name '*.srt' -print0 | glyphset --files0-from - --json\n"
            "                          label the names find gives, as JSON lines\n",
        .words = {},
    };
    return Help;
}

}  // namespace glyphset::tool
