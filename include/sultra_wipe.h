// The one wipe routine for secrets. explicit_bzero is never removed by the
// optimiser, unlike a memset of memory that is dead afterwards.
#pragma once

#include <cstddef>
#include <cstring>
#include <string.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SULTRA_WIPE_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SULTRA_WIPE_CHECKED 1
#endif

inline void sultra_wipe(void* p, std::size_t n) noexcept {
    if (p == nullptr || n == 0) return;
#if SULTRA_WIPE_CHECKED
    // AddressSanitizer checks memset but not explicit_bzero: a wipe past the
    // end of a block must stay visible to it. The empty asm, which may read
    // the memory, keeps the stores from being removed.
    std::memset(p, 0, n);
    asm volatile("" : : "r"(p) : "memory");
#else
    explicit_bzero(p, n);
#endif
}

template <class T>
inline void sultra_wipe_object(T& object) noexcept {
    sultra_wipe(&object, sizeof object);
}
