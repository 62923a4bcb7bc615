// The names the tool gives files of its own: the backup that keeps an
// original, and the temporary names it uses while it works in a folder.
// A name written by one run is read back by a later one, so both sides
// use these alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace glyphset::tool {

// "NAME.before-utf8.0123456789abcdef": the tag is the original's size and
// modification second, which a copy (cp -a, rsync -a) keeps, so that a name
// of the form whose file does not match it is a user's own, not a backup.
// Whether the converted file is still the one written is judged by its
// content when it is undone, never by the tag.
[[nodiscard]] std::uint64_t Tag(std::uint64_t size, std::int64_t modifiedSeconds) noexcept;
inline constexpr std::string_view BackupMark = ".before-utf8.";
[[nodiscard]] std::string BackupName(std::string_view name, std::uint64_t tag);
// True, with the converted file's name and the tag, when `name` has the
// backup form.
[[nodiscard]] bool ParseBackupName(std::string_view name, std::string& original, std::uint64_t& tag);

// ".glyphset-utf8-CONVERTED-ORIGINAL-CHECKr": a file of the tool's own,
// for the time it works in a folder.  CONVERTED and ORIGINAL are the two
// files' identities, CHECK binds them to the file system, r says which of
// the two the name was given to (n: the converted file, a: the original
// moved aside).  A name left by a run that was killed is removed by the
// next one only when what it holds proves it: the converted file with no
// other name, or the original with another name (its backup).
inline constexpr std::string_view TemporaryMark = ".glyphset-utf8-";
struct TemporaryOf {
    std::uint64_t converted = 0;
    std::uint64_t original = 0;
    char role = 'n';
};
[[nodiscard]] std::string TemporaryName(std::uint64_t device, const TemporaryOf& of);
// True, with what the name says, when `name` has the form and its check
// is right for `device`.
[[nodiscard]] bool ParseTemporaryName(std::string_view name, std::uint64_t device, TemporaryOf& of);

}  // namespace glyphset::tool
