// Fuzzes the classification against a plain model of its rules, and with
// properties that hold for any input.  The first 64 input bytes are the
// sample; any further bytes feed the variations below.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "classify/classify.hpp"
#include "property.hpp"

namespace gs = glyphset;

namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::array<std::uint8_t, 6> RtfSignature{'{', '\\', 'r', 't', 'f', '1'};
constexpr std::array<std::uint8_t, 3> ByteOrderMark{0xEF, 0xBB, 0xBF};

void Expect(bool holds, const char* property, Bytes sample) {
    if (!holds) {
        gs::fuzz::PropertyBroken(property, "sample", sample);
    }
}

// A heap copy of exactly the sample's size, so that AddressSanitizer stops
// any read past its end; the fuzzer's own buffer is usually longer.
struct ExactCopy {
    explicit ExactCopy(Bytes bytes) : size(bytes.size()), data(new std::uint8_t[bytes.size()]) {
        std::copy(bytes.begin(), bytes.end(), data.get());
    }
    [[nodiscard]] Bytes View() const noexcept { return {data.get(), size}; }
    std::size_t size;
    std::unique_ptr<std::uint8_t[]> data;
};

std::string_view Classify(Bytes bytes) {
    return gs::ClassifySample(ExactCopy(bytes).View());
}

gs::CyrillicVote Vote(Bytes bytes) {
    return gs::VoteCyrillicEncoding(ExactCopy(bytes).View());
}

// Written apart from the module's VoteLabel, so that a wrong mapping there
// shows here.
std::string_view LabelOfVote(gs::CyrillicVote vote) {
    switch (vote) {
        case gs::CyrillicVote::Win1251:
            return gs::label::Windows1251;
        case gs::CyrillicVote::Koi8r:
            return gs::label::Koi8r;
        case gs::CyrillicVote::Cp866:
            return gs::label::Cp866;
    }
    return {};
}

bool IsControl(std::uint8_t byte) {
    return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
}

// How many bytes of a known binary head the sample begins with, or 0: PDF,
// an ar archive, or raw Netpbm (P4, P5, P6, whitespace, a digit or '#').
std::size_t BinaryHeadLength(Bytes s) {
    const auto text = [s](std::size_t at, std::string_view expected) {
        return s.size() >= at + expected.size() &&
               std::string_view(reinterpret_cast<const char*>(s.data()) + at, expected.size()) == expected;
    };
    if (text(0, "%PDF-")) {
        return 5;
    }
    if (text(0, "!<arch>\n")) {
        return 8;
    }
    const bool netpbm = text(0, "P4") || text(0, "P5") || text(0, "P6");
    if (netpbm && s.size() >= 4 &&
        std::string_view(" \t\n\r").find(static_cast<char>(s[2])) != std::string_view::npos &&
        ((s[3] >= '0' && s[3] <= '9') || s[3] == '#')) {
        return 4;
    }
    return 0;
}

// Where the label is settled: bytes from this position on cannot change it.
// Returns the sample's size when the label depends on every byte.
std::size_t DecidedAfter(std::string_view label, Bytes sample) {
    if (label == gs::label::Empty || label == gs::label::TooShort) {
        return 0;  // the length alone decides
    }
    if (label == gs::label::Rtf) {
        return RtfSignature.size();
    }
    if (label == gs::label::Utf8Bom) {
        return ByteOrderMark.size();
    }
    if (label == gs::label::Binary && BinaryHeadLength(sample) > 0) {
        return BinaryHeadLength(sample);
    }
    if (label == gs::label::Binary) {
        const auto control = std::find_if(sample.begin(), sample.end(), IsControl);
        return static_cast<std::size_t>(control - sample.begin()) + 1;
    }
    return sample.size();
}

// The chain once more, written straight from its rules and as unlike the
// shipped code as the rules allow: it decodes UTF-8 character by character
// and tells LAT from UTF8 by the top bit.
std::string_view ModelLabel(Bytes s) {
    const std::size_t n = s.size();
    if (n == 0) {
        return gs::label::Empty;
    }
    if (n < 4) {
        return gs::label::TooShort;
    }
    if (n >= RtfSignature.size() && std::equal(RtfSignature.begin(), RtfSignature.end(), s.begin())) {
        return gs::label::Rtf;
    }
    if (std::equal(ByteOrderMark.begin(), ByteOrderMark.end(), s.begin())) {
        return gs::label::Utf8Bom;
    }
    if (BinaryHeadLength(s) > 0) {
        return gs::label::Binary;
    }
    if (n >= 8 && std::any_of(s.begin(), s.end(), IsControl)) {
        return gs::label::Binary;
    }
    bool utf8 = true;
    for (std::size_t i = 0; i < n && utf8;) {
        const std::uint8_t lead = s[i];
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xC0 && lead < 0xE0 ? 2
                                   : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF8 ? 4
                                                                 : 0;
        const std::size_t present = std::min(length, n - i);
        for (std::size_t k = 1; k < present; ++k) {
            utf8 = utf8 && s[i + k] >= 0x80 && s[i + k] < 0xC0;
        }
        if (length == 0) {
            utf8 = false;
        } else if (present < length) {
            // Cut off by the end: fine only where the read, not the file,
            // ended (a full sample).
            utf8 = utf8 && n == gs::SampleSize;
            break;
        }
        i += length;
    }
    if (utf8) {
        return std::any_of(s.begin(), s.end(), [](std::uint8_t b) { return b >= 0x80; }) ? gs::label::Utf8
                                                                                         : gs::label::Latin;
    }
    const std::array<std::uint8_t, 8> win{0xC0, 0xC8, 0xCE, 0xD2, 0xE0, 0xE8, 0xEE, 0xF2};
    const std::array<std::uint8_t, 8> koi{0xC1, 0xC9, 0xCF, 0xD4, 0xE1, 0xE9, 0xEF, 0xF4};
    const std::array<std::uint8_t, 8> dos{0x80, 0x88, 0x8E, 0x92, 0xA0, 0xA8, 0xAE, 0xE2};
    auto count = [s](const std::array<std::uint8_t, 8>& markers) {
        return std::count_if(s.begin(), s.end(), [&markers](std::uint8_t b) {
            return std::find(markers.begin(), markers.end(), b) != markers.end();
        });
    };
    const auto w = count(win);
    const auto k = count(koi);
    const auto d = count(dos);
    // The highest count wins; a tie goes to Windows-1251, then to 866.
    if (w >= k && w >= d) {
        return gs::label::Windows1251;
    }
    return d >= k ? gs::label::Cp866 : gs::label::Koi8r;
}

