#include "walk/names_list.hpp"

#include <algorithm>
#include <cstdint>

#include "text/utf16.hpp"
#include "text/utf8.hpp"

namespace glyphset::tool {
namespace {

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LeMark = "\xFF\xFE";

bool IsAscii(std::string_view bytes) noexcept {
    for (const char byte : bytes) {
        if (static_cast<unsigned char>(byte) >= 0x80) {
            return false;
        }
    }
    return true;
}

// Replaces what UTF-16 cannot stand for on its own (a lone surrogate).
constexpr char32_t Replacement = 0xFFFD;

// How much of a list without a mark is held to look for the NUL pattern
// of UTF-16, when no line end comes first.
constexpr std::size_t LongestHead = 512;

// The units of a list's first bytes read as UTF-16LE.
struct UnitCounts {
    std::size_t ascii = 0;    // an ASCII character and a NUL
    std::size_t zeroLow = 0;  // a NUL and then a byte: no UTF-16 text has those in a name
    std::size_t nul = 0;      // U+0000: the end of a NUL-ended name
};

UnitCounts CountUnits(std::string_view head) noexcept {
    UnitCounts counts;
    for (std::size_t at = 0; at + 1 < head.size(); at += 2) {
        const auto low = static_cast<unsigned char>(head[at]);
        const auto high = static_cast<unsigned char>(head[at + 1]);
        if (low != 0 && low < 0x80 && high == 0) {
            ++counts.ascii;
        } else if (low == 0 && high != 0) {
            ++counts.zeroLow;
        } else if (low == 0 && high == 0) {
            ++counts.nul;
        }
    }
    return counts;
}

// Longer than any name a system opens: a line held back past this is
// handed on in pieces (its reader refuses it as too long anyway).
constexpr std::size_t LongestHeld = 65536;

}  // namespace

bool LooksLikeUtf16Le(std::string_view head, char separator) noexcept {
    const UnitCounts counts = CountUnits(head);
    if (counts.zeroLow > 0 || counts.ascii == 0) {
        return false;
    }
    if (separator == '\n') {
        // A NUL byte is in no name of a list of lines: here it is half of
        // an ASCII character.
        return true;
    }
    // NUL-ended names in bytes have NUL bytes too, one a name, but never
    // two in a row at an even place (an empty name, which no program
    // writes): in UTF-16 that is the end of a name.
    return counts.nul > 0;
}

bool ListDecoder::HeadTells() const noexcept {
    const std::string_view head = head_;
    for (const std::string_view mark : {Utf8Mark, Utf16LeMark}) {
        if (head.size() < mark.size() && mark.substr(0, head.size()) == head) {
            return false;  // the rest of a mark may come with the next read
        }
        if (head.starts_with(mark)) {
            return true;
        }
    }
    if (head.size() >= LongestHead || CountUnits(head).zeroLow > 0) {
        return true;
    }
    if (separator_ == '\n') {
        // The first line end tells, with the byte after it when it may be
        // half of a UTF-16 one (a NUL came before: "\r\0\n\0").
        const std::size_t end = head.find('\n');
        if (end == std::string_view::npos) {
            return false;
        }
        const bool nulBefore = head.substr(0, end).find('\0') != std::string_view::npos;
        return !nulBefore || end % 2 == 1 || end + 1 < head.size();
    }
    return CountUnits(head).nul > 0;
}

void ListDecoder::Start(std::vector<std::string>& names) {
    started_ = true;
    std::string_view head = head_;
    if (head.starts_with(Utf8Mark)) {
        encoding_ = ListEncoding::Utf8;
        head.remove_prefix(Utf8Mark.size());
    } else if (head.starts_with(Utf16LeMark)) {
        encoding_ = ListEncoding::Utf16Le;
        head.remove_prefix(Utf16LeMark.size());
    } else if (LooksLikeUtf16Le(head, separator_)) {
        encoding_ = ListEncoding::Utf16Le;
    }
    const std::string first(head);
    head_.clear();
    if (encoding_ == ListEncoding::Utf16Le) {
        FeedUnits(first, names);
    } else {
        FeedBytes(first, names);
    }
}

void ListDecoder::Feed(std::string_view bytes, std::vector<std::string>& names) {
    if (!started_) {
        head_.append(bytes);
        if (HeadTells()) {
            Start(names);
        }
        return;
    }
    if (encoding_ == ListEncoding::Utf16Le) {
        FeedUnits(bytes, names);
    } else {
        FeedBytes(bytes, names);
    }
}

std::string_view ListDecoder::Transcode(std::string_view bytes, std::string& out) {
    out.clear();
    if (fromAnsi_ == nullptr) {
        return bytes;
    }
    std::vector<std::string> names;
    Feed(bytes, names);
    if (pending_.size() > LongestHeld) {
        Take(names, false);
    }
    for (const std::string& name : names) {
        out += name;
    }
    return out;
}

void ListDecoder::FinishText(std::string& out) {
    out.clear();
    if (fromAnsi_ == nullptr) {
        return;
    }
    std::vector<std::string> names;
    Finish(names);
    for (const std::string& name : names) {
        out += name;
    }
}

void ListDecoder::Finish(std::vector<std::string>& names) {
    if (!started_) {
        Start(names);
    }
    if (encoding_ == ListEncoding::Utf16Le && !odd_.empty()) {
        // A high surrogate, or half a code unit, at the very end.
        AppendUtf8(pending_, Replacement);
        odd_.clear();
    }
    Take(names, false);
}

void ListDecoder::FeedBytes(std::string_view bytes, std::vector<std::string>& names) {
    for (const char byte : bytes) {
        if (byte == separator_) {
            Take(names);
        } else {
            pending_ += byte;
        }
    }
}

void ListDecoder::FeedUnits(std::string_view bytes, std::vector<std::string>& names) {
    odd_.append(bytes);
    std::size_t at = 0;
    while (odd_.size() - at >= 2) {
        const auto unit =
            static_cast<char16_t>(static_cast<unsigned char>(odd_[at]) | static_cast<unsigned char>(odd_[at + 1]) << 8);
        if (IsHighSurrogate(unit)) {
            if (odd_.size() - at < 4) {
                break;  // its pair comes with the next read
            }
            const auto low = static_cast<char16_t>(static_cast<unsigned char>(odd_[at + 2]) |
                                                   static_cast<unsigned char>(odd_[at + 3]) << 8);
            if (IsLowSurrogate(low)) {
                AppendUtf8(pending_, CombineSurrogates(unit, low));
                at += 4;
                continue;
            }
            AppendUtf8(pending_, Replacement);
        } else if (IsLowSurrogate(unit)) {
            AppendUtf8(pending_, Replacement);
        } else if (unit == static_cast<unsigned char>(separator_)) {
            Take(names);
        } else {
            AppendUtf8(pending_, unit);
        }
        at += 2;
    }
    odd_.erase(0, at);
}

void ListDecoder::Decide(std::string_view name) {
    if (encoding_ != ListEncoding::Undecided || IsAscii(name)) {
        return;
    }
    if (IsStrictUtf8(name)) {
        encoding_ = ListEncoding::Utf8;
        return;
    }
    encoding_ = ListEncoding::Ansi;
    if (fromConsole_ != nullptr && exists_ != nullptr) {
        if (separator_ == '\n' && name.ends_with('\r')) {
            name.remove_suffix(1);
        }
        if (!exists_(fromAnsi_(name)) && exists_(fromConsole_(name))) {
            encoding_ = ListEncoding::Console;
        }
    }
}

std::string ListDecoder::Decoded(const std::string& name) const {
    switch (encoding_) {
        case ListEncoding::Ansi:
            return fromAnsi_(name);
        case ListEncoding::Console:
            return fromConsole_(name);
        default:
            return name;
    }
}

void ListDecoder::Take(std::vector<std::string>& names, bool ended) {
    std::string name = std::move(pending_);
    pending_.clear();
    // A piece of an overlong line, while the list is undecided, is handed
    // on as it is: it decides nothing.
    if (ended) {
        Decide(name);
    }
    name = Decoded(name);
    if (ended) {
        name += separator_;
    }
    if (!name.empty()) {
        names.push_back(std::move(name));
    }
}

}  // namespace glyphset::tool
