#include "output/progress.hpp"

#include <algorithm>
#include <csignal>
#include <string>

#include "output/console.hpp"
#include "output/console_system.hpp"
#include "output/signals.hpp"

namespace glyphset::tool {
namespace {

constexpr auto ProgressInterval = std::chrono::milliseconds(250);

// Whether a progress line stands on the terminal: the one thing a signal
// handler reads, so it is of the one type such a handler may read.
volatile std::sig_atomic_t progressDrawn = 0;

}  // namespace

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

}  // namespace glyphset::tool
