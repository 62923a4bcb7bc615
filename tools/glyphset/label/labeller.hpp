// Labels the files the walk finds, in batches: each batch is asked of the
// module on a few threads while the walk gathers the next, then printed in
// the order it was gathered, so that output flows on huge trees, memory
// stays bounded and the order never depends on the threads.  A file the
// walk found in a folder it held open is asked about through that folder,
// which the batch holds until it is done, never by its path: a folder above
// it swapped for a link meanwhile cannot lead the question elsewhere.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "label/answer.hpp"
#include "label/asking.hpp"
#include "label/label_settings.hpp"
#include "output/records.hpp"
#include "walk/walk.hpp"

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

// Takes what the walk finds.
class Labeller final : public WalkSink {
public:
    // The module's answer for one file, handed the name that leads to it
    // from the asking thread (a path, or a name within a held folder);
    // called from several threads at once.
    using Ask = std::function<Answer(const std::string& name)>;
    // Starts a worker thread; throws std::system_error when it cannot.
    using StartThread = std::function<std::thread(std::function<void()>)>;

    static constexpr std::size_t DefaultBatchSize = 4096;

    Labeller(Ask ask, LabelSettings settings, LabelSink& sink, std::size_t batchSize = DefaultBatchSize,
             StartThread start = StartThread{});
    Labeller(const Labeller&) = delete;
    Labeller& operator=(const Labeller&) = delete;
    ~Labeller() override;

    // A file asked about by its path.
    void Add(std::string path);
    // A problem keeps its place among the labels: it is reported when its
    // batch is printed.
    void Problem(std::string path, std::string reason) override;
    // Labels and prints what is gathered.
    void Flush();

    void File(const Found& found) override;
    // Names come slowly: what has come is labelled and shown at once.
    void Pause() override {
        Flush();
        sink_.Flush();
    }

    // The files counted per label (those the answers did not leave out).
    [[nodiscard]] const LabelCounts& Counts() const noexcept { return counts_; }
    [[nodiscard]] bool Failed() const noexcept { return failed_; }

private:
    // A folder of the walk, held by its own descriptor for the batches that
    // ask about its files.
    class HeldFolder {
    public:
        explicit HeldFolder(int descriptor) noexcept : descriptor_(descriptor) {}
        HeldFolder(const HeldFolder&) = delete;
        HeldFolder& operator=(const HeldFolder&) = delete;
        ~HeldFolder();
        [[nodiscard]] int Descriptor() const noexcept { return descriptor_; }

    private:
        int descriptor_;
    };

    struct Entry {
        std::string path;
        std::string problem;
        std::string label;
        std::shared_ptr<const HeldFolder> folder;  // none: asked by `path`
        std::string name;                          // within `folder`
        bool answered = false;                     // asked already, as the walk handed it over
        bool leftOut = false;                      // by --only
    };

    // A batch being asked about on worker threads while the walk goes on,
    // in runs of files of one folder.
    struct Flight {
        std::vector<Entry> entries;
        std::vector<std::size_t> runs;  // where each run begins
        std::atomic<std::size_t> next{0};
        std::atomic<std::size_t> answered{0};
        std::exception_ptr failure;  // guarded by lock_
        bool done = false;           // asked already, by the thread that gathered it
    };

    void Push(Entry entry);
    // Hands the gathered batch to the workers, once the one before it is printed.
    void Launch();
    // Waits for the batch in flight and prints it.
    void Land();
    // Starts workers up to `wanted`; those the system refuses are not started.
    void Hire(std::size_t wanted);
    void Serve(std::uint64_t seen) noexcept;
    void Work(Flight& flight, AskingPlace& place) noexcept;
    void Print(std::vector<Entry>& entries);

    Ask ask_;
    LabelSettings settings_;
    LabelSink& sink_;
    std::size_t batchSize_;
    StartThread start_;
    std::vector<Entry> batch_;
    std::shared_ptr<const HeldFolder> folder_;  // the folder of the walk's last file
    std::uint64_t folderVisit_ = 0;
    // Where the walk's own thread asks from when no worker does: the
    // folder the program began in, never moved out of.
    AskingPlace walkPlace_;
    // Folders a batch holds at most (LabelSettings::foldersPerBatch): one more
    // ends the batch early, so that the descriptors held stay few whatever
    // the tree's shape.
    std::size_t mostFolders_;
    std::size_t foldersInBatch_ = 0;
    std::unique_ptr<Flight> flight_;
    // The workers, started once for the whole run: each takes a descriptor
    // table and a working folder of its own once, not for every batch.
    std::vector<std::thread> workers_;
    std::size_t wanted_;  // workers the next batch may have
    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    Flight* current_ = nullptr;     // what the workers ask about
    std::uint64_t generation_ = 0;  // counts the batches handed to the workers
    std::size_t pending_ = 0;       // workers not done with `current_`
    bool stopping_ = false;
    LabelCounts counts_;
    std::size_t done_ = 0;
    bool failed_ = false;
};

}  // namespace glyphset::tool
