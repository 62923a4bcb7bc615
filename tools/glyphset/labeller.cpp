#include "labeller.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

#include "names.hpp"

namespace glyphset::tool {
namespace {

std::thread StartStdThread(std::function<void()> work) {
    return std::thread(std::move(work));
}

}  // namespace

Labeller::Labeller(Ask ask, LabelSettings settings, LabelSink& sink, std::size_t batchSize, StartThread start)
    : ask_(std::move(ask)),
      settings_(std::move(settings)),
      sink_(sink),
      batchSize_(std::max<std::size_t>(batchSize, 1)),
      start_(start ? std::move(start) : StartThread(StartStdThread)) {
    batch_.reserve(batchSize_);
}

void Labeller::Add(std::string path) {
    Push(Entry{std::move(path), {}, {}});
}

void Labeller::Problem(std::string path, std::string reason) {
    Push(Entry{std::move(path), std::move(reason), {}});
}

void Labeller::Push(Entry entry) {
    batch_.push_back(std::move(entry));
    if (batch_.size() >= batchSize_) {
        Flush();
    }
}

void Labeller::Flush() {
    LabelBatch();
    std::string out;
    for (const Entry& entry : batch_) {
        if (!entry.problem.empty()) {
            sink_.Write(out);
            out.clear();
            sink_.Report(entry.path, entry.problem);
            failed_ = true;
            continue;
        }
        ++done_;
        if (!settings_.only.empty() && settings_.only.find(entry.label) == settings_.only.end()) {
            continue;
        }
        ++counts_[entry.label];
        if (!settings_.quiet) {
            // JSON is Unicode: a name in a code page goes out as the UTF-8
            // it stands for.
            if (settings_.style.form == Form::Json) {
                AppendRecord(out, settings_.style, NameAsUtf8(entry.path), entry.label);
            } else {
                AppendRecord(out, settings_.style, entry.path, entry.label);
            }
        }
    }
    sink_.Write(out);
    batch_.clear();
    sink_.Progress(done_);
}

void Labeller::LabelBatch() {
    std::atomic<std::size_t> next{0};
    std::mutex failureLock;
    std::exception_ptr failure;
    // Only the calling thread reports progress, so slow files still show
    // movement within a batch.  A worker's failure stops every worker and
    // is raised here, never inside a thread, where it would end the program.
    auto work = [&](bool reportsProgress) noexcept {
        try {
            for (std::size_t i = next++; i < batch_.size(); i = next++) {
                if (batch_[i].problem.empty()) {
                    Answer answer = ask_(batch_[i].path);
                    batch_[i].label = std::move(answer.label);
                    batch_[i].problem = std::move(answer.problem);
                }
                if (reportsProgress && i % 64 == 0) {
                    sink_.Progress(done_ + i);
                }
            }
        } catch (...) {
            const std::lock_guard<std::mutex> hold(failureLock);
            if (!failure) {
                failure = std::current_exception();
            }
            next = batch_.size();
        }
    };
    const std::size_t threads = std::min<std::size_t>(settings_.jobs, batch_.size());
    std::vector<std::thread> pool;
    if (threads > 1) {
        pool.reserve(threads - 1);
    }
    for (std::size_t t = 1; t < threads; ++t) {
        // A thread the system will not give (a process or memory limit)
        // leaves its share to the threads that exist.
        try {
            pool.push_back(start_([&work] { work(false); }));
        } catch (const std::exception&) {
            break;
        }
    }
    work(true);
    for (std::thread& thread : pool) {
        thread.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace glyphset::tool
