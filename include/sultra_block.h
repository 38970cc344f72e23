// The header in front of every native block that a handle names: the
// blocks of sultra_block_alloc, and the library's own built-in contexts
// (the default substitution parameters and the default curve), which carry
// the same header so that every native reads their size as for any block.
#pragma once

#include <cstddef>

struct sultra_block_header {
    std::size_t size;   // bytes of the block that follows
    std::size_t owner;  // SULTRA_BLOCK_HEAP or SULTRA_BLOCK_BUILTIN
};
static_assert(sizeof(sultra_block_header) == 16);

inline constexpr std::size_t SULTRA_BLOCK_HEAP = 0;
// A built-in context: the library's, never written or freed through a
// handle (the substitution parameters are constant, possibly in read-only
// memory; the default curve is shared by every thread).
inline constexpr std::size_t SULTRA_BLOCK_BUILTIN = 0x6E69746C697562u;

// A built-in context with its header, laid out as a block: the context
// starts 16 bytes in, keeping a block's 16-byte alignment.
template <class Context>
struct alignas(16) sultra_builtin {
    sultra_block_header header;
    Context context;
};
