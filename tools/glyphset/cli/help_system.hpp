// The parts of --help that differ by system: Windows enters no links, reads
// no FIFOs and needs no escaping, so its help leaves those out and names
// what Windows users meet instead.  The manual page is the Linux text.
#pragma once

#include <span>
#include <string_view>
#include <utility>

namespace glyphset::tool {

struct SystemHelp {
    std::string_view recursive;  // -r: which links are not entered
    std::string_view filesFrom;  // after --files-from: the list's forms, --files0-from
    std::string_view output;     // -l and --charset
    std::string_view names;      // how names are shown and handed over
    std::string_view leftAlone;  // what --to-utf8 leaves alone
    std::string_view examples;   // examples for the system's own shell
    // Words of the shared text that the system says otherwise ("a
    // terminal" is "a console" on Windows), each replaced wherever it is.
    std::span<const std::pair<std::string_view, std::string_view>> words;
};

[[nodiscard]] const SystemHelp& ThisSystemHelp() noexcept;

}  // namespace glyphset::tool
