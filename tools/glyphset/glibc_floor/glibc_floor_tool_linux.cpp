// What lets the statically linked C++ runtime of the released glyphset run
// on glibc 2.17 and later, as the module does.  Only release builds
// (GLYPHSET_PORTABLE) compile it.
//
// Built here, libstdc++, libgcc and crt1 ask for the newest versions of a
// few C library functions: glibc 2.33 made the file-status calls symbols of
// their own, glibc 2.34 moved the thread and dynamic-loading functions into
// libc.so.6 under new versions, and newer releases added others.  The build
// links with `--wrap` for every name defined below as `__wrap_NAME` (the
// list floor_wraps in CMakeLists.txt), so every call lands here, which calls
// the oldest version instead (`.symver`), or does the work with calls that
// old versions have.  Older systems find the thread and loading functions
// in libpthread.so.0 and libdl.so.2, which the program therefore names as
// needed; newer ones keep those files as empty stand-ins.
//
// Why a shim, and not a plainer way: building against glibc 2.17 itself
// needs that C library's headers and stubs, which no Debian release ships
// (a sysroot or container image from elsewhere would be a download outside
// the packages scripts/setup.sh installs); a fully static program cannot
// load the module (dlopen in a static glibc program needs the very glibc it
// was built with, at run time); and the system's shared libstdc++ is newer
// than an old system's.  Only the tool needs this: the module uses no C++
// runtime and calls the kernel directly where glibc moved a symbol.
//
// When a newer toolchain asks for another symbol, the test
// tool_runs_on_glibc_2_17 names it: define its `__wrap_` here and list it.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#if defined(__x86_64__)
#define GLYPHSET_GLIBC_BASE "GLIBC_2.2.5"
#elif defined(__aarch64__)
#define GLYPHSET_GLIBC_BASE "GLIBC_2.17"
#else
#error "name the first glibc version of this architecture, and check that the kernel's struct stat is glibc's"
#endif

// Binds `local` to the first version of the C library's `name`.
#define GLYPHSET_OLDEST(local, name) __asm__(".symver " #local "," #name "@" GLYPHSET_GLIBC_BASE)

using StartMain = int (*)(int, char**, char**);
using StartInit = void (*)(int, char**, char**);

// The linker's --wrap and the C library choose these names, not us.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" {

int glyphset_old_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
int glyphset_old_pthread_join(pthread_t, void**);
int glyphset_old_pthread_detach(pthread_t);
int glyphset_old_pthread_once(pthread_once_t*, void (*)());
int glyphset_old_pthread_key_create(pthread_key_t*, void (*)(void*));
// std::condition_variable's own file of the C++ runtime keeps per-thread
// data under keys of its own.
int glyphset_old_pthread_key_create_plain(pthread_key_t*, void (*)(void*));
int glyphset_old_pthread_key_delete(pthread_key_t);
void* glyphset_old_pthread_getspecific(pthread_key_t);
int glyphset_old_pthread_setspecific(pthread_key_t, const void*);
void* glyphset_old_dlopen(const char*, int);
void* glyphset_old_dlsym(void*, const char*);
char* glyphset_old_dlerror();
int glyphset_old_dlclose(void*);
int glyphset_old_libc_start_main(StartMain, int, char**, StartInit, void (*)(), void (*)(), void*);
GLYPHSET_OLDEST(glyphset_old_pthread_create, pthread_create);
GLYPHSET_OLDEST(glyphset_old_pthread_join, pthread_join);
GLYPHSET_OLDEST(glyphset_old_pthread_detach, pthread_detach);
GLYPHSET_OLDEST(glyphset_old_pthread_once, pthread_once);
GLYPHSET_OLDEST(glyphset_old_pthread_key_create, __pthread_key_create);
GLYPHSET_OLDEST(glyphset_old_pthread_key_create_plain, pthread_key_create);
GLYPHSET_OLDEST(glyphset_old_pthread_key_delete, pthread_key_delete);
GLYPHSET_OLDEST(glyphset_old_pthread_getspecific, pthread_getspecific);
GLYPHSET_OLDEST(glyphset_old_pthread_setspecific, pthread_setspecific);
GLYPHSET_OLDEST(glyphset_old_dlopen, dlopen);
GLYPHSET_OLDEST(glyphset_old_dlsym, dlsym);
GLYPHSET_OLDEST(glyphset_old_dlerror, dlerror);
GLYPHSET_OLDEST(glyphset_old_dlclose, dlclose);
GLYPHSET_OLDEST(glyphset_old_libc_start_main, __libc_start_main);

// From crti.o and the linker: the program's own constructors.
void _init();
extern StartInit __init_array_start[];
extern StartInit __init_array_end[];

// The file-status calls ask the kernel directly: its struct stat is
// glibc's own on x86-64 and aarch64.
static int StatAt(int folder, const char* name, struct stat* info, int flags) {
    return static_cast<int>(::syscall(SYS_newfstatat, folder, name, info, flags));
}
int __wrap_stat(const char* name, struct stat* info) {
    return StatAt(AT_FDCWD, name, info, 0);
}
int __wrap_stat64(const char* name, struct stat* info) {
    return StatAt(AT_FDCWD, name, info, 0);
}
int __wrap_lstat(const char* name, struct stat* info) {
    return StatAt(AT_FDCWD, name, info, AT_SYMLINK_NOFOLLOW);
}
int __wrap_lstat64(const char* name, struct stat* info) {
    return StatAt(AT_FDCWD, name, info, AT_SYMLINK_NOFOLLOW);
}
int __wrap_fstat(int fd, struct stat* info) {
    return StatAt(fd, "", info, AT_EMPTY_PATH);
}
int __wrap_fstat64(int fd, struct stat* info) {
    return StatAt(fd, "", info, AT_EMPTY_PATH);
}
int __wrap_fstatat(int folder, const char* name, struct stat* info, int flags) {
    return StatAt(folder, name, info, flags);
}
int __wrap_fstatat64(int folder, const char* name, struct stat* info, int flags) {
    return StatAt(folder, name, info, flags);
}

