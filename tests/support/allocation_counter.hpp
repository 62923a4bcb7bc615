// Counts every heap allocation the process makes, whichever library asks
// for it, so that a caller can check that a stretch of code made none.
//
// Plain builds interpose malloc and its siblings (glibc lets a program
// replace them; operator new ends up there too).  AddressSanitizer and
// ThreadSanitizer bring their own allocator, which would clash with ours,
// so there the count comes from the sanitizer's allocation hook instead.
#pragma once

#include <cstdint>

namespace glyphset::testing {

// Allocations made so far by any thread; the first call installs the hook.
[[nodiscard]] std::uint64_t AllocationCount() noexcept;

// Which mechanism feeds the count, for messages.
[[nodiscard]] const char* AllocationHookKind() noexcept;

}  // namespace glyphset::testing
