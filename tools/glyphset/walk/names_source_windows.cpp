/*
 * Reads a names list through the C runtime's descriptors and gives the decoder two code pages and
 * a look at the disk to choose between them. Standard input and opened files are both read in
 * binary mode, so CR, Ctrl-Z and UTF-16 bytes reach the decoder unchanged. The CR this leaves at a
 * line's end is taken off by TrimLineEnd, once the line is decoded.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "text/text_windows.hpp"
#include "walk/names_list.hpp"
#include "walk/names_source.hpp"

namespace glyphset::tool {

namespace {

std::string FromCodePage(UINT codePage, std::string_view bytes) {
    const int size = static_cast<int>(bytes.size());
    // The first call only measures and the second fills; empty input measures as 0 and leaves
    // `wide` empty.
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
    // Folders count as existing; a name whose attributes cannot be read, for whatever reason,
    // counts as missing.
    return ::GetFileAttributesW(SystemName(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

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

long ReadNames(NamesSource& source, char* buffer, std::size_t size, std::string& error) {
    // The result is an int, so a larger size is cut to INT_MAX and the rest comes with later
    // reads.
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
    // With this answer the walk pauses its sink after each read from a pipe or console, even if
    // more bytes have come.
    return false;
}

void TrimLineEnd(std::string& name) noexcept {
    if (!name.empty() && name.back() == '\r') {
        name.pop_back();  // Windows names never end in CR; its text files do
    }
}

ListDecoder NamesListDecoder(char separator) {
    return {separator, FromAnsi, FromConsole, NameExists};
}

}  // namespace glyphset::tool
