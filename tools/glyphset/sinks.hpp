// Where labelling and conversion hand what they find: the console, with a
// progress line on a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "convert/convert.hpp"
#include "label/labeller.hpp"
#include "output/console_system.hpp"
#include "output/progress.hpp"

namespace glyphset::tool {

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
