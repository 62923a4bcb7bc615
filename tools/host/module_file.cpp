#include "module_file.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "opened_file.hpp"

namespace glyphset::host {
namespace {

struct Machine {
    std::uint16_t code;
    std::string_view name;
};

// ELF e_machine values of the processors a module may be built for.
constexpr std::array<Machine, 9> ElfMachines{{
    {3, "32-bit x86"},
    {62, "x86-64"},
    {183, "arm64"},
    {40, "32-bit ARM"},
    {8, "MIPS"},
    {20, "32-bit PowerPC"},
    {21, "64-bit PowerPC"},
    {22, "IBM Z"},
    {243, "RISC-V"},
}};

// PE file header Machine values.
constexpr std::array<Machine, 4> PeMachines{{
    {0x014C, "32-bit x86"},
    {0x8664, "x86-64"},
    {0xAA64, "arm64"},
    {0x01C4, "32-bit ARM"},
}};

#if defined(__x86_64__) || defined(_M_X64)
constexpr std::string_view Here = "x86-64";
#elif defined(__i386__) || defined(_M_IX86)
constexpr std::string_view Here = "32-bit x86";
#elif defined(__aarch64__) || defined(_M_ARM64)
constexpr std::string_view Here = "arm64";
#else
constexpr std::string_view Here{};  // a processor not named above: the loader judges
#endif

// The build names the system (GLYPHSET_HOST_SYSTEM in tools/host/CMakeLists.txt).
constexpr std::string_view HereSystem = GLYPHSET_HOST_SYSTEM;
constexpr bool OnWindows = HereSystem == "Windows";

template <std::size_t N>
std::string_view NameOf(const std::array<Machine, N>& machines, std::uint16_t code) {
    for (const Machine& machine : machines) {
        if (machine.code == code) {
            return machine.name;
        }
    }
    return {};
}

std::string Built(std::string_view system, std::string_view format, std::string_view machine, std::uint16_t code) {
    std::string text = "is a " + std::string(system) + " module (" + std::string(format) + ") for ";
    if (machine.empty()) {
        text += "machine type " + std::to_string(code);
    } else {
        text += machine;
    }
    return text + ", and this glyphset runs on " + std::string(HereSystem) + " on " +
           std::string(Here.empty() ? "this processor" : Here) + ": use the module built for it";
}

std::string Incomplete(std::uintmax_t size) {
    return "is incomplete or damaged: its headers point beyond its " + std::to_string(size) +
           " bytes; copy the module again";
}

constexpr std::size_t HeadSize = 64;

// The file's bytes, read only where they lie within it; every offset and
// length comes from the file and is checked against its size first.
class FileBytes {
public:
    explicit FileBytes(const OpenedFile& file) : file_(file) {}

    [[nodiscard]] std::uintmax_t Size() const noexcept { return file_.Size(); }
    [[nodiscard]] bool Holds(std::uintmax_t offset, std::uintmax_t length) const noexcept {
        return offset <= Size() && length <= Size() - offset;
    }
    // `length` bytes at `offset`, or none when they do not all lie in the file.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> At(std::uintmax_t offset, std::size_t length) {
        if (!Holds(offset, length)) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> bytes(length);
        if (!file_.ReadAt(offset, bytes.data(), length)) {
            return std::nullopt;
        }
        return bytes;
    }

private:
    const OpenedFile& file_;
};

// A little- or big-endian number of `width` bytes at `at` in `bytes`, which
// the caller has read far enough.
std::uint64_t Number(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t width, bool bigEndian) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const std::uint8_t byte = bytes[bigEndian ? at + i : at + width - 1 - i];
        value = value << 8 | byte;
    }
    return value;
}

