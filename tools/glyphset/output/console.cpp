#include "output/console.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "output/console_system.hpp"
#include "output/escaping.hpp"
#include "output/records.hpp"

namespace glyphset::tool {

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
