// The module's entry point on Windows.  It has no C runtime to start: no
// constructors, no per-thread data, nothing to release, so every
// notification is simply accepted.
#include <windows.h>

extern "C" BOOL WINAPI GlyphsetDllEntry(HINSTANCE /*module*/, DWORD /*reason*/, LPVOID /*reserved*/) {
    return TRUE;
}
