#include "support/allocation_counter.hpp"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define GLYPHSET_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GLYPHSET_SANITIZER_ALLOCATOR 1
#endif

namespace {

std::atomic<std::uint64_t> allocations{0};

void CountOne() noexcept {
    allocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

#if defined(GLYPHSET_SANITIZER_ALLOCATOR)

// Declared here because not every toolchain ships the header that has it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));

namespace {

void OnMalloc(const volatile void* /*pointer*/, std::size_t /*size*/) {
    CountOne();
}
void OnFree(const volatile void* /*pointer*/) {}

}  // namespace

namespace glyphset::testing {

std::uint64_t AllocationCount() noexcept {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    static_cast<void>(installed);
    return allocations.load(std::memory_order_relaxed);
}

const char* AllocationHookKind() noexcept {
    return "sanitizer allocator hook";
}

}  // namespace glyphset::testing

#else

// glibc's own entry points, which stay reachable when malloc is replaced.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}

// The executable exports these, so every library in the process, a module
// loaded later with dlopen included, allocates through them.  free needs no
// replacement: the memory comes from glibc's heap either way.
extern "C" {

void* malloc(std::size_t size) noexcept {
    CountOne();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    CountOne();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) noexcept {
    CountOne();
    return __libc_realloc(pointer, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    CountOne();
    return __libc_memalign(alignment, size);
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
    CountOne();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    CountOne();
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) {
        return EINVAL;
    }
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr) {
        return ENOMEM;
    }
    *out = pointer;
    return 0;
}

}  // extern "C"

namespace glyphset::testing {

std::uint64_t AllocationCount() noexcept {
    return allocations.load(std::memory_order_relaxed);
}

const char* AllocationHookKind() noexcept {
    return "malloc interposition";
}

}  // namespace glyphset::testing

#endif