// Every loadable segment of an ELF library must lie within the file: the
// loader maps them from it, and a page past the end is a SIGBUS later.
std::string ElfProblem(FileBytes& file, const std::vector<std::uint8_t>& head) {
    if (head.size() < 16) {
        return Incomplete(file.Size());
    }
    if ((head[4] != 1 && head[4] != 2) || (head[5] != 1 && head[5] != 2)) {
        return {};  // no ELF class or byte order the loader knows: it says so
    }
    const bool wide = head[4] == 2;
    const bool bigEndian = head[5] == 2;
    if (head.size() < (wide ? 64U : 52U)) {
        return Incomplete(file.Size());
    }
    const auto code = static_cast<std::uint16_t>(Number(head, 18, 2, bigEndian));
    const std::string_view machine = NameOf(ElfMachines, code);
    if (OnWindows || (!Here.empty() && machine != Here)) {
        return Built("Linux", "ELF", machine, code);
    }
    const std::uint64_t tableAt = wide ? Number(head, 32, 8, bigEndian) : Number(head, 28, 4, bigEndian);
    const auto entrySize = static_cast<std::size_t>(Number(head, wide ? 54 : 42, 2, bigEndian));
    const auto entries = static_cast<std::size_t>(Number(head, wide ? 56 : 44, 2, bigEndian));
    if (entrySize != (wide ? 56U : 32U)) {
        return Incomplete(file.Size());
    }
    const auto table = file.At(tableAt, entrySize * entries);
    if (!table) {
        return Incomplete(file.Size());
    }
    constexpr std::uint64_t Loadable = 1;  // PT_LOAD
    for (std::size_t entry = 0; entry < entries; ++entry) {
        const std::size_t at = entry * entrySize;
        if (Number(*table, at, 4, bigEndian) != Loadable) {
            continue;
        }
        const std::uint64_t offset = wide ? Number(*table, at + 8, 8, bigEndian) : Number(*table, at + 4, 4, bigEndian);
        const std::uint64_t length =
            wide ? Number(*table, at + 32, 8, bigEndian) : Number(*table, at + 16, 4, bigEndian);
        if (!file.Holds(offset, length)) {
            return Incomplete(file.Size());
        }
    }
    return {};
}

// The same for a PE library's sections.
std::string PeProblem(FileBytes& file, const std::vector<std::uint8_t>& head) {
    if (head.size() < 0x40) {
        return Incomplete(file.Size());
    }
    const std::uint64_t peAt = Number(head, 0x3C, 4, false);
    const auto pe = file.At(peAt, 24);  // the signature and the file header
    if (!pe) {
        return Incomplete(file.Size());
    }
    if ((*pe)[0] != 'P' || (*pe)[1] != 'E' || (*pe)[2] != 0 || (*pe)[3] != 0) {
        return "is not a plug-in module: it is an MZ file without a PE header";
    }
    const auto code = static_cast<std::uint16_t>(Number(*pe, 4, 2, false));
    const std::string_view machine = NameOf(PeMachines, code);
    if (!OnWindows || (!Here.empty() && machine != Here)) {
        return Built("Windows", "PE", machine, code);
    }
    constexpr std::size_t SectionSize = 40;
    const auto sections = static_cast<std::size_t>(Number(*pe, 6, 2, false));
    const std::uint64_t tableAt = peAt + 24 + Number(*pe, 20, 2, false);
    const auto table = file.At(tableAt, sections * SectionSize);
    if (!table) {
        return Incomplete(file.Size());
    }
    for (std::size_t section = 0; section < sections; ++section) {
        const std::size_t at = section * SectionSize;
        const std::uint64_t length = Number(*table, at + 16, 4, false);
        const std::uint64_t offset = Number(*table, at + 20, 4, false);
        if (length != 0 && !file.Holds(offset, length)) {
            return Incomplete(file.Size());
        }
    }
    return {};
}

}  // namespace

std::string ModuleFileProblem(const std::string& path) {
    OpenedFile opened(path);
    switch (opened.Kind()) {
        case FileKind::Missing:
            return {};
        case FileKind::Regular:
            break;
        case FileKind::Folder:
            return "is a folder, not a module file";
        case FileKind::Fifo:
            return "is a FIFO, not a module file";
        case FileKind::Device:
            return "is a device, not a module file";
        case FileKind::Other:
            return "is not a regular file";
    }
    const std::uint64_t size = opened.Size();
    if (size == 0) {
        return "is empty";
    }
    // Both headers lie in the first 64 bytes: the ELF header whole, the DOS
    // header with where its PE header is.
    FileBytes file(opened);
    const auto read = file.At(0, static_cast<std::size_t>(std::min<std::uint64_t>(size, HeadSize)));
    if (!read) {
        return {};
    }
    const std::vector<std::uint8_t>& head = *read;
    if (head.size() >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') {
        return ElfProblem(file, head);
    }
    if (head.size() >= 2 && head[0] == 'M' && head[1] == 'Z') {
        return PeProblem(file, head);
    }
    return "is not a plug-in module: it is neither an ELF nor a PE library";
}

}  // namespace glyphset::host
