// Fuzzes the whole-file judge of --to-utf8 with properties that hold for
// any file: the verdict does not depend on how the bytes are chunked, a
// file it converts decodes without an undefined byte, and a file with a
// control byte (other than TAB, LF, FF, CR and one final Ctrl-Z) is never
// converted.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "convert/judge.hpp"
#include "property.hpp"

namespace tool = glyphset::tool;

namespace {

bool HoldsControl(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        const bool kept = byte >= 0x20 ? byte != 0x7F
                                       : byte == '\t' || byte == '\n' || byte == '\f' || byte == '\r' ||
                                             (byte == 0x1A && i + 1 == bytes.size());
        if (!kept) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The judge holds 68 KB of counts: on the heap here, as a fuzzer's
    // stack is small.
    const auto whole = std::make_unique<tool::WholeFileJudge>();
    whole->Feed(bytes);
    const tool::Verdict verdict = whole->Finish();

    // Chunks cut where the bytes themselves say.
    const auto pieces = std::make_unique<tool::WholeFileJudge>();
    std::size_t at = 0;
    while (at < size) {
        const std::size_t length = 1 + (data[at] % 7);
        pieces->Feed(bytes.substr(at, length));
        at += length;
    }
    const tool::Verdict again = pieces->Finish();
    if (again.convert != verdict.convert || again.page != verdict.page || again.no != verdict.no ||
        again.readsAs != verdict.readsAs) {
        glyphset::fuzz::PropertyBroken("the verdict depends on the chunking", "file", {data, size});
    }
    if (verdict.convert) {
        std::string out;
        if (!tool::AppendDecoded(verdict.page, bytes, out)) {
            glyphset::fuzz::PropertyBroken("a converted file holds a byte its page does not define", "file",
                                           {data, size});
        }
        if (HoldsControl(bytes)) {
            glyphset::fuzz::PropertyBroken("a file with a control byte is converted", "file", {data, size});
        }
    }
    return 0;
}
