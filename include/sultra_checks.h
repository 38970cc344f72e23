// The checks every core operation on a tagged context makes, in the fixed
// order of its shape: arguments (15), tag (14), state (1 or 2), then work.
// Written once here so that every kind follows the same order.
#pragma once

#include <cstdint>

#include "sultra_status.h"

inline constexpr std::uint32_t SULTRA_FAMILY_MASK = 0xFFFFFFF0u;
inline constexpr std::uint32_t SULTRA_FAMILY_BASE = 0x6ABCDEF0u;

// A word belongs to the family range 0x6ABCDEF0..0x6ABCDEFF. A first word
// outside it marks fresh memory, which clear and init take over.
[[nodiscard]] constexpr bool sultra_in_family(std::uint32_t word) noexcept {
    return (word & SULTRA_FAMILY_MASK) == SULTRA_FAMILY_BASE;
}

// The context carries the given tag in its first word.
template <class Ctx>
[[nodiscard]] constexpr bool sultra_has_tag(const Ctx* ctx, std::uint32_t tag) noexcept {
    return ctx->tag == tag;
}

// Clear shape, steps 1 and 2. STATUS_OK means the caller may write its tag,
// a zero flag and wipe its working fields.
template <class Ctx>
[[nodiscard]] constexpr sultra_status sultra_clear_check(const Ctx* ctx, std::uint32_t tag) noexcept {
    if (ctx == nullptr) return STATUS_BAD_ARGUMENT;
    if (sultra_in_family(ctx->tag) && !sultra_has_tag(ctx, tag)) return STATUS_WRONG_CONTEXT;
    return STATUS_OK;
}

// Init shape, steps 1 to 4. `inputs_present` is false when a mandatory input
// pointer is null; `initialised_bits` selects the bits of the second word
// that mean initialised (all of them, or bit 0 for GOST_R3410); `clear` is
// the kind's clear, run on fresh memory. STATUS_OK means the context is now
// cleared or was already, and the kind's own work may begin.
template <class Ctx, class Clear>
[[nodiscard]] sultra_status sultra_init_begin(Ctx* ctx, bool inputs_present, std::uint32_t tag,
                                              std::uint32_t initialised_bits, Clear&& clear) noexcept {
    if (ctx == nullptr || !inputs_present) return STATUS_BAD_ARGUMENT;
    if (sultra_has_tag(ctx, tag)) {
        if ((ctx->flag & initialised_bits) != 0) return STATUS_ALREADY_INITIALIZED;
        return STATUS_OK;
    }
    if (sultra_in_family(ctx->tag)) return STATUS_WRONG_CONTEXT;
    return clear(ctx);
}

// How the use shape tests the second word.
enum class sultra_flag_test {
    equals_one,  // GOST 28147-89 kinds and GOST_R3411: flag must be exactly 1
    nonzero,     // GOST_R3410_Params: flag 0 means not initialised
};

// Use shape, steps 1 to 3. `arguments_ok` is false for a null required
// buffer, a negative length or a length the kind cannot take.
template <class Ctx>
[[nodiscard]] constexpr sultra_status sultra_use_check(const Ctx* ctx, bool arguments_ok, std::uint32_t tag,
                                                       sultra_flag_test test = sultra_flag_test::equals_one) noexcept {
    if (ctx == nullptr || !arguments_ok) return STATUS_BAD_ARGUMENT;
    if (!sultra_has_tag(ctx, tag)) return STATUS_WRONG_CONTEXT;
    const bool initialised = test == sultra_flag_test::equals_one ? ctx->flag == 1 : ctx->flag != 0;
    if (!initialised) return STATUS_NOT_INITIALIZED;
    return STATUS_OK;
}

// Use shape for the kinds bound to a GOST_28147_Params context: as
// sultra_use_check, then 2 when no parameters are recorded. The library
// itself records them at every init, but a cleared context whose tag and
// flag were written back from Java carries the null of its clear.
template <class Ctx>
[[nodiscard]] constexpr sultra_status sultra_bound_use_check(const Ctx* ctx, bool arguments_ok,
                                                             std::uint32_t tag) noexcept {
    const sultra_status status = sultra_use_check(ctx, arguments_ok, tag);
    if (status != STATUS_OK) return status;
    return ctx->params == nullptr ? STATUS_NOT_INITIALIZED : STATUS_OK;
}

// A parameters context an init may bind to: right tag, flag nonzero.
template <class Params>
[[nodiscard]] constexpr bool sultra_params_ready(const Params* params, std::uint32_t tag) noexcept {
    return params != nullptr && params->tag == tag && params->flag != 0;
}
