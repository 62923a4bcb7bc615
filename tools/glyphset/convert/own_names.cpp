/*
 * Makes the two kinds of name from 64-bit values and takes them apart again, all through one hash
 * and one fixed-width hex form. Because each tag has the same width, the parsers work by position
 * and never search for a separator. A temporary name carries a third tag computed from the device
 * and the other parts, which its parser computes again; a backup name has none, so its tag is
 * handed back for comparison with the file.
 */
#include "convert/own_names.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdio>

namespace glyphset::tool {
namespace {

// FNV-1a over the eight bytes of each value, low byte first: the same
// inputs give the same tag on every system and in every build.
constexpr std::uint64_t FnvOffset = 0xcbf29ce484222325ULL;
[[nodiscard]] constexpr std::uint64_t FnvMix(std::uint64_t hash, std::uint64_t value) noexcept {
    constexpr std::uint64_t FnvPrime = 0x100000001b3ULL;
    for (int shift = 0; shift < 64; shift += 8) {
        hash = (hash ^ ((value >> shift) & 0xFFU)) * FnvPrime;
    }
    return hash;
}

// A tag as a name holds it: 16 lower-case hex digits.
constexpr std::size_t TagDigits = 16;

[[nodiscard]] std::string TagHex(std::uint64_t value) {
    // One char more than the digits, for the zero snprintf writes at the end; without it the last
    // digit would be cut.
    std::array<char, TagDigits + 1> digits{};
    std::snprintf(digits.data(), digits.size(), "%016llx", static_cast<unsigned long long>(value));
    return {digits.data(), TagDigits};
}

// True, with the value, when `digits` is a tag's form exactly (nothing
// else a user's name could hold: no upper case, no sign, no other length).
[[nodiscard]] bool ParseTagHex(std::string_view digits, std::uint64_t& value) noexcept {
    // from_chars alone would also take upper-case digits and shorter numbers. Sixteen hex digits
    // fill 64 bits exactly, so the value cannot overflow.
    if (digits.size() != TagDigits || !std::all_of(digits.begin(), digits.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        })) {
        return false;
    }
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    return ec == std::errc{} && end == digits.data() + digits.size();
}

std::uint64_t TemporaryCheck(std::uint64_t device, const TemporaryOf& of) noexcept {
    return FnvMix(FnvMix(FnvMix(FnvMix(FnvOffset, device), of.converted), of.original),
                  static_cast<std::uint8_t>(of.role));
}

}  // namespace

std::uint64_t Tag(std::uint64_t size, std::int64_t modifiedSeconds) noexcept {
    // A time before 1970 is negative and wraps modulo 2^64, which is well defined, so it still
    // gives a stable tag.
    return FnvMix(FnvMix(FnvOffset, size), static_cast<std::uint64_t>(modifiedSeconds));
}

std::string BackupName(std::string_view name, std::uint64_t tag) {
    return std::string(name).append(BackupMark).append(TagHex(tag));
}

bool ParseBackupName(std::string_view name, std::string& original, std::uint64_t& tag) {
    // The mark has 13 characters and the tag 16, so a name of 29 would leave an empty original; 30
    // is the shortest accepted.
    if (name.size() <= BackupMark.size() + TagDigits) {
        return false;
    }
    const std::string_view digits = name.substr(name.size() - TagDigits);
    const std::string_view stem = name.substr(0, name.size() - TagDigits);
    if (!stem.ends_with(BackupMark) || !ParseTagHex(digits, tag)) {
        return false;
    }
    original = std::string(stem.substr(0, stem.size() - BackupMark.size()));
    return true;
}

std::string TemporaryName(std::uint64_t device, const TemporaryOf& of) {
    return std::string(TemporaryMark) + TagHex(of.converted) + "-" + TagHex(of.original) + "-" +
           TagHex(TemporaryCheck(device, of)) + of.role;
}

bool ParseTemporaryName(std::string_view name, std::uint64_t device, TemporaryOf& of) {
    constexpr std::size_t Size = TemporaryMark.size() + 3 * TagDigits + 2 + 1;
    if (name.size() != Size || !name.starts_with(TemporaryMark)) {
        return false;
    }
    name.remove_prefix(TemporaryMark.size());
    std::uint64_t check = 0;
    // The check reads the fields of `of`, so the role is set here and both tags are parsed before
    // it in the && chain. On false, `of` may be partly overwritten.
    of.role = name.back();
    return (of.role == 'n' || of.role == 'a') && name[TagDigits] == '-' && name[2 * TagDigits + 1] == '-' &&
           ParseTagHex(name.substr(0, TagDigits), of.converted) &&
           ParseTagHex(name.substr(TagDigits + 1, TagDigits), of.original) &&
           ParseTagHex(name.substr(2 * TagDigits + 2, TagDigits), check) && check == TemporaryCheck(device, of);
}

}  // namespace glyphset::tool
