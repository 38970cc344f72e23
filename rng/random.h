// Eight-lane multiply-with-carry generator with timing-based seeding.
//
// A null Random_State selects the built-in default state. Every draw through
// the default state holds one process-wide mutex (Random_Draw below), because
// two threads that drew from it at once could receive the same bytes, and a
// signature nonce drawn twice reveals the private key. States passed
// explicitly take no lock: one thread at a time is the caller's duty.
#pragma once

#include <cstdint>
#include <mutex>

#include "sultra_types.h"

// Fills n bytes; each output word gives its four bytes most significant
// first, and a partial last word is discarded. Null buffer or n <= 0: no
// effect, an unseeded state stays unseeded. Seeds the state on first use.
void Random(Random_State* state, std::uint8_t* buffer, std::int32_t n) noexcept;

// Advances all eight lanes one step.
void Random_step(Random_State* state) noexcept;

// Output word of the current lanes: even lanes give the high half, odd
// lanes the low half. Does not step.
[[nodiscard]] std::uint32_t Random_output_word(const Random_State* state) noexcept;

// Runs the seeding procedure (timing, wall clock, mixing phase, then the
// operating system's random source); does not touch `seeded`.
void Random_seed(Random_State* state) noexcept;

// Low 32 bits of the time-stamp counter, read before the optional 1 ms sleep.
[[nodiscard]] std::uint32_t read_time_stamp(bool sleep) noexcept;

// The lane multipliers a_i.
inline constexpr std::uint32_t RANDOM_MULTIPLIERS[8] = {0x4650, 0x78B7, 0x5A7B, 0x4B0F,
                                                        0x711F, 0x6174, 0x4A82, 0x54DB};

// Cap on the extra steps of one wait loop while seeding, so that a counter
// that returns constant values cannot hang the first draw.
inline constexpr std::uint32_t RANDOM_WAIT_CAP = 65536;

// Resolves a Random_State pointer for one draw: a null pointer becomes the
// built-in default state, held under the process-wide lock for the lifetime
// of this object. An explicit state is used as given, without a lock.
struct Random_Draw {
    explicit Random_Draw(Random_State* requested) noexcept;
    Random_Draw(const Random_Draw&) = delete;
    Random_Draw& operator=(const Random_Draw&) = delete;

    Random_State* state;
    std::unique_lock<std::mutex> lock;
};

// Seeds the state if it has not been seeded yet (the first-draw rule).
void Random_ensure_seeded(Random_State* state) noexcept;
