#include <unistd.h>

#include <csignal>
#include <initializer_list>

#include "output/signals.hpp"

namespace glyphset::tool {

namespace {

// Set once, before any signal can arrive; read by the handler alone.
const volatile std::sig_atomic_t* progressLineDrawn = nullptr;

extern "C" void ClearLineAndEnd(int signal) {
    if (progressLineDrawn != nullptr && *progressLineDrawn != 0) {
        static constexpr char Clear[] = "\r\033[K";
        static_cast<void>(::write(STDERR_FILENO, Clear, sizeof Clear - 1));
    }
    // The handler was reset on entry: the signal, raised again, ends the
    // program as it would have, once the handler returns.
    static_cast<void>(::raise(signal));
}

}  // namespace

void ClearLineOnInterrupt(const volatile std::sig_atomic_t* lineDrawn) noexcept {
    progressLineDrawn = lineDrawn;
    struct sigaction action {};
    action.sa_handler = ClearLineAndEnd;
    action.sa_flags = static_cast<int>(SA_RESETHAND);
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM}) {
        struct sigaction previous {};
        // A signal the shell told the program to ignore stays ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            ::sigaction(signal, &action, nullptr);
        }
    }
}

}  // namespace glyphset::tool
