// The console: records to standard output, messages to standard error.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace glyphset::tool
