// Fuzzes the value request end to end on a real temporary file.  The first
// input byte chooses the buffer size and the flags; the rest becomes the
// file.  The host buffer is a heap block of exactly maxlen bytes, so that
// AddressSanitizer stops any write past it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "classify/classify.hpp"
#include "glyphset/contplug.hpp"
#include "interface/entry_points.hpp"
#include "property.hpp"

namespace gs = glyphset;
namespace cp = glyphset::contplug;

namespace {

constexpr char Untouched = '\x5A';

struct TempFile {
    std::string path;
    int fd = -1;
};

TempFile& File() {
    static TempFile file;
    return file;
}

void RemoveFile() {
    if (!File().path.empty()) {
        ::unlink(File().path.c_str());
    }
}

[[noreturn]] void Fail(const char* property, std::int32_t maxlen, std::int32_t flags,
                       std::span<const std::uint8_t> content) {
    const std::string input = "maxlen " + std::to_string(maxlen) + ", flags " + std::to_string(flags) + ", file";
    gs::fuzz::PropertyBroken(property, input, content);
}

// Writes first and cuts to size after: a file cut to nothing and written
// again is flushed to disk on the next close by some file systems, which
// would slow every run down to the disk's pace.
bool WriteFile(std::span<const std::uint8_t> content) {
    const int fd = File().fd;
    if (!content.empty() && ::pwrite(fd, content.data(), content.size(), 0) != static_cast<ssize_t>(content.size())) {
        return false;
    }
    return ::ftruncate(fd, static_cast<off_t>(content.size())) == 0;
}

// Memory-backed when the machine offers it: the file is rewritten for
// every input.
std::string TempFolder() {
    const char* folder = std::getenv("TMPDIR");
    if (folder != nullptr && *folder != '\0') {
        return folder;
    }
    struct stat info {};
    if (::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && ::access("/dev/shm", W_OK) == 0) {
        return "/dev/shm";
    }
    return "/tmp";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    std::string pattern = TempFolder() + "/glyphset-fuzz-XXXXXX";
    File().fd = ::mkstemp(pattern.data());
    if (File().fd < 0) {
        std::perror("glyphset fuzz: cannot create a temporary file");
        std::abort();
    }
    File().path = pattern;
    std::atexit(RemoveFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t control = data[0];
    const std::int32_t maxlen = (control & 0x0F) - 2;  // -2 .. 13: below, at and above every label's length
    const std::int32_t flags = (control >> 4) & 0x03;  // the delay bit and a bit to ignore
    const std::int32_t unit = control >> 6;            // never consulted
    const std::span<const std::uint8_t> content{data + 1, size - 1};
    if (!WriteFile(content)) {
        std::perror("glyphset fuzz: cannot write the temporary file");
        std::abort();
    }

    const std::size_t room = static_cast<std::size_t>(std::max(maxlen, 0));
    const std::unique_ptr<char[]> buffer(new char[room]);
    std::memset(buffer.get(), Untouched, room);
    const std::int32_t code = ContentGetValue(File().path.c_str(), 0, unit, buffer.get(), maxlen, flags);

    const std::string_view untouched(buffer.get(), room);
    const bool bufferUntouched = std::all_of(untouched.begin(), untouched.end(), [](char c) { return c == Untouched; });
    if ((flags & cp::CONTENT_DELAYIFSLOW) != 0) {
        if (code != cp::ft_delayed || !bufferUntouched) {
            Fail("a deferred request answers ft_delayed and writes nothing", maxlen, flags, content);
        }
        return 0;
    }
    if (code != cp::ft_string) {
        Fail("a value request for field 0 answers ft_string", maxlen, flags, content);
    }
    if (maxlen < 1) {
        if (!bufferUntouched) {
            Fail("a buffer without room for the terminator is left alone", maxlen, flags, content);
        }
        return 0;
    }
    // The module must hand over exactly what the classification says of
    // the file's head, cut to the buffer.
    const std::string_view label = gs::ClassifySample(content.first(std::min(content.size(), gs::SampleSize)));
    const std::size_t shown = std::min(label.size(), room - 1);
    if (std::string_view(buffer.get(), shown) != label.substr(0, shown) || buffer[shown] != '\0') {
        Fail("the buffer holds the head's label, cut to maxlen - 1 and terminated", maxlen, flags, content);
    }
    return 0;
}
