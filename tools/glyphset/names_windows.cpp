// Names inside the tool are UTF-8 (from the wide command line, the wide
// folder listing and the wide program path), so that a name in any script
// is looked at, listed, shown and opened whole.  Only the module is handed
// the ANSI code page, as a file manager hands it: the exact ANSI name, or
// else the short (8.3) name where the volume keeps one.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "names.hpp"
#include "names_list.hpp"
#include "text_windows.hpp"

namespace glyphset::tool {
namespace {

// ErrorText scans these rows from the top and returns the text of the first row whose code
// matches. The texts are string literals, so the pointers stay valid for the whole run.
struct Reason {
    DWORD code;
    const char* text;
};

// The tool speaks one language on every system: the errors a walk meets
// read as the C library says them on Linux, so messages, scripts and the
// README agree; the rest are asked of Windows in English.
constexpr std::array<Reason, 12> Reasons{{
    {ERROR_FILE_NOT_FOUND, "No such file or directory"},
    {ERROR_PATH_NOT_FOUND, "No such file or directory"},
    {ERROR_ACCESS_DENIED, "Permission denied"},
    {ERROR_SHARING_VIOLATION, "Used by another process"},
    {ERROR_LOCK_VIOLATION, "Locked by another process"},
    {ERROR_INVALID_NAME, "Invalid name"},
    {ERROR_BAD_PATHNAME, "Invalid name"},
    {ERROR_FILENAME_EXCED_RANGE, "File name too long"},
    {ERROR_DIRECTORY, "Not a directory"},
    {ERROR_NOT_READY, "The drive is not ready"},
    {ERROR_BAD_NETPATH, "Network path not found"},
    {ERROR_CANT_ACCESS_FILE, "Cannot be accessed"},
}};

// A colon counts as a separator because "C:" followed by a name is relative to the current folder
// of that drive. A backslash added there would turn "C:a.txt" into "C:\a.txt", a file in the root.
bool EndsWithSeparator(const std::string& folder) {
    return !folder.empty() && (folder.back() == '\\' || folder.back() == '/' || folder.back() == ':');
}

// The longest path the wide calls take, in UTF-16 units, \\?\ included.
constexpr std::size_t LongestPath = 32767;

// What the module cannot be asked about, said once for both places.
std::string NoModuleName(const std::string& name) {
    if (Widen(name).size() >= MAX_PATH) {
        return "File name too long for the module, which opens names of up to " + std::to_string(MAX_PATH - 1) +
               " characters, and no short name of it fits";
    }
    return "name cannot be written in the ANSI code page " + std::to_string(::GetACP()) +
           " and has no short name, so the module cannot be asked about it";
}

std::string FromCodePage(UINT codePage, std::string_view bytes) {
    const int size = static_cast<int>(bytes.size());
    const int length = ::MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length);
    return Utf8Of(wide);
}

std::string FromAnsi(std::string_view bytes) {
    return FromCodePage(CP_ACP, bytes);
}

// What cmd writes to a file or a pipe: the console's output code page
// (OEM, 866 on a Russian system, unless chcp changed it); OEM where the
// tool has no console.
std::string FromConsole(std::string_view bytes) {
    const UINT console = ::GetConsoleOutputCP();
    return FromCodePage(console != 0 ? console : CP_OEMCP, bytes);
}

bool NameExists(const std::string& name) {
    return ::GetFileAttributesW(SystemName(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool HasWildcard(std::string_view part) {
    return part.find_first_of("*?") != std::string_view::npos;
}

}  // namespace

bool ToCodePage(UINT codePage, const std::wstring& wide, std::string& bytes) {
    BOOL usedDefault = FALSE;
    const int size = static_cast<int>(wide.size());
    const int length =
        ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr, &usedDefault);
    bytes.assign(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, bytes.data(), length, nullptr,
                          &usedDefault);
    return usedDefault == FALSE;
}

bool ToAnsi(const std::wstring& wide, std::string& ansi) {
    return ToCodePage(CP_ACP, wide, ansi);
}

std::string CodePageShown(std::string_view utf8, UINT codePage) {
    if (codePage == CP_UTF8) {
        return std::string(utf8);
    }
    const std::wstring wide = Widen(utf8);
    std::string shown;
    std::string one;
    for (std::size_t at = 0; at < wide.size();) {
        const bool pair = at + 1 < wide.size() && wide[at] >= 0xD800 && wide[at] <= 0xDBFF && wide[at + 1] >= 0xDC00 &&
                          wide[at + 1] <= 0xDFFF;
        const std::size_t units = pair ? 2 : 1;
        if (ToCodePage(codePage, wide.substr(at, units), one)) {
            shown += one;
        } else {
            const unsigned code = pair ? 0x10000U + ((static_cast<unsigned>(wide[at]) - 0xD800U) << 10) +
                                             (static_cast<unsigned>(wide[at + 1]) - 0xDC00U)
                                       : static_cast<unsigned>(wide[at]);
            std::array<char, 16> text{};
            std::snprintf(text.data(), text.size(), "<U+%04X>", code);
            shown += text.data();
        }
        at += units;
    }
    return shown;
}

// Tries the fixed table, then the system's English message, then the bare number, so the result is
// never empty.
std::string ErrorText(DWORD code) {
    for (const Reason& reason : Reasons) {
        if (reason.code == code) {
            return reason.text;
        }
    }
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER Windows stores the address of a buffer of its own in
    // text, hence the cast and the LocalFree. Inserts are ignored because no arguments are passed
    // for them. On failure the length is 0 and the pointer stays null, which LocalFree accepts.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? Utf8Of(text, length) : std::string{};
    ::LocalFree(text);
    // System messages usually end in a full stop and a line break, which would split the line the
    // text is put into.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message.empty() ? "Windows error " + std::to_string(code) : message;
}

std::wstring SystemName(const std::string& name) {
    std::wstring wide = Widen(name);
    // Near MAX_PATH already: a folder's own limit is 12 less, to leave
    // room for an 8.3 name inside it.
    if (wide.size() < MAX_PATH - 12 || wide.starts_with(LR"(\\?\)") || wide.starts_with(LR"(\\.\)")) {
        return wide;
    }
    const DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    std::wstring full(length, L'\0');
    const DWORD written = length == 0 ? 0 : ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    if (written == 0 || written >= length) {
        return wide;
    }
    full.resize(written);
    if (full.starts_with(LR"(\\)")) {
        return LR"(\\?\UNC\)" + full.substr(2);
    }
    return LR"(\\?\)" + full;
}

std::optional<std::string> ModuleName(const std::string& name) {
    const std::wstring wide = Widen(name);
    std::string ansi;
    if (wide.size() < MAX_PATH && ToAnsi(wide, ansi)) {
        return ansi;
    }
    // The module opens names of MAX_PATH - 1 characters at most, in ANSI:
    // past either, the short name, as file managers hand ANSI plug-ins.
    const std::wstring system = SystemName(name);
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
    if (shortName.starts_with(LR"(\\?\UNC\)")) {
        shortName = LR"(\\)" + shortName.substr(8);
    } else if (shortName.starts_with(LR"(\\?\)")) {
        shortName.erase(0, 4);
    }
    if (shortName.size() >= MAX_PATH || !ToAnsi(shortName, ansi)) {
        return std::nullopt;
    }
    return ansi;
}

Look LookAt(const std::string& name) {
    if (name.find('\0') != std::string::npos) {
        return {NameKind::Unreachable, "Invalid name (it holds a NUL character)"};
    }
    const DWORD attributes = ::GetFileAttributesW(SystemName(name).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return {NameKind::Folder, {}};
        }
        if (!ModuleName(name)) {
            return {NameKind::Unreachable, NoModuleName(name)};
        }
        return {NameKind::File, {}};
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        return {NameKind::Missing, ErrorText(error)};
    }
    return {NameKind::Unreachable, ErrorText(error)};
}

int WholeNameFolder() noexcept {
    return -1;
}

// Windows lists folders by name: a subfolder is looked at again just
// before it is listed, and a junction or folder link found there instead
// is labelled, not entered.
bool OpenFolder(const Folder* parent, const std::string& /*name*/, const std::string& path, Folder& folder,
                bool& noFolder, std::string& error) {
    folder = {};
    noFolder = false;
    if (parent == nullptr) {
        return true;
    }
    const DWORD attributes = ::GetFileAttributesW(SystemName(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = "cannot list folder: " + ErrorText(::GetLastError());
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        noFolder = true;
        error = "cannot list folder: not a folder";
        return false;
    }
    return true;
}

// OpenFolder keeps no handle, so there is nothing to close here, nothing to reopen in
// ReopenParent, and IsOpen can answer true at once.
void CloseFolder(Folder& /*folder*/) noexcept {}

bool ReopenParent(Folder& /*parent*/, const Folder& /*child*/, std::string& /*error*/) {
    return true;
}

bool IsOpen(const Folder& /*folder*/) noexcept {
    return true;
}

// Folders hold no handles between calls, so the number open at a time needs no bound.
std::size_t FolderBudget() noexcept {
    return SIZE_MAX;
}

unsigned JobsWithinLimits(unsigned wanted) noexcept {
    return wanted;
}

void RaiseDescriptorLimit() noexcept {}

// Windows walks by path: there is no folder to hold and no place to take.
std::size_t FoldersPerBatchWithinLimits(unsigned /*jobs*/) noexcept {
    return 0;
}

int HoldFolder(int /*folder*/) noexcept {
    return -1;
}

void ReleaseFolder(int /*held*/) noexcept {}

AskingPlace TakeOwnPlace() noexcept {
    return {};
}

void LeavePlace(AskingPlace& /*place*/) noexcept {}

void ForgetFolders(AskingPlace& /*place*/) noexcept {}

std::string NameWithin(AskingPlace& /*place*/, int /*held*/, const std::string& /*name*/, const std::string& path) {
    return path;
}

std::string ResourcesLacking(const std::string& /*path*/) {
    return {};
}

bool OpenNamesSource(const std::string& file, NamesSource& source, std::string& error) {
    source = {};
    if (file == "-") {
        source.descriptor = ::_fileno(stdin);
        ::_setmode(source.descriptor, _O_BINARY);
    } else {
        source.descriptor = ::_wopen(SystemName(file).c_str(), _O_RDONLY | _O_BINARY);
        if (source.descriptor < 0) {
            error = std::strerror(errno);
            return false;
        }
        source.owned = true;
    }
    struct _stat64 info {};
    source.regular = ::_fstat64(source.descriptor, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFREG;
    return true;
}

// Returns the bytes read, 0 at the end and -1 on error; a read may give fewer bytes than asked
// for. The size is capped at INT_MAX because _read reports its count as an int.
long ReadNames(NamesSource& source, char* buffer, std::size_t size, std::string& error) {
    const int got = ::_read(source.descriptor, buffer, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
    if (got < 0) {
        error = std::strerror(errno);
        return -1;
    }
    return got;
}

void CloseNamesSource(NamesSource& source) noexcept {
    if (source.owned && source.descriptor >= 0) {
        ::_close(source.descriptor);
    }
    source = {};
}

bool MoreWaiting(const NamesSource& /*source*/) noexcept {
    return false;
}

// Removes one CR at most, so "a.txt\r" becomes "a.txt" and a second CR would stay.
void TrimLineEnd(std::string& name) noexcept {
    if (!name.empty() && name.back() == '\r') {
        name.pop_back();  // Windows names never end in CR; its text files do
    }
}

std::size_t LongestName() noexcept {
    // Names are kept in UTF-8: a UTF-16 unit takes at most three bytes.
    return std::size_t{3} * LongestPath;
}

bool NamesHoldControls() noexcept {
    return false;  // Windows names hold no control characters
}

namespace {

// The flag belongs to the caller of ClearLineOnInterrupt and must outlive the handlers, which read
// it whenever a signal arrives.
const volatile std::sig_atomic_t* progressLineDrawn = nullptr;

// Writes straight to descriptor 2 and leaves by _exit, so no stream is flushed and no destructor
// runs in the middle of whatever was interrupted. SIGINT gives status 130 and SIGTERM 143.
extern "C" void ClearLineAndEnd(int signal) {
    if (progressLineDrawn != nullptr && *progressLineDrawn != 0) {
        // Spaces clear the line on every console, with escape sequences or without.
        static constexpr char Clear[] = "\r                                                            \r";
        static_cast<void>(::_write(2, Clear, sizeof Clear - 1));
    }
    // The status a POSIX shell shows for a program the signal ended.
    ::_exit(128 + signal);
}

}  // namespace

void ClearLineOnInterrupt(const volatile std::sig_atomic_t* lineDrawn) noexcept {
    // Set before the handlers are installed, so that a signal arriving at once already finds the
    // flag.
    progressLineDrawn = lineDrawn;
    std::signal(SIGINT, ClearLineAndEnd);
    std::signal(SIGTERM, ClearLineAndEnd);
}

bool ListFolder(const Folder& /*folder*/, const std::string& path, std::vector<Child>& children, std::string& error) {
    const std::wstring pattern = SystemName(JoinName(path, "*"));
    WIN32_FIND_DATAW found{};
    HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) {
            return true;
        }
        error = "cannot list folder: " + ErrorText(code);
        return false;
    }
    do {
        if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0) {
            continue;
        }
        Child child;
        child.name = Utf8Of(found.cFileName, std::wcslen(found.cFileName));
        child.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                       (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        // A folder's own name matters only through its files, each of
        // which is looked at when it is listed.
        if (!child.folder) {
            const std::string whole = JoinName(path, child.name);
            if (!ModuleName(whole)) {
                child.problem = NoModuleName(whole);
            }
        }
        children.push_back(std::move(child));
    } while (::FindNextFileW(search, &found) != FALSE);
    const DWORD code = ::GetLastError();
    ::FindClose(search);
    if (code != ERROR_NO_MORE_FILES) {
        error = "cannot list folder: " + ErrorText(code);
        return false;
    }
    return true;
}

// Replacing byte by byte is sound in UTF-8, where '/' never occurs inside a longer sequence.
std::string NativeName(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

bool InstalledApart() noexcept {
    return false;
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

std::string NameAsUtf8(const std::string& name) {
    return name;
}

// IsTerminal is with the rest of the console (console_system_windows.cpp).

void UseBinaryMode(std::FILE* stream) noexcept {
    ::_setmode(::_fileno(stream), _O_BINARY);
}

namespace {

// The arguments of a command line as Windows programs split it, argv[0]
// included; false when it cannot be split.
bool SplitCommandLine(const wchar_t* line, std::vector<std::wstring>& arguments) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(line, &count);
    if (wide == nullptr) {
        return false;
    }
    arguments.assign(wide, wide + count);
    ::LocalFree(static_cast<void*>(wide));
    return true;
}

// A quoted folder that ends in a backslash, "C:\My Files\" -r, reaches a
// Windows program as C:\My Files" -r (the backslash escapes the closing
// quote), which would swallow every option after it.  No Windows name holds
// a quote: the argument is cut there, the backslash given back, and the
// rest split again as the arguments the user wrote.
void TakeArgument(std::wstring argument, std::vector<std::wstring>& arguments) {
    const std::size_t quote = argument.find(L'"');
    if (quote == std::wstring::npos) {
        arguments.push_back(std::move(argument));
        return;
    }
    arguments.push_back(argument.substr(0, quote) + L'\\');
    std::vector<std::wstring> rest;
    if (SplitCommandLine((L"glyphset " + argument.substr(quote + 1)).c_str(), rest)) {
        for (std::size_t i = 1; i < rest.size(); ++i) {
            TakeArgument(std::move(rest[i]), arguments);
        }
    }
}

// The Windows ways of asking a program for its help: /? and /help.
bool AsksForHelp(std::string_view argument) {
    return argument == "/?" || (argument.size() == 5 &&
                                ::CompareStringOrdinal(Widen(argument).c_str(), 5, L"/help", 5, TRUE) == CSTR_EQUAL);
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    std::vector<std::wstring> wide;
    std::vector<std::string> arguments;
    if (!SplitCommandLine(::GetCommandLineW(), wide)) {
        arguments.assign(argv, argv + argc);
        return arguments;
    }
    std::vector<std::wstring> taken;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (i == 0) {
            taken.push_back(std::move(wide[i]));
        } else {
            TakeArgument(std::move(wide[i]), taken);
        }
    }
    bool options = true;
    for (std::size_t i = 0; i < taken.size(); ++i) {
        std::string argument = Utf8Of(taken[i]);
        options = options && argument != "--";
        arguments.push_back(options && i > 0 && AsksForHelp(argument) ? "--help" : std::move(argument));
    }
    return arguments;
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
    std::vector<std::string> matches;
    do {
        if (std::wcscmp(found.cFileName, L".") != 0 && std::wcscmp(found.cFileName, L"..") != 0) {
            matches.push_back(folder + Utf8Of(found.cFileName, std::wcslen(found.cFileName)));
        }
    } while (::FindNextFileW(search, &found) != FALSE);
    ::FindClose(search);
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
        return ::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.data(), size, upper.data(), size) == size ? upper
                                                                                                                : wide;
    };
    const std::wstring want = pattern == "*.*" ? std::wstring(L"*") : folded(pattern);
    const std::wstring have = folded(name);
    // The usual glob walk: back to the last * on a mismatch.
    std::size_t p = 0;
    std::size_t n = 0;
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
    while (p < want.size() && want[p] == L'*') {
        ++p;
    }
    return p == want.size();
}

ListDecoder NamesListDecoder(char separator) {
    return {separator, FromAnsi, FromConsole, NameExists};
}

std::filesystem::path PathOf(const std::string& name) {
    // Built from the wide form, since a path made from a narrow string would be read in the ANSI
    // code page.
    return {Widen(name)};
}

std::string NameOf(const std::filesystem::path& path) {
    return Utf8Of(path.native());
}

}  // namespace glyphset::tool
