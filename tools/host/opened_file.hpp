// A file opened once by name for looking and reading, so that what is
// judged is what was opened, even when the name is swapped meanwhile.  One
// implementation per system, beside that system's loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace glyphset::host {

enum class FileKind { Missing, Regular, Folder, Fifo, Device, Other };

class OpenedFile {
public:
    // Never waits: not for a FIFO's writer, nor for a terminal's carrier.
    // A FIFO or device is never opened for reading (opening one acts on
    // it).  The path is UTF-8 on Windows, bytes elsewhere.
    explicit OpenedFile(const std::string& path) noexcept;
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    OpenedFile(OpenedFile&&) = delete;
    OpenedFile& operator=(OpenedFile&&) = delete;

    // Missing also when it could not be opened or looked at.
    [[nodiscard]] FileKind Kind() const noexcept { return kind_; }
    [[nodiscard]] std::uint64_t Size() const noexcept { return size_; }
    // Exactly `length` bytes at `offset` into `into`; false when the file
    // gives fewer (or is no regular file).
    [[nodiscard]] bool ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t length) const noexcept;

private:
    // Each system keeps what it opened in its own kind of slot; the other
    // one stays unused.
    [[maybe_unused]] int descriptor_ = -1;     // POSIX
    [[maybe_unused]] void* handle_ = nullptr;  // Windows: a HANDLE
    FileKind kind_ = FileKind::Missing;
    std::uint64_t size_ = 0;
};

}  // namespace glyphset::host
