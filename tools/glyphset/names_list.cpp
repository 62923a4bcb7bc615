/*
 * Turns the bytes of a names list, cut anywhere by the reads, into UTF-8. Feed settles the mark
 * first, then sends bytes to FeedBytes or FeedUnits, which gather a name in `pending_` and call
 * Take at each separator. Take decides an unmarked list's encoding and converts ANSI names.
 * Transcode and FinishText run the same path with `keep_` set and join the pieces into text;
 * nothing clears `keep_`, so one decoder serves either names or text. Finish or FinishText comes
 * once, after the last bytes.
 */
#include "names_list.hpp"

#include "records.hpp"

#include <algorithm>
#include <cstdint>

namespace glyphset::tool {
namespace {

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view Utf16LeMark = "\xFF\xFE";

// The cast matters: where `char` is signed, a byte such as 0xE9 is negative and would pass for
// ASCII.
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

// Longer than any name a system opens: a line held back past this is
// handed on in pieces (its reader refuses it as too long anyway).
constexpr std::size_t LongestHeld = 65536;

}  // namespace

bool IsUtf8(std::string_view bytes) noexcept {
    for (std::size_t at = 0; at < bytes.size();) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        // A length of 0 means no valid sequence starts here; leaving at once also keeps the loop
        // from standing still.
        const std::size_t length = StrictUtf8SequenceLength(bytes.substr(at));
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

// The caller keeps surrogates out, as nothing here refuses them. U+20AC takes the three-byte
// branch: 0xE0 | 2, 0x80 | 2, 0x80 | 0x2C, giving E2 82 AC.
void AppendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

void ListDecoder::Feed(std::string_view bytes, std::vector<std::string>& names) {
    if (fromAnsi_ == nullptr) {
        FeedBytes(bytes, names);
        return;
    }
    if (!started_) {
        // The mark is told from the first three bytes, however the reads
        // cut them.
        const std::size_t wanted = Utf8Mark.size() - head_.size();
        head_.append(bytes.substr(0, wanted));
        bytes.remove_prefix(std::min(wanted, bytes.size()));
        const std::string_view head = head_;
        // A lone FF, or EF BB, waits for more, and so does an empty read; a first byte `a` matches
        // neither mark and starts the list at once.
        const bool maybeUtf8Mark = head.size() < Utf8Mark.size() && Utf8Mark.substr(0, head.size()) == head;
        const bool maybeUtf16Mark = head.size() < Utf16LeMark.size() && Utf16LeMark.substr(0, head.size()) == head;
        if (maybeUtf8Mark || maybeUtf16Mark) {
            return;  // the rest of a mark may come with the next read
        }
        started_ = true;
        std::string first;
        if (head.substr(0, Utf8Mark.size()) == Utf8Mark) {
            encoding_ = ListEncoding::Utf8;
        } else if (head.substr(0, Utf16LeMark.size()) == Utf16LeMark) {
            encoding_ = ListEncoding::Utf16Le;
            // The UTF-16 mark is a byte shorter than the head may be, so a third byte already
            // belongs to the text: half a unit, which FeedUnits holds until its partner comes.
            first = head.substr(Utf16LeMark.size());
        } else {
            first = head_;
        }
        head_.clear();
        if (encoding_ == ListEncoding::Utf16Le) {
            FeedUnits(first, names);
        } else {
            FeedBytes(first, names);
        }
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
    keep_ = true;
    std::vector<std::string> names;
    Feed(bytes, names);
    // The lines completed by Feed are already in `names`, so the unfinished piece follows them in
    // order. The check runs once per call, so `pending_` can pass the limit by what one read adds.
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
    keep_ = true;
    std::vector<std::string> names;
    Finish(names);
    for (const std::string& name : names) {
        out += name;
    }
}

void ListDecoder::Finish(std::vector<std::string>& names) {
    // A list that ends while its first bytes still look like a mark (EF BB and no more) has no
    // mark: those bytes are text.
    if (!started_ && fromAnsi_ != nullptr) {
        started_ = true;
        const std::string head = std::move(head_);
        head_.clear();
        FeedBytes(head, names);
    }
    if (encoding_ == ListEncoding::Utf16Le && !odd_.empty()) {
        // A high surrogate, or half a code unit, at the very end.
        AppendUtf8(pending_, Replacement);
        odd_.clear();
    }
    // After a closing separator `pending_` is empty, and Take then adds nothing.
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
        // Low byte first. Separators are compared as whole units, so the 0A in U+010A (bytes 0A
        // 01) ends no name.
        const auto unit =
            static_cast<char16_t>(static_cast<unsigned char>(odd_[at]) | static_cast<unsigned char>(odd_[at + 1]) << 8);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (odd_.size() - at < 4) {
                break;  // its pair comes with the next read
            }
            const auto low = static_cast<char16_t>(static_cast<unsigned char>(odd_[at + 2]) |
                                                   static_cast<unsigned char>(odd_[at + 3]) << 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                AppendUtf8(pending_, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00));
                at += 4;
                continue;
            }
            // Only the high surrogate is consumed; the unit after it is read again by itself, so a
            // separator there still ends the name.
            AppendUtf8(pending_, Replacement);
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            AppendUtf8(pending_, Replacement);
        } else if (unit == static_cast<unsigned char>(separator_)) {
            Take(names);
        } else {
            AppendUtf8(pending_, unit);
        }
        at += 2;
    }
    // At most three bytes stay: a high surrogate and half of the next unit.
    odd_.erase(0, at);
}

void ListDecoder::Take(std::vector<std::string>& names, bool ended) {
    std::string name = std::move(pending_);
    // A moved-from string has no promised content, so it is emptied before the next name gathers
    // in it.
    pending_.clear();
    if (keep_) {
        // A piece of an overlong line, while the list is undecided, is
        // handed on as it is: it decides nothing.
        if (encoding_ == ListEncoding::Undecided && !IsAscii(name) && ended) {
            encoding_ = IsUtf8(name) ? ListEncoding::Utf8 : ListEncoding::Ansi;
        }
        if (encoding_ == ListEncoding::Ansi) {
            name = fromAnsi_(name);
        }
        // Added after the conversion, so `fromAnsi_` sees only the line's own bytes. A blank line
        // becomes a lone separator and is kept, which preserves line counts.
        if (ended) {
            name += separator_;
        }
        if (!name.empty()) {
            names.push_back(std::move(name));
        }
        return;
    }
    if (fromAnsi_ == nullptr) {
        if (!name.empty()) {
            names.push_back(std::move(name));
        }
        return;
    }
    // Comes before the test for emptiness, so that a blank CR LF line is skipped too.
    if (separator_ == '\n' && !name.empty() && name.back() == '\r') {
        name.pop_back();
    }
    if (name.empty()) {
        return;
    }
    // Decided once for the whole list: after `caf` E9, which is not UTF-8, each later name is
    // converted as ANSI, even one that would pass as UTF-8. Names handed out earlier were ASCII
    // and need no second look.
    if (encoding_ == ListEncoding::Undecided && !IsAscii(name)) {
        encoding_ = IsUtf8(name) ? ListEncoding::Utf8 : ListEncoding::Ansi;
    }
    if (encoding_ == ListEncoding::Ansi) {
        name = fromAnsi_(name);
    }
    names.push_back(std::move(name));
}

}  // namespace glyphset::tool
