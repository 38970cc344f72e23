// The default random state (a null Random_State) under many threads: each
// thread draws from its own state, set up without sleeping, wiped when the
// thread ends; no output ever repeats across threads.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "keys.h"
#include "params.h"
#include "random.h"
#include "random_secure.h"
#include "sign.h"

namespace {

using Output = std::array<std::uint8_t, 32>;

// Alternates plain and strengthened output, as ciphers and signatures draw.
Output draw_default(int i) {
    Output out{};
    if (i % 2 == 0)
        Random(nullptr, out.data(), static_cast<std::int32_t>(out.size()));
    else
        Random_Secure(nullptr, out.data(), static_cast<std::int32_t>(out.size()));
    return out;
}

bool all_zero(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    return std::all_of(b, b + n, [](std::uint8_t x) { return x == 0; });
}

std::size_t repeats(std::vector<Output> outputs) {
    std::sort(outputs.begin(), outputs.end());
    return static_cast<std::size_t>(outputs.end() - std::unique(outputs.begin(), outputs.end()));
}

// Waves of threads, each wave started after the previous one ended (so new
// threads reuse the memory of ended ones), beside one thread that draws
// through all waves: no 32-byte output repeats, the first draws of new
// threads included.
TEST(RandomThreads, DefaultStateNeverRepeatsAcrossThreads) {
    constexpr int waves = 6;
    constexpr int threads = 8;
    constexpr int draws = 32;
    std::vector<Output> outputs(static_cast<std::size_t>(waves * threads * draws));

    std::atomic<bool> stop{false};
    std::vector<Output> steady_outputs;
    std::thread steady([&] {
        for (int i = 0; !stop.load() || i < draws; ++i) steady_outputs.push_back(draw_default(i));
    });
    for (int wave = 0; wave < waves; ++wave) {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            Output* slice = outputs.data() + (wave * threads + t) * draws;
            pool.emplace_back([slice] {
                for (int i = 0; i < draws; ++i) slice[i] = draw_default(i);
            });
        }
        for (std::thread& p : pool) p.join();
    }
    stop = true;
    steady.join();

    outputs.insert(outputs.end(), steady_outputs.begin(), steady_outputs.end());
    EXPECT_EQ(repeats(outputs), 0u) << "of " << outputs.size() << " outputs";
}

// What a thread's last destructor sees of its default state. The observer
// is constructed before the thread's first null draw, so it is destroyed
// after the library's wipe of that state (thread exit destroys in reverse).
struct Exit_View {
    const Random_State* state = nullptr;  // the thread's state while it lived
    Random_State before{};                // its bytes after the first draw
    Random_State at_exit{};               // its bytes when the thread ended
    const Random_State* later_state = nullptr;  // what a draw at exit resolves to
    Random_State after_later{};                 // the thread's state after that draw
    Output first{};
    Output later{};
};

struct Exit_Observer {
    Exit_View* view = nullptr;
    ~Exit_Observer() {
        if (view == nullptr) return;
        std::memcpy(&view->at_exit, view->state, sizeof view->at_exit);
        {
            const Random_Draw d(nullptr);
            view->later_state = d.state;
        }
        Random(nullptr, view->later.data(), static_cast<std::int32_t>(view->later.size()));
        std::memcpy(&view->after_later, view->state, sizeof view->after_later);
    }
};

TEST(RandomThreads, EndedThreadLeavesNoStateBehind) {
    Exit_View view;
    std::thread([&view] {
        thread_local Exit_Observer observer;
        observer.view = &view;
        Random(nullptr, view.first.data(), static_cast<std::int32_t>(view.first.size()));
        const Random_Draw d(nullptr);
        view.state = d.state;
        view.before = *d.state;
    }).join();

    EXPECT_EQ(view.before.seeded, 1);
    EXPECT_FALSE(all_zero(view.before.lanes, sizeof view.before.lanes));
    EXPECT_TRUE(all_zero(&view.at_exit, sizeof view.at_exit)) << "the ended thread's state is still readable";
    // A draw after the wipe neither revives the wiped state nor repeats.
    EXPECT_NE(view.later_state, view.state);
    EXPECT_TRUE(all_zero(&view.after_later, sizeof view.after_later));
    EXPECT_FALSE(all_zero(view.later.data(), view.later.size()));
    EXPECT_NE(view.later, view.first);
}

