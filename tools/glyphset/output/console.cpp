#include "output/console.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "output/console_system.hpp"
#include "output/escaping.hpp"
#include "output/records.hpp"
#include "output/signals.hpp"

namespace glyphset::tool {
namespace {

constexpr auto ProgressInterval = std::chrono::milliseconds(250);

// Whether a progress line stands on the terminal: the one thing a signal
// handler reads, so it is of the one type such a handler may read.
volatile std::sig_atomic_t progressDrawn = 0;

}  // namespace

void Write(std::string_view text, TextBytes bytes) {
    if (!WriteText(stdout, text, bytes)) {
        throw WriteError{errno};
    }
}

void FlushOutput() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        throw WriteError{errno};
    }
}

void Complain(const std::string& text) {
    const bool escape = NamesHoldControls() && IsTerminal(stderr);
    std::string line = "glyphset: ";
    line.append(escape ? EscapeControls(text) : text).append("\n");
    // A name read from a UTF-16 list may hold U+0000: the message names it
    // whole instead of ending there.
    for (std::size_t at = line.find('\0'); at != std::string::npos; at = line.find('\0', at)) {
        line.replace(at, 1, "<U+0000>");
    }
    static_cast<void>(WriteText(stderr, line, TextBytes::ConsoleCodePage));
    // Windows' C library buffers standard error when it is no console: the
    // message goes out now, in its place among the lines of standard output.
    std::fflush(stderr);
}

bool WriteErrorStream(std::string_view text) {
    return WriteText(stderr, text, TextBytes::ConsoleCodePage) && std::fflush(stderr) == 0 && std::ferror(stderr) == 0;
}

Progress::Progress(bool shown) : shown_(shown), escapes_(shown && UseEscapeSequences(stderr)) {
    if (shown_) {
        ClearLineOnInterrupt(&progressDrawn);
    }
}

Progress::~Progress() {
    Clear();
}

void Progress::Update(std::size_t done) {
    if (!shown_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < ProgressInterval) {
        return;
    }
    last_ = now;
    const std::chrono::duration<double> took = now - start_;
    const double rate = took.count() > 0 ? static_cast<double>(done) / took.count() : 0.0;
    // Said before it is drawn: a signal in between clears a line that is
    // only partly there.
    progressDrawn = 1;
    const int width = std::fprintf(stderr, "\rglyphset: %zu files, %.0f files/s ", done, rate);
    std::fflush(stderr);
    width_ = std::max(width_, width > 0 ? static_cast<std::size_t>(width) : 0);
}

void Progress::Clear() const {
    if (progressDrawn != 0) {
        // A console without escape sequences is cleared with spaces.
        if (escapes_) {
            std::fputs("\r\033[K", stderr);
        } else {
            std::fprintf(stderr, "\r%*s\r", static_cast<int>(width_), "");
        }
        std::fflush(stderr);
        progressDrawn = 0;
    }
}

namespace {

// A message about one path goes out after every line before it, and over no
// progress line.
void ComplainAfterOutput(const Progress& progress, const std::string& text) {
    FlushOutput();
    progress.Clear();
    Complain(text);
}

}  // namespace

void ConsoleSink::Write(std::string_view records) {
    tool::Write(records, bytes_);
}

void ConsoleSink::Report(const std::string& path, const std::string& problem) {
    ComplainAfterOutput(progress_, path + ": " + problem);
}

void ConsoleSink::Progress(std::size_t done) {
    progress_.Update(done);
}

void ConsoleSink::Flush() {
    FlushOutput();
}

void ConsoleSink::ClearProgress() {
    progress_.Clear();
}

void ConvertConsole::Line(const std::string& text) {
    progress_.Clear();
    tool::Write((escape_ ? EscapeControls(text) : text) + "\n");
}

void ConvertConsole::Skipped(const std::string& path, const std::string& why) {
    ComplainAfterOutput(progress_, path + ": " + why);
}

void ConvertConsole::Progress(std::size_t done) {
    progress_.Update(done);
}

bool WriteSummary(const RecordStyle& style, bool quiet, const LabelCounts& counts) {
    const bool json = style.form == Form::Json;
    std::string text = style.form == Form::Columns && !quiet ? "\n" : "";
    AppendSummary(text, json, counts);
    if (style.form == Form::Null) {
        FlushOutput();
        return WriteErrorStream(text);
    }
    Write(text, json ? TextBytes::Utf8 : TextBytes::ConsoleCodePage);
    return true;
}

}  // namespace glyphset::tool
