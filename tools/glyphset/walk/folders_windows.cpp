// Names inside the tool are UTF-8 (from the wide command line, the wide
// folder listing and the wide program path), so that a name in any script
// is looked at, listed, shown and opened whole.  Only the module is handed
// the ANSI code page, as a file manager hands it: the exact ANSI name, or
// else the short (8.3) name where the volume keeps one.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "text/text_windows.hpp"
#include "walk/folders.hpp"
#include "walk/name_rules.hpp"

namespace glyphset::tool {

namespace {

// What the module cannot be asked about, said once for both places.
std::string NoModuleName(const std::string& name) {
    if (Widen(name).size() >= MAX_PATH) {
        return "File name too long for the module, which opens names of up to " + std::to_string(MAX_PATH - 1) +
               " characters, and no short name of it fits";
    }
    return "name cannot be written in the ANSI code page " + std::to_string(::GetACP()) +
           " and has no short name, so the module cannot be asked about it";
}

}  // namespace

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

void CloseFolder(Folder& /*folder*/) noexcept {}

bool ReopenParent(Folder& /*parent*/, const Folder& /*child*/, bool& /*moved*/, std::string& /*error*/) {
    return true;
}

bool IsOpen(const Folder& /*folder*/) noexcept {
    return true;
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

}  // namespace glyphset::tool
