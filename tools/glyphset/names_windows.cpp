#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "names.hpp"

namespace glyphset::tool {
namespace {

std::string ErrorText(DWORD code) {
    char* text = nullptr;
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "Windows error " + std::to_string(code);
    ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.')) {
        message.pop_back();
    }
    return message;
}

std::wstring Widen(const std::string& text, UINT codePage) {
    const int length = ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// The wide name in `codePage`; `lost` tells whether a character had no
// place there and was replaced (best-fit look-alikes are refused too, since
// they would name another file).
std::string Narrow(const wchar_t* wide, UINT codePage, bool& lost) {
    const bool exact = codePage != CP_UTF8 && codePage != CP_UTF7;
    const DWORD flags = exact ? WC_NO_BEST_FIT_CHARS : 0;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultOut = exact ? &usedDefault : nullptr;
    const int length = ::WideCharToMultiByte(codePage, flags, wide, -1, nullptr, 0, nullptr, usedDefaultOut);
    std::string narrow(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    ::WideCharToMultiByte(codePage, flags, wide, -1, narrow.data(), length, nullptr, usedDefaultOut);
    narrow.resize(std::strlen(narrow.c_str()));
    lost = usedDefault != FALSE;
    return narrow;
}

// The name as the user can find it: the characters the code page holds as
// they are, each other one as <U+XXXX>, which no Windows name can contain.
std::string Shown(const wchar_t* wide, UINT codePage) {
    std::string shown;
    for (const wchar_t* at = wide; *at != L'\0';) {
        const bool pair = at[0] >= 0xD800 && at[0] <= 0xDBFF && at[1] >= 0xDC00 && at[1] <= 0xDFFF;
        const std::wstring one(at, pair ? 2 : 1);
        bool lost = false;
        const std::string narrow = Narrow(one.c_str(), codePage, lost);
        if (lost) {
            const unsigned code = pair ? 0x10000U + ((static_cast<unsigned>(at[0]) - 0xD800U) << 10) +
                                             (static_cast<unsigned>(at[1]) - 0xDC00U)
                                       : static_cast<unsigned>(at[0]);
            char text[16];
            std::snprintf(text, sizeof text, "<U+%04X>", code);
            shown += text;
        } else {
            shown += narrow;
        }
        at += pair ? 2 : 1;
    }
    return shown;
}

bool EndsWithSeparator(const std::string& folder) {
    return !folder.empty() && (folder.back() == '\\' || folder.back() == '/' || folder.back() == ':');
}

}  // namespace

Look LookAt(const std::string& name) {
    const DWORD attributes = ::GetFileAttributesA(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return {(attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? NameKind::Folder : NameKind::File, {}};
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        return {NameKind::Missing, "No such file or directory"};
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
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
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

void CloseFolder(Folder& /*folder*/) noexcept {}

bool ReopenParent(Folder& /*parent*/, const Folder& /*child*/, std::string& /*error*/) {
    return true;
}

bool IsOpen(const Folder& /*folder*/) noexcept {
    return true;
}

std::size_t FolderBudget() noexcept {
    return SIZE_MAX;
}

unsigned JobsWithinLimits(unsigned wanted) noexcept {
    return wanted;
}

void RaiseDescriptorLimit() noexcept {}

std::string ResourcesLacking(const std::string& /*path*/) {
    return {};
}

bool OpenNamesSource(const std::string& file, NamesSource& source, std::string& error) {
    source = {};
    if (file == "-") {
        source.descriptor = ::_fileno(stdin);
        ::_setmode(source.descriptor, _O_BINARY);
    } else {
        source.descriptor = ::_open(file.c_str(), _O_RDONLY | _O_BINARY);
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

void TrimLineEnd(std::string& name) noexcept {
    if (!name.empty() && name.back() == '\r') {
        name.pop_back();  // Windows names never end in CR; its text files do
    }
}

std::size_t LongestName() noexcept {
    return MAX_PATH - 1;
}

bool NamesHoldControls() noexcept {
    return false;  // Windows names hold no control characters
}

namespace {

const volatile std::sig_atomic_t* progressLineDrawn = nullptr;

extern "C" void ClearLineAndEnd(int signal) {
    if (progressLineDrawn != nullptr && *progressLineDrawn != 0) {
        static constexpr char Clear[] = "\r\033[K";
        static_cast<void>(::_write(2, Clear, sizeof Clear - 1));
    }
    // The status a POSIX shell shows for a program the signal ended.
    ::_exit(128 + signal);
}

}  // namespace

void ClearLineOnInterrupt(const volatile std::sig_atomic_t* lineDrawn) noexcept {
    progressLineDrawn = lineDrawn;
    std::signal(SIGINT, ClearLineAndEnd);
    std::signal(SIGTERM, ClearLineAndEnd);
}

bool ListFolder(const Folder& /*folder*/, const std::string& folder, std::vector<Child>& children, std::string& error) {
    // Listed with the wide calls so that every name arrives whole; each is
    // then put into the ANSI code page, the encoding a file manager hands
    // the module.
    const std::wstring pattern = Widen(EndsWithSeparator(folder) ? folder + "*" : folder + "\\*", CP_ACP);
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
    const UINT codePage = ::GetACP();
    do {
        if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0) {
            continue;
        }
        Child child;
        bool lost = false;
        child.name = Narrow(found.cFileName, codePage, lost);
        child.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                       (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        if (lost) {
            child.name = Shown(found.cFileName, codePage);
            child.problem = "name cannot be written in the ANSI code page " + std::to_string(codePage) +
                            ", so the module cannot be asked about it";
            child.folder = false;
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

std::string NativeName(std::string name) {
    // '/' is never the second byte of a double-byte character, so this
    // holds in every ANSI code page.
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

std::string ProgramFile(const char* /*argv0*/) {
    char buffer[MAX_PATH + 1] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::string(buffer, length) : std::string{};
}

std::string JoinName(const std::string& folder, const std::string& name) {
    return EndsWithSeparator(folder) ? folder + name : folder + "\\" + name;
}

bool TooLongToOpen(const std::string& name) noexcept {
    return name.size() > LongestName();
}

std::string NameAsUtf8(const std::string& name) {
    bool lost = false;
    return Narrow(Widen(name, CP_ACP).c_str(), CP_UTF8, lost);
}

bool IsTerminal(std::FILE* stream) noexcept {
    return ::_isatty(::_fileno(stream)) != 0;
}

void UseBinaryMode(std::FILE* stream) noexcept {
    ::_setmode(::_fileno(stream), _O_BINARY);
}

}  // namespace glyphset::tool
