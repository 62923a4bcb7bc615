// A names list (--files-from, --files0-from) as Windows programs write it:
// UTF-16LE with its byte order mark (PowerShell 5.1's `>`) or without it
// (`cmd /u`), UTF-8 with or without the mark (Notepad), or a code page:
// the console's (cmd's `dir /b >` and `dir /b |`) or the ANSI one.
// Pure: the code pages and the look at the disk are handed in, so the
// rule is tested anywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace glyphset::tool {

enum class ListEncoding {
    Undecided,  // only ASCII so far, which reads the same in all of them
    Utf8,
    Utf16Le,
    Console,  // the console's code page (OEM unless changed with chcp)
    Ansi,
};

// Turns a list's bytes, fed as they are read, into names in UTF-8.  The
// evidence decides, in this order:
//   1. a byte order mark;
//   2. the pattern of NUL bytes at the start: UTF-16LE holds the ASCII
//      characters (line ends, dots, drive letters) as the character and a
//      NUL, which no list in bytes does;
//   3. the first name holding a non-ASCII byte: valid UTF-8 makes the list
//      UTF-8; otherwise it is the console's code page when only that
//      reading names an existing file, and the ANSI code page else.
// Names end at `separator` ('\n' or NUL).
class ListDecoder {
public:
    // Null for a system whose names are bytes: the list is then split
    // only, byte for byte.
    using FromCodePage = std::string (*)(std::string_view bytes);
    using FromAnsi = FromCodePage;
    // Whether a file or folder of this name (UTF-8) exists.
    using NameExists = bool (*)(const std::string& name);

    ListDecoder(char separator, FromAnsi fromAnsi, FromCodePage fromConsole = nullptr,
                NameExists exists = nullptr) noexcept
        : separator_(separator), fromAnsi_(fromAnsi), fromConsole_(fromConsole), exists_(exists) {}

    // The list's bytes as UTF-8 text with every separator, CR and NUL kept,
    // for the reader that splits and checks the names itself (line numbers,
    // NUL, length, the CR of a Windows line end).  A UTF-16 name may hold
    // U+0000 with '\n' as the separator: it is kept, for the reader to refuse
    // as no file's name.  The first line (or, NUL-ended, up to 512 bytes) is
    // held until its form is told.  Returns the text, which is `bytes` itself
    // where names are bytes and `out` otherwise.  A line is held back until
    // it ends or grows past any name's length, so memory stays bounded.
    [[nodiscard]] std::string_view Transcode(std::string_view bytes, std::string& out);
    // What is held back at the end of the list.
    void FinishText(std::string& out);

    [[nodiscard]] ListEncoding Encoding() const noexcept { return encoding_; }

private:
    // Appends to `names` each line (separator included) that `bytes`
    // completes, decoded.
    void Feed(std::string_view bytes, std::vector<std::string>& names);
    // The last line, when the list does not end with a separator.
    void Finish(std::vector<std::string>& names);
    [[nodiscard]] bool HeadTells() const noexcept;
    void Start(std::vector<std::string>& names);
    void Decide(std::string_view name);
    [[nodiscard]] std::string Decoded(const std::string& name) const;
    void Take(std::vector<std::string>& names, bool ended = true);
    void FeedBytes(std::string_view bytes, std::vector<std::string>& names);
    void FeedUnits(std::string_view bytes, std::vector<std::string>& names);

    char separator_;
    FromAnsi fromAnsi_;
    FromCodePage fromConsole_;
    NameExists exists_;
    ListEncoding encoding_ = ListEncoding::Undecided;
    bool started_ = false;
    std::string head_;     // the first bytes, until their form can be told
    std::string pending_;  // the name read so far: raw bytes, or UTF-8 for UTF-16
    std::string odd_;      // a UTF-16 byte or high surrogate waiting for its pair
};

// True when `head`, the first bytes of a list without a byte order mark,
// shows the NUL pattern of UTF-16LE for names ended by `separator`.
[[nodiscard]] bool LooksLikeUtf16Le(std::string_view head, char separator) noexcept;

}  // namespace glyphset::tool
