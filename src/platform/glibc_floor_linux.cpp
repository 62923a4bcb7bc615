// The file-status calls at the oldest C library the Linux builds support.
//
// Since glibc 2.33 `stat`, `fstat` and their kin are symbols of their own,
// versioned GLIBC_2.33; before that they were inline wrappers around
// `__xstat` and friends.  A module built here would therefore need glibc
// 2.33, and a host on an older system could not load it.  The build links
// with `--wrap` for each of these names (see GLYPHSET_GLIBC_FLOOR_WRAPS),
// which sends every call, also those inside static libraries, to the
// `__wrap_` functions below.  They ask the kernel directly through
// `syscall`, which glibc has exported since its first version on every
// architecture: the kernel's `struct stat` is glibc's own on x86-64 and
// aarch64, the only Linux targets.  Headers older or newer, the result
// needs only GLIBC_2.2.5 (x86-64) or GLIBC_2.17 (aarch64).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#if !defined(__x86_64__) && !defined(__aarch64__)
#error "the kernel's struct stat is glibc's only on x86-64 and aarch64; check before adding a target"
#endif

namespace {

int StatAt(int folder, const char* name, struct stat* info, int flags) noexcept {
    return static_cast<int>(::syscall(SYS_newfstatat, folder, name, info, flags));
}

}  // namespace

// The linker's --wrap and the C library choose these names, not us.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {

int __wrap_stat(const char* name, struct stat* info) noexcept {
    return StatAt(AT_FDCWD, name, info, 0);
}
int __wrap_stat64(const char* name, struct stat* info) noexcept {
    return StatAt(AT_FDCWD, name, info, 0);
}
int __wrap_lstat(const char* name, struct stat* info) noexcept {
    return StatAt(AT_FDCWD, name, info, AT_SYMLINK_NOFOLLOW);
}
int __wrap_lstat64(const char* name, struct stat* info) noexcept {
    return StatAt(AT_FDCWD, name, info, AT_SYMLINK_NOFOLLOW);
}
int __wrap_fstat(int fd, struct stat* info) noexcept {
    return static_cast<int>(::syscall(SYS_fstat, fd, info));
}
int __wrap_fstat64(int fd, struct stat* info) noexcept {
    return static_cast<int>(::syscall(SYS_fstat, fd, info));
}
int __wrap_fstatat(int folder, const char* name, struct stat* info, int flags) noexcept {
    return StatAt(folder, name, info, flags);
}
int __wrap_fstatat64(int folder, const char* name, struct stat* info, int flags) noexcept {
    return StatAt(folder, name, info, flags);
}

}  // extern "C"
// NOLINTEND(bugprone-reserved-identifier)
