// The files that ship with the program, the module and the samples: where
// they are looked for.
//
// Each is looked for, in order, beside the program (a build tree, an
// unpacked Windows archive), then where the install put it, reached from
// the program's folder (bin/ to lib/glyphset/ or share/glyphset/), so that
// an installed tree works wherever it was moved.  `installedFolder` is that
// folder relative to the program's.
#pragma once

#include <optional>
#include <string>

namespace glyphset::tool {

// The samples folder the bare command labels, named as the user will read
// it (relative where it lies below the current folder, as it does for
// `make demo`); none, with the reason in `problem`, when there is no such
// folder or it is empty.
[[nodiscard]] std::optional<std::string> FindSamples(const std::string& programFile, const std::string& installedFolder,
                                                     std::string& problem);

// The module installed with the program; none, with where it was looked
// for in `problem`, when there is none.
[[nodiscard]] std::optional<std::string> FindModule(const std::string& programFile, const std::string& installedFolder,
                                                    std::string& problem);

}  // namespace glyphset::tool
