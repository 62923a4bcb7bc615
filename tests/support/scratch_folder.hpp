// A folder of its own under the system's temporary folder (or another
// base), removed with everything in it when the object goes.  Tests and the benchmark write the
// files they hand to the module here.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace glyphset::testing {

class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view prefix,
                           const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
        const auto stamp = std::to_string(std::filesystem::file_time_type::clock::now().time_since_epoch().count());
        // A name nobody holds yet: create_directory says false when it exists.
        for (std::size_t attempt = 0; attempt < 1000; ++attempt) {
            path_ = base / (std::string(prefix) + "-" + stamp + "-" + std::to_string(attempt));
            if (std::filesystem::create_directory(path_)) {
                return;
            }
        }
        throw std::runtime_error("cannot create a temporary folder under " + base.string());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    [[nodiscard]] const std::filesystem::path& Path() const noexcept { return path_; }

    // Writes `bytes` to `name` inside the folder (subfolders must exist) and
    // returns the file's full name.
    std::string Write(const std::filesystem::path& name, std::string_view bytes) const {
        const std::filesystem::path path = path_ / name;
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            throw std::runtime_error("cannot write " + path.string());
        }
        return path.string();
    }

    // Writes each file, a name inside the folder and its bytes, making the
    // subfolders on the way: a small tree in one table.
    void WriteTree(std::initializer_list<std::pair<std::filesystem::path, std::string_view>> files) const {
        for (const auto& [name, bytes] : files) {
            std::filesystem::create_directories((path_ / name).parent_path());
            Write(name, bytes);
        }
    }

private:
    std::filesystem::path path_;
};

}  // namespace glyphset::testing