int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*run)(void*), void* argument) {
    return glyphset_old_pthread_create(thread, attributes, run, argument);
}
int __wrap_pthread_join(pthread_t thread, void** result) {
    return glyphset_old_pthread_join(thread, result);
}
int __wrap_pthread_detach(pthread_t thread) {
    return glyphset_old_pthread_detach(thread);
}
int __wrap_pthread_once(pthread_once_t* once, void (*run)()) {
    return glyphset_old_pthread_once(once, run);
}
int __wrap___pthread_key_create(pthread_key_t* key, void (*destroy)(void*)) {
    return glyphset_old_pthread_key_create(key, destroy);
}
int __wrap_pthread_key_create(pthread_key_t* key, void (*destroy)(void*)) {
    return glyphset_old_pthread_key_create_plain(key, destroy);
}
int __wrap_pthread_key_delete(pthread_key_t key) {
    return glyphset_old_pthread_key_delete(key);
}
void* __wrap_pthread_getspecific(pthread_key_t key) {
    return glyphset_old_pthread_getspecific(key);
}
int __wrap_pthread_setspecific(pthread_key_t key, const void* value) {
    return glyphset_old_pthread_setspecific(key, value);
}
void* __wrap_dlopen(const char* file, int mode) {
    return glyphset_old_dlopen(file, mode);
}
void* __wrap_dlsym(void* handle, const char* name) {
    return glyphset_old_dlsym(handle, name);
}
char* __wrap_dlerror() {
    return glyphset_old_dlerror();
}
int __wrap_dlclose(void* handle) {
    return glyphset_old_dlclose(handle);
}

// Since glibc 2.34, crt1 passes no constructor runner and the C library
// finds the program's constructors itself; older ones only call the runner
// they are given.  So give one: every glibc calls it, and then only it.
static void RunConstructors(int argc, char** argv, char** environment) {
    _init();
    for (StartInit* constructor = __init_array_start; constructor != __init_array_end; ++constructor) {
        (*constructor)(argc, argv, environment);
    }
}
int __wrap___libc_start_main(StartMain run, int argc, char** argv, StartInit /*init*/, void (*fini)(),
                             void (*loaderFini)(), void* stackEnd) {
    return glyphset_old_libc_start_main(run, argc, argv, RunConstructors, fini, loaderFini, stackEnd);
}

// libstdc++ skips atomic reference counts while this says the process has
// one thread.  Saying "maybe more" is always right, only a little slower.
char __wrap___libc_single_threaded = 0;

// Random bytes straight from the kernel (Linux 3.17 and later).  An
// interrupted call is tried again a bounded number of times, never forever.
static bool FillRandom(void* buffer, std::size_t length) {
    constexpr int Attempts = 64;
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (int attempt = 0; attempt < Attempts && length > 0; ++attempt) {
        const long got = ::syscall(SYS_getrandom, bytes, length, 0);
        if (got < 0 && errno != EINTR) {
            return false;
        }
        if (got > 0) {
            bytes += got;
            length -= static_cast<std::size_t>(got);
        }
    }
    return length == 0;
}
int __wrap_getentropy(void* buffer, std::size_t length) {
    if (length > 256) {
        errno = EIO;
        return -1;
    }
    return FillRandom(buffer, length) ? 0 : -1;
}
// arc4random cannot report a failure; glibc's own ends the process when
// the kernel gives no random bytes, and so does this.
std::uint32_t __wrap_arc4random() {
    std::uint32_t value = 0;
    if (!FillRandom(&value, sizeof value)) {
        std::abort();
    }
    return value;
}

// The unwinder asks which loaded object holds a code address, to find its
// exception tables; before glibc 2.35 it walked the loaded objects itself,
// as this does.
struct FindObject {
    std::uintptr_t address;
    dl_find_object* result;
};
// Program headers give addresses as numbers; the answer wants pointers.
static void* AddressOf(std::uintptr_t address) {
    return reinterpret_cast<void*>(address);  // NOLINT(performance-no-int-to-ptr)
}
static int VisitObject(dl_phdr_info* info, std::size_t /*size*/, void* data) {
    auto* find = static_cast<FindObject*>(data);
    std::uintptr_t start = UINTPTR_MAX;
    std::uintptr_t end = 0;
    bool holds = false;
    std::uintptr_t tables = 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const std::uintptr_t first = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD) {
            const std::uintptr_t last = first + segment.p_memsz;
            start = first < start ? first : start;
            end = last > end ? last : end;
            holds = holds || (find->address >= first && find->address < last);
        } else if (segment.p_type == PT_GNU_EH_FRAME) {
            tables = first;
        }
    }
    if (!holds) {
        return 0;
    }
    *find->result = dl_find_object{};
    find->result->dlfo_map_start = AddressOf(start);
    find->result->dlfo_map_end = AddressOf(end);
    find->result->dlfo_eh_frame = tables != 0 ? AddressOf(tables) : nullptr;
    return 1;
}
int __wrap__dl_find_object(void* address, dl_find_object* result) {
    FindObject find{reinterpret_cast<std::uintptr_t>(address), result};
    return ::dl_iterate_phdr(VisitObject, &find) != 0 ? 0 : -1;
}

}  // extern "C"
// NOLINTEND(bugprone-reserved-identifier)
