// GoogleTest echoes every failed or skipped check to a debugger through
// OutputDebugStringA, which raises a debug-print exception (0x40010006) and
// catches it again.  32-bit Wine under qemu user emulation cannot unwind that
// exception: the test program dies at the first skip or failure instead of
// reporting it.  No debugger watches these runs, so the Windows test programs
// send the call nowhere; their output to the console is unchanged.
#include <windows.h>

#include "import_patch.hpp"

namespace {

void WINAPI IgnoreDebugString(LPCSTR /*text*/) {}

const glyphset::testing::ImportPatch QuietDebugOutput(::GetModuleHandleA(nullptr), "KERNEL32.dll", "OutputDebugStringA",
                                                      reinterpret_cast<void*>(&IgnoreDebugString));

}  // namespace
