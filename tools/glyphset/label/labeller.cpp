#include "label/labeller.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "label/asking.hpp"

namespace glyphset::tool {
namespace {

std::thread StartStdThread(std::function<void()> work) {
    return std::thread(std::move(work));
}

// How often a wait for a batch shows progress, so that slow files still
// show movement.
constexpr std::chrono::milliseconds ProgressEvery{100};
// Workers for the first batch; more join while the walk has to wait for them.
constexpr std::size_t FirstWorkers = 4;
// Files of one folder a worker takes at once.
constexpr std::size_t RunLength = 64;

}  // namespace

Labeller::HeldFolder::~HeldFolder() {
    ReleaseFolder(descriptor_);
}

Labeller::Labeller(Ask ask, LabelSettings settings, LabelSink& sink, std::size_t batchSize, StartThread start)
    : ask_(std::move(ask)),
      settings_(settings),
      sink_(sink),
      batchSize_(std::max<std::size_t>(batchSize, 1)),
      start_(start ? std::move(start) : StartThread(StartStdThread)),
      mostFolders_(settings_.foldersPerBatch),
      wanted_(std::min<std::size_t>(std::max(settings_.jobs, 1U), FirstWorkers)) {
    batch_.reserve(batchSize_);
}

Labeller::~Labeller() {
    // A run that stops early (an output error) still lets its workers end,
    // which use this object; nothing more is printed.
    {
        const std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
}

void Labeller::Add(std::string path) {
    Push(Entry{std::move(path), {}, {}, {}, {}, false});
}

void Labeller::Problem(std::string path, std::string reason) {
    Push(Entry{std::move(path), std::move(reason), {}, {}, {}, false});
}

void Labeller::File(const Found& found) {
    if (found.folder < 0) {
        Add(found.path);
        return;
    }
    if (!folder_ || found.visit != folderVisit_) {
        // A batch holds a bounded number of folders: past it, it is sent
        // off, and the folders of batches already printed are given back.
        if (foldersInBatch_ >= mostFolders_) {
            Launch();
        }
        folder_.reset();
        const int held = mostFolders_ > 0 ? HoldFolder(found.folder) : -1;
        if (held < 0) {
            // No descriptor to spare: asked now, while the walk's own
            // descriptor still holds the folder.
            Answer answer = ask_(NameWithin(walkPlace_, found.folder, found.name, found.path));
            Push(Entry{found.path, std::move(answer.problem), std::move(answer.label), {}, {}, true, answer.leftOut});
            return;
        }
        folder_ = std::make_shared<const HeldFolder>(held);
        folderVisit_ = found.visit;
        ++foldersInBatch_;
    }
    Push(Entry{found.path, {}, {}, folder_, found.name, false});
}

void Labeller::Push(Entry entry) {
    batch_.push_back(std::move(entry));
    if (batch_.size() >= batchSize_) {
        Launch();
    }
}

void Labeller::Flush() {
    Launch();
    Land();
}

void Labeller::Launch() {
    Land();
    if (batch_.empty()) {
        return;
    }
    flight_ = std::make_unique<Flight>();
    Flight& flight = *flight_;
    flight.entries.swap(batch_);
    batch_.reserve(batchSize_);
    // The walk's next file starts the next batch's folders; the batch in
    // flight keeps its own.
    folder_.reset();
    foldersInBatch_ = 0;
    // Runs of one folder's files, so that a worker moves into a folder once
    // for many files; short enough that a large folder is shared out.
    const Entry* before = nullptr;
    for (std::size_t i = 0; i < flight.entries.size(); ++i) {
        const Entry& entry = flight.entries[i];
        if (before == nullptr || entry.folder != before->folder || i - flight.runs.back() == RunLength) {
            flight.runs.push_back(i);
        }
        before = &entry;
    }
    Hire(std::min(wanted_, flight.runs.size()));
    if (workers_.empty()) {
        // No thread at all: this one asks, from the place it is in.
        Work(flight, walkPlace_);
        flight.done = true;
        return;
    }
    {
        const std::lock_guard<std::mutex> hold(lock_);
        current_ = &flight;
        ++generation_;
        pending_ = workers_.size();
    }
    wake_.notify_all();
}

void Labeller::Hire(std::size_t wanted) {
    while (workers_.size() < wanted) {
        // A thread the system will not give (a process or memory limit)
        // leaves its share to the threads that exist.
        try {
            const std::uint64_t seen = generation_;
            workers_.push_back(start_([this, seen] { Serve(seen); }));
        } catch (const std::exception&) {
            break;
        }
    }
}

void Labeller::Serve(std::uint64_t seen) noexcept {
    AskingPlace place = TakeOwnPlace();
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        wake_.wait(hold, [this, seen] { return stopping_ || generation_ != seen; });
        if (generation_ == seen) {
            break;  // stopping, and nothing more to ask
        }
        seen = generation_;
        Flight& flight = *current_;
        hold.unlock();
        Work(flight, place);
        // The folders of this batch go back once it is printed: their
        // numbers may stand for other folders in the next.
        ForgetFolders(place);
        hold.lock();
        if (--pending_ == 0) {
            finished_.notify_all();
        }
    }
    hold.unlock();
    LeavePlace(place);
}

void Labeller::Work(Flight& flight, AskingPlace& place) noexcept {
    // A worker's failure stops every worker and is raised by Land, never
    // inside a thread, where it would end the program.
    try {
        for (std::size_t run = flight.next++; run < flight.runs.size(); run = flight.next++) {
            const std::size_t end = run + 1 < flight.runs.size() ? flight.runs[run + 1] : flight.entries.size();
            for (std::size_t i = flight.runs[run]; i < end; ++i) {
                Entry& entry = flight.entries[i];
                if (entry.problem.empty() && !entry.answered) {
                    const int held = entry.folder ? entry.folder->Descriptor() : -1;
                    Answer answer = ask_(NameWithin(place, held, entry.name, entry.path));
                    entry.label = std::move(answer.label);
                    entry.problem = std::move(answer.problem);
                    entry.leftOut = answer.leftOut;
                }
                ++flight.answered;
            }
        }
    } catch (...) {
        const std::lock_guard<std::mutex> hold(lock_);
        if (!flight.failure) {
            flight.failure = std::current_exception();
        }
        flight.next = flight.runs.size();
    }
}

void Labeller::Land() {
    if (!flight_) {
        return;
    }
    if (!flight_->done) {
        std::unique_lock<std::mutex> hold(lock_);
        // The walk waits for the workers: more of them may help, up to the
        // jobs asked for.  Where the walk is what keeps them waiting, more
        // threads would only take processors from it.
        if (pending_ != 0) {
            wanted_ = std::min<std::size_t>(wanted_ * 2, std::max(settings_.jobs, 1U));
        }
        // By the system clock: waits timed by the steady clock need a call
        // that glibc 2.17 lacks, and a jump of the clock only moves when
        // progress is shown.
        while (!finished_.wait_until(hold, std::chrono::system_clock::now() + ProgressEvery,
                                     [this] { return pending_ == 0; })) {
            sink_.Progress(done_ + flight_->answered);
        }
        current_ = nullptr;
    }
    const std::unique_ptr<Flight> landed = std::move(flight_);
    if (landed->failure) {
        std::rethrow_exception(landed->failure);
    }
    Print(landed->entries);
}

void Labeller::Print(std::vector<Entry>& entries) {
    std::string out;
    for (Entry& entry : entries) {
        // The folder goes back as soon as its last file is done with.
        entry.folder.reset();
        if (!entry.problem.empty()) {
            sink_.Write(out);
            out.clear();
            sink_.Report(entry.path, entry.problem);
            failed_ = true;
            continue;
        }
        ++done_;
        if (entry.leftOut) {
            continue;
        }
        ++counts_[entry.label];
        if (!settings_.quiet) {
            AppendRecord(out, settings_.style, entry.path, entry.label);
        }
    }
    sink_.Write(out);
    sink_.Progress(done_);
}

}  // namespace glyphset::tool
