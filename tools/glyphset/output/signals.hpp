// What an interrupt does to the output: the progress line is cleared first.
#pragma once

#include <csignal>

namespace glyphset::tool {

// SIGINT and SIGTERM (Ctrl-C, Ctrl-Break) clear the progress line when
// `lineDrawn` says one is drawn, then end the program as the signal would.
void ClearLineOnInterrupt(const volatile std::sig_atomic_t* lineDrawn) noexcept;

}  // namespace glyphset::tool
