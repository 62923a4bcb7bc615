#include <io.h>

#include <csignal>
#include <cstdlib>

#include "output/signals.hpp"

namespace glyphset::tool {

namespace {

const volatile std::sig_atomic_t* progressLineDrawn = nullptr;

extern "C" void ClearLineAndEnd(int signal) {
    if (progressLineDrawn != nullptr && *progressLineDrawn != 0) {
        // Spaces clear the line on every console, with escape sequences or without.
        static constexpr char Clear[] = "\r                                                            \r";
        static_cast<void>(::_write(2, Clear, sizeof Clear - 1));
    }
    // The status a POSIX shell shows for a program the signal ended.
    ::_exit(128 + signal);
}

}  // namespace

void ClearLineOnInterrupt(const volatile std::sig_atomic_t* lineDrawn) noexcept {
    progressLineDrawn = lineDrawn;
    std::signal(SIGINT, ClearLineAndEnd);
    std::signal(SIGTERM, ClearLineAndEnd);
}

}  // namespace glyphset::tool
