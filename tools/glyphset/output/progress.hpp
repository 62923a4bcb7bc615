// The progress line -q draws on a terminal.
#pragma once

#include <chrono>
#include <cstddef>

namespace glyphset::tool {

// A line on standard error, rewritten in place, while -q keeps standard
// output quiet on a long run.  SIGINT and SIGTERM clear it too.
class Progress {
public:
    explicit Progress(bool shown);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress();

    void Update(std::size_t done);
    void Clear() const;

private:
    bool shown_;
    bool escapes_;           // the console reads escape sequences: else cleared with spaces
    std::size_t width_ = 0;  // the widest line drawn
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_ = start_;
};

}  // namespace glyphset::tool
