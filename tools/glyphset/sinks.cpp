/*
 * Passes records, messages and progress counts on to the console functions, keeping the progress
 * line out of their way.
 */
#include "sinks.hpp"

#include "output/console.hpp"
#include "output/escaping.hpp"

namespace glyphset::tool {

namespace {

// A message about one path goes out after every line before it, and over no
// progress line.
void ComplainAfterOutput(const Progress& progress, const std::string& text) {
    // Output is flushed first because the message takes another stream, and could otherwise
    // overtake records still held back.
    FlushOutput();
    progress.Clear();
    Complain(text);
}

}  // namespace

void ConsoleSink::Write(std::string_view records) {
    // The qualifier is needed: inside the class, plain Write finds the member.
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
    // The newline is added after escaping, or it would itself be shown as \n.
    tool::Write((escape_ ? EscapeControls(text) : text) + "\n");
}

void ConvertConsole::Skipped(const std::string& path, const std::string& why) {
    ComplainAfterOutput(progress_, path + ": " + why);
}

void ConvertConsole::Progress(std::size_t done) {
    progress_.Update(done);
}

}  // namespace glyphset::tool