void CheckSample(Bytes sample, Bytes spare) {
    const std::string_view label = Classify(sample);
    Expect(std::find(gs::label::All.begin(), gs::label::All.end(), label) != gs::label::All.end(),
           "the label is one of the ten", sample);
    Expect(Classify(sample) == label, "the same bytes give the same label", sample);
    Expect(label == ModelLabel(sample), "the label is the one the plain model of the rules gives", sample);

    // The vote counts bytes; where they stand plays no part.
    std::array<std::uint8_t, gs::SampleSize> shuffled{};
    const std::span<std::uint8_t> reordered{shuffled.data(), sample.size()};
    const gs::CyrillicVote vote = Vote(sample);
    std::reverse_copy(sample.begin(), sample.end(), reordered.begin());
    Expect(Vote(reordered) == vote, "reversing the bytes leaves the vote unchanged", sample);
    std::sort(reordered.begin(), reordered.end());
    Expect(Vote(reordered) == vote, "sorting the bytes leaves the vote unchanged", sample);
    if (!sample.empty() && !spare.empty()) {
        const std::size_t turn = spare[0] % sample.size();
        std::rotate_copy(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(turn), sample.end(),
                         reordered.begin());
        Expect(Vote(reordered) == vote, "rotating the bytes leaves the vote unchanged", sample);
    }

    // A Cyrillic label is the vote over the whole sample.
    if (label == gs::label::Windows1251 || label == gs::label::Koi8r || label == gs::label::Cp866) {
        Expect(label == LabelOfVote(vote), "a Cyrillic label is the vote's answer", sample);
    }
    if (label == gs::label::Latin) {
        Expect(std::all_of(sample.begin(), sample.end(), [](std::uint8_t b) { return b < 0x80; }),
               "LAT holds only 7-bit bytes", sample);
    }
    if (label == gs::label::Utf8) {
        Expect(std::any_of(sample.begin(), sample.end(), [](std::uint8_t b) { return b >= 0x80; }),
               "UTF8 holds a multi-byte character", sample);
    }

    // Once a signature, a mark, a control byte or the length has settled
    // the label, other bytes after that point change nothing.
    const std::size_t decided = DecidedAfter(label, sample);
    if (decided < sample.size()) {
        std::array<std::uint8_t, gs::SampleSize> changed{};
        std::copy(sample.begin(), sample.end(), changed.begin());
        for (std::size_t i = decided; i < sample.size(); ++i) {
            const std::size_t from = i - decided;
            changed[i] = from < spare.size() ? spare[from] : static_cast<std::uint8_t>(~sample[i]);
        }
        Expect(Classify({changed.data(), sample.size()}) == label, "bytes after the decision change nothing", sample);
    }
}

// Any bytes after the RTF signature or the byte order mark keep its label.
void CheckSignedSamples(Bytes sample) {
    std::array<std::uint8_t, gs::SampleSize> bytes{};
    const std::size_t rtfTail = std::min(sample.size(), gs::SampleSize - RtfSignature.size());
    std::copy(RtfSignature.begin(), RtfSignature.end(), bytes.begin());
    std::copy_n(sample.begin(), rtfTail, bytes.begin() + RtfSignature.size());
    Expect(Classify({bytes.data(), RtfSignature.size() + rtfTail}) == gs::label::Rtf,
           "the RTF signature decides whatever follows it", sample);

    if (sample.empty()) {
        return;  // the mark alone is only three bytes: too short to judge
    }
    const std::size_t bomTail = std::min(sample.size(), gs::SampleSize - ByteOrderMark.size());
    std::copy(ByteOrderMark.begin(), ByteOrderMark.end(), bytes.begin());
    std::copy_n(sample.begin(), bomTail, bytes.begin() + ByteOrderMark.size());
    Expect(Classify({bytes.data(), ByteOrderMark.size() + bomTail}) == gs::label::Utf8Bom,
           "the byte order mark decides whatever follows it", sample);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes input{data, size};
    const Bytes sample = input.first(std::min(size, gs::SampleSize));
    const Bytes spare = input.subspan(sample.size());
    CheckSample(sample, spare);
    CheckSignedSamples(sample);
    return 0;
}
