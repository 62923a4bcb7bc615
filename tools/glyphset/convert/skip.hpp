// Why a file was not converted (or not restored), as the run tells it and
// counts it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/judge.hpp"

namespace glyphset::tool {

// Why a file was not converted (or not restored).  The order is the order
// of the summary.
enum class Skip : std::uint8_t {
    // The content says no: not counted as a failure.
    NotRegular,   // a device, a FIFO, a socket: not a file to rewrite
    NotText,      // a control byte (other than TAB, LF, CR, FF and one final Ctrl-Z)
    AlreadyUtf8,  // the file already holds UTF-8 text
    NotCyrillic,  // 8-bit letters inside Latin words: a Western code page
    OtherScript,  // reads as another script's text (Greek, Hebrew, Arabic, East Asian)
    Unclear,      // no Cyrillic code page reads it clearly (pages mixed in one file)
    Undefined,    // a byte the code page that reads it best does not define
    Link,         // a symbolic link (never followed; its target is converted by its own name)
    // The file is a candidate, but could not be converted: exit status 1.
    HardLinked,     // more than one name: converting one would leave the others behind
    CannotReplace,  // no write right on the file or on its folder
    Changed,        // changed while it was being converted (or swapped under its name)
    BackupTaken,    // the backup name is taken by a file the tool did not make
    NameTooLong,    // no room for the backup name
    Failed,         // a system call failed (the reason says which)
    // Undo only.
    NotOurs,  // the converted file changed since the tool wrote it
};
inline constexpr std::size_t SkipKinds = 15;

// The reason on standard error, and the few words that count it in the summary.
[[nodiscard]] std::string_view SkipReason(Skip skip) noexcept;
[[nodiscard]] std::string_view SkipCounted(Skip skip) noexcept;
// True for the skips that make the exit status 1.
[[nodiscard]] bool SkipIsFailure(Skip skip) noexcept;

// The skip for what the whole-file judge says no for.
[[nodiscard]] Skip SkipOf(Verdict::No no) noexcept;

}  // namespace glyphset::tool
