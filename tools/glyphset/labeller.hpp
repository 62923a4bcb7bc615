// Labels the files the walk finds, in batches: each batch is asked of the
// module on a few threads, then printed in the order it was gathered, so
// that output flows on huge trees, memory stays bounded and the order never
// depends on the threads.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "options.hpp"
#include "records.hpp"
#include "walk.hpp"

namespace glyphset::tool {

// Where a labeller's results go.
class LabelSink {
public:
    LabelSink() = default;
    LabelSink(const LabelSink&) = delete;
    LabelSink& operator=(const LabelSink&) = delete;
    virtual ~LabelSink() = default;

    // Records to print; may throw to stop the run.
    virtual void Write(std::string_view records) = 0;
    // A path that could not be looked at, with the reason; everything
    // written before it is out by then.
    virtual void Report(const std::string& path, const std::string& problem) = 0;
    // How many files are done so far; called from one thread only.
    virtual void Progress(std::size_t /*done*/) {}
    // Everything written so far should reach its reader now.
    virtual void Flush() {}
};

// The module's answer for one path, or why there is none to trust.
struct Answer {
    Answer(std::string givenLabel = {}, std::string givenProblem = {})  // NOLINT(google-explicit-constructor)
        : label(std::move(givenLabel)), problem(std::move(givenProblem)) {}
    std::string label;
    std::string problem;  // set: the answer cannot be trusted, and this says why
};

// Takes what the walk finds.
class Labeller final : public WalkSink {
public:
    // The module's answer for one path; called from several threads at once.
    using Ask = std::function<Answer(const std::string& path)>;
    // Starts a worker thread; throws std::system_error when it cannot.
    using StartThread = std::function<std::thread(std::function<void()>)>;

    static constexpr std::size_t DefaultBatchSize = 4096;

    Labeller(Ask ask, LabelSettings settings, LabelSink& sink, std::size_t batchSize = DefaultBatchSize,
             StartThread start = StartThread{});

    void Add(std::string path);
    // A problem keeps its place among the labels: it is reported when its
    // batch is printed.
    void Problem(std::string path, std::string reason) override;
    // Labels and prints what is gathered.
    void Flush();

    void File(const Found& found) override { Add(found.path); }
    // Names come slowly: what has come is labelled and shown at once.
    void Pause() override {
        Flush();
        sink_.Flush();
    }

    // The files counted per label (those --only lets through).
    [[nodiscard]] const LabelCounts& Counts() const noexcept { return counts_; }
    [[nodiscard]] bool Failed() const noexcept { return failed_; }

private:
    struct Entry {
        std::string path;
        std::string problem;
        std::string label;
    };

    void Push(Entry entry);
    void LabelBatch();

    Ask ask_;
    LabelSettings settings_;
    LabelSink& sink_;
    std::size_t batchSize_;
    StartThread start_;
    std::vector<Entry> batch_;
    LabelCounts counts_;
    std::size_t done_ = 0;
    bool failed_ = false;
};

}  // namespace glyphset::tool
