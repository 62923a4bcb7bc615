// The console: records to standard output, messages to standard error, and
// the progress line -q draws on a terminal.
#pragma once

#include <chrono>
#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>

#include "convert.hpp"
#include "label/labeller.hpp"
#include "output/console_system.hpp"
#include "output/records.hpp"

namespace glyphset::tool {

// Standard output could not be written: the run stops there.
struct WriteError {
    int error = 0;
};

// Writes to standard output (names as the tool keeps them, in the bytes
// `bytes` says where it is no console); throws WriteError at the first
// failure.
void Write(std::string_view text, TextBytes bytes = TextBytes::ConsoleCodePage);
void FlushOutput();

// "glyphset: TEXT" on standard error.  On a terminal the names in it are
// escaped like those on standard output, so that none can move the cursor.
void Complain(const std::string& text);

// Text on standard error, where it is part of the output (the summary of
// -0); false when it could not be written.
[[nodiscard]] bool WriteErrorStream(std::string_view text);

// The summary of a labelling run (--summary), after its records: on
// standard output, or on standard error where standard output holds
// NUL-ended records only (-0).  False when standard error could not be
// written; a failure on standard output throws WriteError.
bool WriteSummary(const RecordStyle& style, bool quiet, const LabelCounts& counts);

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

// Where the labels go: records to standard output, problems to standard
// error once what came before them is out, progress to a terminal.
class ConsoleSink final : public LabelSink {
public:
    ConsoleSink(bool showProgress, TextBytes bytes) : progress_(showProgress), bytes_(bytes) {}

    void Write(std::string_view records) override;
    void Report(const std::string& path, const std::string& problem) override;
    void Progress(std::size_t done) override;
    void Flush() override;

    void ClearProgress();

private:
    tool::Progress progress_;
    TextBytes bytes_;
};

// Where the conversion's lines go: what it converts (or would) to standard
// output, each file it leaves alone to standard error, progress to a
// terminal while -q keeps standard output quiet.
class ConvertConsole final : public ConvertReport {
public:
    ConvertConsole(bool showProgress, bool escape) : progress_(showProgress), escape_(escape) {}

    void Line(const std::string& text) override;
    void Skipped(const std::string& path, const std::string& why) override;
    void Progress(std::size_t done) override;

private:
    tool::Progress progress_;
    bool escape_;
};

}  // namespace glyphset::tool