// A forked child starts with copies of its parent's states: unless it
// starts afresh, its next draws repeat the parent's.
TEST(RandomThreads, ForkedChildDoesNotRepeatItsParent) {
    draw_default(0);  // the thread's state is live before the fork
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const Output drawn[2] = {draw_default(0), draw_default(1)};
        const bool sent = write(pipe_ends[1], drawn, sizeof drawn) == static_cast<ssize_t>(sizeof drawn);
        _exit(sent ? 0 : 1);
    }
    close(pipe_ends[1]);
    const Output parent[2] = {draw_default(0), draw_default(1)};
    Output from_child[2] = {};
    auto* p = reinterpret_cast<std::uint8_t*>(from_child);
    std::size_t got = 0;
    for (ssize_t r; got < sizeof from_child && (r = read(pipe_ends[0], p + got, sizeof from_child - got)) > 0;)
        got += static_cast<std::size_t>(r);
    close(pipe_ends[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(got, sizeof from_child);
    EXPECT_NE(from_child[0], parent[0]) << "plain output";
    EXPECT_NE(from_child[1], parent[1]) << "strengthened output";
}

// The main thread's state is wiped at exit too, before the exit handlers
// run; a handler that still draws gets fresh bytes.
const Random_State* main_state = nullptr;
Output main_first{};

void check_at_exit() {
    if (!all_zero(main_state, sizeof *main_state)) {
        std::fputs("main thread's state not wiped at exit\n", stderr);
        std::_Exit(3);
    }
    Output later{};
    Random(nullptr, later.data(), static_cast<std::int32_t>(later.size()));
    if (all_zero(later.data(), later.size()) || later == main_first) {
        std::fputs("draw at exit gave no fresh bytes\n", stderr);
        std::_Exit(4);
    }
}

TEST(RandomThreadsDeathTest, MainThreadStateWipedAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Registered before the first draw: runs after the library's own
            // exit handler, which wipes the process-wide state.
            std::atexit(check_at_exit);
            Random(nullptr, main_first.data(), static_cast<std::int32_t>(main_first.size()));
            const Random_Draw d(nullptr);
            main_state = d.state;
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// In a fresh process (a death-test child), several threads make the first
// draws of the process and the first use of the default curve at once: one
// curve context, identical to the example curve set explicitly; distinct
// first draws and private keys; every signature verifies.
int concurrent_first_use() {
    constexpr int threads = 8;
    struct Result {
        Output first{};
        Output key{};
        const GOST_R3410_Params* params = nullptr;
        sultra_status status = STATUS_BAD_ARGUMENT;
    };
    std::vector<Result> results(threads);
    std::uint8_t digest[32];
    for (int i = 0; i < 32; ++i) digest[i] = static_cast<std::uint8_t>(i + 1);

    std::atomic<int> ready{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            Result& r = results[static_cast<std::size_t>(t)];
            ready.fetch_add(1);
            while (ready.load() < threads) std::this_thread::yield();
            Random(nullptr, r.first.data(), static_cast<std::int32_t>(r.first.size()));
            auto ctx = std::make_unique<GOST_R3410>();
            std::uint8_t sig[64];
            r.status = GOST_R3410_init(ctx.get(), nullptr, nullptr);
            if (r.status == STATUS_OK) r.status = GOST_R3410_gen_private_key(ctx.get());
            if (r.status == STATUS_OK) r.status = GOST_R3410_gen_public_key(ctx.get());
            if (r.status == STATUS_OK) r.status = GOST_R3410_sign(ctx.get(), digest, sig);
            if (r.status == STATUS_OK) r.status = GOST_R3410_verify(ctx.get(), digest, sig);
            if (r.status == STATUS_OK) r.status = GOST_R3410_get_private_key(ctx.get(), r.key.data());
            r.params = ctx->params;
        });
    }
    for (std::thread& p : pool) p.join();

    auto reference = std::make_unique<GOST_R3410_Params>();
    const auto fail = [](const char* what) {
        std::fprintf(stderr, "%s\n", what);
        return 1;
    };
    if (GOST_R3410_params_set(reference.get(), GOST_R3410_EXAMPLE_P, GOST_R3410_EXAMPLE_Q, GOST_R3410_EXAMPLE_A,
                              GOST_R3410_EXAMPLE_B, GOST_R3410_EXAMPLE_X, GOST_R3410_EXAMPLE_Y) != STATUS_OK)
        return fail("example curve refused");
    std::vector<Output> firsts;
    std::vector<Output> keys;
    for (const Result& r : results) {
        if (r.status != STATUS_OK) return fail("a key-pair operation failed");
        if (r.params != results[0].params) return fail("two default curve contexts");
        firsts.push_back(r.first);
        keys.push_back(r.key);
    }
    if (std::memcmp(results[0].params, reference.get(), sizeof *reference) != 0)
        return fail("the default curve context differs from the example curve");
    if (repeats(firsts) != 0) return fail("two threads drew the same first bytes");
    if (repeats(keys) != 0) return fail("two threads generated the same private key");
    return 0;
}

TEST(RandomThreadsDeathTest, ConcurrentFirstUseOfDefaultStateAndCurve) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(concurrent_first_use()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
