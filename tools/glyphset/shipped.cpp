#include "shipped.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>

#include "names.hpp"

namespace glyphset::tool {
namespace {

namespace fs = std::filesystem;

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
constexpr std::string_view Here = "this processor";
#endif

#if defined(_WIN32)
constexpr std::string_view HereSystem = "Windows";
#else
constexpr std::string_view HereSystem = "Linux";
#endif

template <std::size_t N>
std::string_view NameOf(const std::array<Machine, N>& machines, std::uint16_t code) {
    for (const Machine& machine : machines) {
        if (machine.code == code) {
            return machine.name;
        }
    }
    return {};
}

std::uint16_t Read16(const std::uint8_t* bytes, bool bigEndian) {
    return bigEndian ? static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1])
                     : static_cast<std::uint16_t>(bytes[1] << 8 | bytes[0]);
}

std::uint32_t Read32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::string Built(std::string_view system, std::string_view format, std::string_view machine, std::uint16_t code) {
    std::string text = "is a " + std::string(system) + " module (" + std::string(format) + ") for ";
    if (machine.empty()) {
        text += "machine type " + std::to_string(code);
    } else {
        text += machine;
    }
    return text + ", and this glyphset runs on " + std::string(HereSystem) + " on " + std::string(Here) +
           ": use the module built for it";
}

}  // namespace

std::vector<std::string> ShippedPlaces(const std::string& programFile, const std::string& name,
                                       const std::string& installedFolder) {
    if (programFile.empty()) {
        return {};
    }
    const fs::path folder = PathOf(programFile).parent_path();
#if defined(_WIN32)
    // Windows archives keep everything in one folder.
    static_cast<void>(installedFolder);
    return {NameOf(folder / name)};
#else
    return {NameOf(folder / name), NameOf((folder / installedFolder / name).lexically_normal())};
#endif
}

std::optional<fs::path> FirstShipped(const std::vector<std::string>& places, bool folder) {
    std::error_code ec;
    for (const std::string& name : places) {
        const fs::path place = PathOf(name);
        if (folder ? fs::is_directory(place, ec) : fs::exists(place, ec)) {
            fs::path real = fs::canonical(place, ec);
            return ec ? place : real;
        }
    }
    return std::nullopt;
}

std::string ForeignModule(const std::string& path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenForReading(path), std::fclose);
    if (!file) {
        return {};
    }
    std::array<std::uint8_t, 512> head{};
    const std::size_t got = std::fread(head.data(), 1, head.size(), file.get());
    if (got >= 20 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') {
        const std::uint16_t code = Read16(&head[18], head[5] == 2);
        const std::string_view machine = NameOf(ElfMachines, code);
#if defined(_WIN32)
        return Built("Linux", "ELF", machine, code);
#else
        return machine == Here ? std::string{} : Built("Linux", "ELF", machine, code);
#endif
    }
    if (got >= 0x40 && head[0] == 'M' && head[1] == 'Z') {
        const std::uint32_t pe = Read32(&head[0x3C]);
        if (pe + 6 <= got && head[pe] == 'P' && head[pe + 1] == 'E' && head[pe + 2] == 0 && head[pe + 3] == 0) {
            const std::uint16_t code = Read16(&head[pe + 4], false);
            const std::string_view machine = NameOf(PeMachines, code);
#if defined(_WIN32)
            return machine == Here ? std::string{} : Built("Windows", "PE", machine, code);
#else
            return Built("Windows", "PE", machine, code);
#endif
        }
    }
    return "is not a plug-in module: it is neither an ELF nor a PE library";
}

}  // namespace glyphset::tool
