// The one wipe routine for secrets. explicit_bzero is never removed by the
// optimiser, unlike a memset of memory that is dead afterwards.
#pragma once

#include <cstddef>
#include <string.h>

inline void sultra_wipe(void* p, std::size_t n) noexcept {
    if (p != nullptr && n != 0) explicit_bzero(p, n);
}

template <class T>
inline void sultra_wipe_object(T& object) noexcept {
    sultra_wipe(&object, sizeof object);
}
