/*
 * Applies the Windows rules for names to the tool's UTF-8 names: joining, length limits,
 * wildcards, and the ANSI name the module can open. Names are widened for the system calls and for
 * matching, and what the calls find is turned back. ExpandWildcards lets SplitPattern decide
 * whether there is a pattern at all, then has Windows do the matching, while MatchesPattern
 * compares a single name without touching the disk.
 */
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_windows.hpp"
#include "walk/name_rules.hpp"

namespace glyphset::tool {

namespace {

// A colon counts too: C: joined with a.txt must stay C:a.txt, in the drive's current folder, as a
// backslash between them would mean the drive's root.
bool EndsWithSeparator(const std::string& folder) {
    return !folder.empty() && (folder.back() == '\\' || folder.back() == '/' || folder.back() == ':');
}

// The longest path the wide calls take, in UTF-16 units, \\?\ included.
constexpr std::size_t LongestPath = 32767;

bool HasWildcard(std::string_view part) {
    return part.find_first_of("*?") != std::string_view::npos;
}

}  // namespace

std::optional<std::string> ModuleName(const std::string& name) {
    const std::wstring wide = Widen(name);
    std::string ansi;
    // Strictly less than MAX_PATH, so that the ending zero still has room.
    if (wide.size() < MAX_PATH && ToAnsi(wide, ansi)) {
        return ansi;
    }
    // The module opens names of MAX_PATH - 1 characters at most, in ANSI:
    // past either, the short name, as file managers hand ANSI plug-ins.
    const std::wstring system = SystemName(name);
    // Asks for the size, ending zero included; 0 means failure, for instance when nothing exists
    // by that name.
    const DWORD length = ::GetShortPathNameW(system.c_str(), nullptr, 0);
    if (length == 0) {
        return std::nullopt;
    }
    std::wstring shortName(length, L'\0');
    const DWORD written = ::GetShortPathNameW(system.c_str(), shortName.data(), length);
    if (written == 0 || written >= length) {
        return std::nullopt;
    }
    shortName.resize(written);
    // The UNC form is tested first because it also begins with \\?\. Its eight characters give way
    // to two backslashes: \\?\UNC\server\share\a becomes \\server\share\a.
    if (shortName.starts_with(LR"(\\?\UNC\)")) {
        shortName = LR"(\\)" + shortName.substr(8);
    } else if (shortName.starts_with(LR"(\\?\)")) {
        shortName.erase(0, 4);
    }
    // Both limits are checked again, since a volume without short names can give the long name
    // back unchanged.
    if (shortName.size() >= MAX_PATH || !ToAnsi(shortName, ansi)) {
        return std::nullopt;
    }
    return ansi;
}

std::size_t LongestName() noexcept {
    // Names are kept in UTF-8: a UTF-16 unit takes at most three bytes.
    return std::size_t{3} * LongestPath;
}

std::string NativeName(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

std::string JoinName(const std::string& folder, const std::string& name) {
    return EndsWithSeparator(folder) ? folder + name : folder + "\\" + name;
}

bool TooLongToOpen(const std::string& name) noexcept {
    // The wide calls take \\?\ and the full path up to LongestPath; the
    // module, past MAX_PATH, gets the short name (ModuleName).
    const int characters = ::MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    return static_cast<std::size_t>(characters) + 4 >= LongestPath;
}

bool ExpandWildcards(const std::string& argument, std::vector<std::string>& names, std::string& error) {
    std::string folder;
    std::string pattern;
    if (!SplitPattern(argument, folder, pattern)) {
        names.push_back(argument);
        return true;
    }
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(SystemName(argument).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        error = code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES
                    ? std::string("no file matches this pattern")
                    : "cannot expand this pattern: " + ErrorText(code);
        return false;
    }
    // Collected apart from `names`, so that sorting leaves the names of earlier arguments where
    // they are and a failure adds nothing.
    std::vector<std::string> matches;
    do {
        if (std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0) {
            // The search returns bare names, so the folder is put back in front just as the user
            // typed it.
            matches.push_back(folder + Utf8Of(found.cFileName, std::wcslen(found.cFileName)));
        }
    } while (::FindNextFileW(search, &found) != FALSE);
    ::FindClose(search);
    // In an empty folder `*` can find just `.` and `..`, which were skipped above.
    if (matches.empty()) {
        error = "no file matches this pattern";
        return false;
    }
    std::sort(matches.begin(), matches.end());
    names.insert(names.end(), matches.begin(), matches.end());
    return true;
}

bool SplitPattern(const std::string& argument, std::string& folder, std::string& pattern) {
    const std::size_t cut = argument.find_last_of("\\/:");
    folder = cut == std::string::npos ? std::string{} : argument.substr(0, cut + 1);
    pattern = argument.substr(folder.size());
    return HasWildcard(pattern);
}

bool MatchesPattern(const std::string& pattern, const std::string& name) {
    // Case as Windows folds it for names: upper case, letter by letter.
    const auto folded = [](const std::string& text) {
        const std::wstring wide = Widen(text);
        std::wstring upper(wide.size(), L'\0');
        const int size = static_cast<int>(wide.size());
        // If the mapping fails or changes the length, the text is compared as it stands.
        return ::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.data(), size, upper.data(), size) == size ? upper
                                                                                                                : wide;
    };
    // Taken literally, *.* would demand a dot and miss a name such as README.
    const std::wstring want = pattern == "*.*" ? std::wstring(L"*") : folded(pattern);
    const std::wstring have = folded(name);
    // The usual glob walk: back to the last * on a mismatch.
    std::size_t p = 0;
    std::size_t n = 0;
    // `star` is the place of the last * in the pattern, and `resume` the place in the name up to
    // which that * has swallowed characters. With *ab against aab, the second a fails to match b,
    // so the * takes one character more and ab is tried again from there, this time to the end.
    std::size_t star = std::wstring::npos;
    std::size_t resume = 0;
    while (n < have.size()) {
        if (p < want.size() && (want[p] == L'?' || want[p] == have[n])) {
            ++p;
            ++n;
        } else if (p < want.size() && want[p] == L'*') {
            star = p++;
            resume = n;
        } else if (star != std::wstring::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, and a * can stand for nothing, so a* matches a; a leftover ? or letter
    // makes the match fail.
    while (p < want.size() && want[p] == L'*') {
        ++p;
    }
    return p == want.size();
}

}  // namespace glyphset::tool
