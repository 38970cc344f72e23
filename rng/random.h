// Eight-lane multiply-with-carry generator with timing-based seeding.
//
// A null Random_State selects the calling thread's default state. Each
// thread has its own, set up on its first null draw from the operating
// system's random source and from the strengthened output of one
// process-wide state (Random_Draw below); only that process-wide state's
// own first draw sleeps. No two threads ever draw from one state, so a
// null draw takes no lock, and no two threads receive the same bytes (a
// signature nonce drawn twice reveals the private key). A thread's state is
// wiped when the thread ends; a forked child sets up its states afresh.
// States passed explicitly take no lock: one thread at a time is the
// caller's duty.
#pragma once

#include <cstdint>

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

// Resolves a Random_State pointer for one draw, without a lock. An explicit
// state is used as given. A null pointer becomes the calling thread's
// default state, set up here on the thread's first null draw (which takes
// the process-wide lock once). A thread whose state is already wiped because
// the thread is ending (one of its later exit destructors draws) gets a
// state for this one draw, set up the same way and wiped with this object.
struct Random_Draw {
    explicit Random_Draw(Random_State* requested) noexcept;
    ~Random_Draw();
    Random_Draw(const Random_Draw&) = delete;
    Random_Draw& operator=(const Random_Draw&) = delete;

    Random_State* state;
    Random_State one_draw;  // used only by an ending thread, see above
};

// Seeds the state if it has not been seeded yet (the first-draw rule).
void Random_ensure_seeded(Random_State* state) noexcept;
