// A names list (--files-from, --files0-from) as Windows programs write it:
// UTF-16LE with its byte order mark (PowerShell 5.1's `>`), UTF-8 with or
// without the mark (Notepad), or the ANSI code page (cmd's `dir /b >`).
// Pure: the ANSI conversion is handed in, so the rule is tested anywhere.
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
    Ansi,
};

// Turns a list's bytes, fed as they are read, into names in UTF-8.  The
// mark decides; without one, the first name holding a non-ASCII byte does:
// valid UTF-8 makes the list UTF-8, anything else makes it ANSI.  Names end
// at `separator` ('\n' or NUL); with '\n', one CR before it is dropped
// (Windows names never end in CR, its text files do).
class ListDecoder {
public:
    // Null for a system whose names are bytes: the list is then split
    // only, byte for byte.
    using FromAnsi = std::string (*)(std::string_view bytes);

    ListDecoder(char separator, FromAnsi fromAnsi) noexcept : separator_(separator), fromAnsi_(fromAnsi) {}

    // Appends to `names` each name that `bytes` completes (empty names are
    // skipped).  A UTF-16 name may hold U+0000 with '\n' as the separator:
    // it is kept, for the caller to refuse as no file's name.
    void Feed(std::string_view bytes, std::vector<std::string>& names);
    // The last name, when the list does not end with a separator.
    void Finish(std::vector<std::string>& names);

    // The same rule for a reader that splits and checks the names itself
    // (line numbers, NUL, length): the bytes as UTF-8 text with every
    // separator, CR and NUL kept.  Returns the text, which is `bytes` itself
    // where names are bytes and `out` otherwise.  A line is held back until
    // it ends or grows past any name's length, so memory stays bounded.
    [[nodiscard]] std::string_view Transcode(std::string_view bytes, std::string& out);
    // What is held back at the end of the list.
    void FinishText(std::string& out);

    [[nodiscard]] ListEncoding Encoding() const noexcept { return encoding_; }

private:
    void Take(std::vector<std::string>& names, bool ended = true);
    void FeedBytes(std::string_view bytes, std::vector<std::string>& names);
    void FeedUnits(std::string_view bytes, std::vector<std::string>& names);

    char separator_;
    FromAnsi fromAnsi_;
    bool keep_ = false;  // Transcode: names keep their separators, CR and emptiness
    ListEncoding encoding_ = ListEncoding::Undecided;
    bool started_ = false;
    std::string head_;     // the first bytes, until the mark can be told
    std::string pending_;  // the name read so far: raw bytes, or UTF-8 for UTF-16
    std::string odd_;      // a UTF-16 byte or high surrogate waiting for its pair
};

// True when `bytes` is UTF-8 throughout (no overlong forms, no surrogates).
[[nodiscard]] bool IsUtf8(std::string_view bytes) noexcept;

// One code point (U+0000 to U+10FFFF) appended as UTF-8.
void AppendUtf8(std::string& out, char32_t code);

}  // namespace glyphset::tool
