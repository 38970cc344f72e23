// The natives on blocks that cannot hold the kind they are given as, and on
// contexts whose parameters reference is null: called through a fake JNI
// environment, so that AddressSanitizer sees every access of the natives.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fake_jni.h"
#include "natives_fixture.h"
#include "sultra_contexts.h"
#include "sultra_natives.h"
#include "sultra_status.h"

#define N(name) Java_com_nuvaro_security_gost_SultraC_##name

namespace {

using Natives = NativesTest;

// One kind: its size and one call each of its clear, init and a use native.
struct Kind {
    const char* name;
    jint size;
    std::function<jint(JNIEnv*, fake_jni&, jlong)> clear, init, use;
};

std::vector<Kind> kinds() {
    const auto key = [](fake_jni& j) { return j.make(32, 7); };
    const auto eight = [](fake_jni& j) { return j.make(8, 1); };
    const auto number = [](fake_jni& j) { return j.make(32, 1); };
    return {
        {"GOST_28147_Params", sizeof(GOST_28147_Params),
         [](JNIEnv* e, fake_jni&, jlong h) { return N(sultra_1GOST_128147_1params_1clear)(e, nullptr, h); },
         [](JNIEnv* e, fake_jni& j, jlong h) {
             return N(sultra_1GOST_128147_1params_1init)(e, nullptr, h, j.make(64, 0x12));
         },
         nullptr},
        {"GOST_28147_ECB", sizeof(GOST_28147_ECB),
         [](JNIEnv* e, fake_jni&, jlong h) { return N(sultra_1GOST_128147_1ecb_1clear)(e, nullptr, h); },
         [=](JNIEnv* e, fake_jni& j, jlong h) { return N(sultra_1GOST_128147_1ecb_1init)(e, nullptr, h, 0, 0, key(j)); },
         [](JNIEnv* e, fake_jni& j, jlong h) {
             jbyteArray b = j.make(16, 3);
             return N(sultra_1GOST_128147_1ecb_1encrypt)(e, nullptr, h, b, 0, b, 0, 16);
         }},
        {"GOST_28147_Gamma", sizeof(GOST_28147_Gamma),
         [](JNIEnv* e, fake_jni&, jlong h) { return N(sultra_1GOST_128147_1gamma_1clear)(e, nullptr, h); },
         [=](JNIEnv* e, fake_jni& j, jlong h) {
             return N(sultra_1GOST_128147_1gamma_1init)(e, nullptr, h, 0, 0, key(j), eight(j));
         },
         [](JNIEnv* e, fake_jni& j, jlong h) {
             jbyteArray b = j.make(5, 3);
             return N(sultra_1GOST_128147_1gamma_1crypt)(e, nullptr, h, b, 0, b, 0, 5);
         }},
        {"GOST_28147_Gamma_FB", sizeof(GOST_28147_Gamma_FB),
         [](JNIEnv* e, fake_jni&, jlong h) { return N(sultra_1GOST_128147_1gamma_1fb_1clear)(e, nullptr, h); },
         [=](JNIEnv* e, fake_jni& j, jlong h) {
             return N(sultra_1GOST_128147_1gamma_1fb_1init)(e, nullptr, h, 0, 0, key(j), eight(j));
         },
         [](JNIEnv* e, fake_jni& j, jlong h) {
             jbyteArray b = j.make(5, 3);
             return N(sultra_1GOST_128147_1gamma_1fb_1decrypt)(e, nullptr, h, b, 0, b, 0, 5);
         }},
        {"GOST_28147_MAC", sizeof(GOST_28147_MAC),
         [](JNIEnv* e, fake_jni&, jlong h) { return N(sultra_1GOST_128147_1mac_1clear)(e, nullptr, h); },
         [=](JNIEnv* e, fake_jni& j, jlong h) {
             return N(sultra_1GOST_128147_1mac_1init)(e, nullptr, h, 0, 0, key(j), nullptr);
         },
         [](JNIEnv* e, fake_jni& j, jlong h) { return N(sultra_1GOST_128147_1mac_1final)(e, nullptr, h, j.make(8)); }},
        {"GOST_R3411", sizeof(GOST_R3411),
         [](JNIEnv* e, fake_jni&, jlong h) { return N(sultra_1GOST_1R3411_1clear)(e, nullptr, h); },
         [](JNIEnv* e, fake_jni&, jlong h) { return N(sultra_1GOST_1R3411_1init)(e, nullptr, h, 0, 0, nullptr); },
         [](JNIEnv* e, fake_jni& j, jlong h) { return N(sultra_1GOST_1R3411_1final)(e, nullptr, h, j.make(32)); }},
        {"GOST_R3410_Params", sizeof(GOST_R3410_Params),
         [](JNIEnv* e, fake_jni&, jlong h) { return N(sultra_1GOST_1R3410_1params_1clear)(e, nullptr, h); },
         [=](JNIEnv* e, fake_jni& j, jlong h) {
             return N(sultra_1GOST_1R3410_1params_1set)(e, nullptr, h, number(j), number(j), number(j), number(j),
                                                        number(j), number(j));
         },
         [=](JNIEnv* e, fake_jni& j, jlong h) {
             return N(sultra_1GOST_1R3410_1params_1get)(e, nullptr, h, number(j), nullptr, nullptr, nullptr, nullptr,
                                                        nullptr);
         }},
        {"GOST_R3410", sizeof(GOST_R3410),
         [](JNIEnv* e, fake_jni&, jlong h) { return N(sultra_1GOST_1R3410_1clear)(e, nullptr, h); },
         [](JNIEnv* e, fake_jni&, jlong h) { return N(sultra_1GOST_1R3410_1init)(e, nullptr, h, 0, 0); },
         [](JNIEnv* e, fake_jni&, jlong h) { return N(sultra_1GOST_1R3410_1gen_1private_1key)(e, nullptr, h); }},
    };
}

TEST_F(Natives, BlockSmallerThanTheKindIsRefusedAndNotWritten) {
    for (const Kind& k : kinds()) {
        // Every smaller kind's fresh block, and mem_alloc blocks up to one
        // byte short; all zero, so they carry no tag.
        std::vector<jint> sizes = {0, 1, 7, 8, k.size - 1};
        for (const Kind& other : kinds())
            if (other.size < k.size) sizes.push_back(other.size);
        sizes.push_back(static_cast<jint>(sizeof(Random_State)));
        sizes.push_back(static_cast<jint>(sizeof(EC_Point)));
        for (const jint size : sizes) {
            if (size >= k.size) continue;
            const jlong block = alloc(size);
            for (const auto* op : {&k.clear, &k.init, &k.use}) {
                if (!*op) continue;
                EXPECT_EQ((*op)(env, jni, block), STATUS_WRONG_CONTEXT) << k.name << " on " << size << " bytes";
            }
            EXPECT_EQ(read(block, size), std::vector<std::uint8_t>(static_cast<std::size_t>(size), 0))
                << k.name << " on " << size << " bytes";
        }
    }
    EXPECT_TRUE(jni.clean());
}

TEST_F(Natives, BlockAtLeastTheKindsSizeIsTakenOver) {
    for (const Kind& k : kinds()) {
        // A mem_alloc block of exactly the size, and the largest kind's fresh block.
        for (const jint size : {k.size, static_cast<jint>(sizeof(GOST_R3410_Params))}) {
            const jlong clear_me = alloc(size);
            EXPECT_EQ(k.clear(env, jni, clear_me), STATUS_OK) << k.name << " on " << size << " bytes";
            const jlong init_me = alloc(size);
            EXPECT_EQ(k.init(env, jni, init_me), k.size == sizeof(GOST_R3410_Params) ? STATUS_BAD_ARGUMENT : STATUS_OK)
                << k.name << " on " << size << " bytes";  // p = 0x0101...01 is below 2^255: refused
        }
    }
    EXPECT_TRUE(jni.clean());
}

TEST_F(Natives, InitRefusesReferencedBlocksTooSmallForTheirKind) {
    const jlong small = alloc(8);
    write(small, 0, {0xF1, 0xDE, 0xBC, 0x6A, 0x01, 0, 0, 0});  // a parameters tag and flag 1, then nothing
    const jlong r3410_small = alloc(static_cast<jint>(sizeof(GOST_R3410_Params)) - 1);
    write(r3410_small, 0, {0xF7, 0xDE, 0xBC, 0x6A, 0x01, 0, 0, 0});
    const jlong short_random = alloc(static_cast<jint>(sizeof(Random_State)) - 1);
    const jlong random = alloc(static_cast<jint>(sizeof(Random_State)));
    struct Case {
        const char* what;
        std::function<jint(jlong, jlong)> init;  // (params, random)
        jlong small_params;
        jint context_size;
    };
    const Case cases[] = {
        {"ECB", [&](jlong p, jlong r) { return N(sultra_1GOST_128147_1ecb_1init)(env, nullptr, blocks.back(), p, r, jni.make(32)); },
         small, sizeof(GOST_28147_ECB)},
        {"gamma",
         [&](jlong p, jlong r) {
             return N(sultra_1GOST_128147_1gamma_1init)(env, nullptr, blocks.back(), p, r, jni.make(32), jni.make(8));
         },
         small, sizeof(GOST_28147_Gamma)},
        {"gamma with feedback",
         [&](jlong p, jlong r) {
             return N(sultra_1GOST_128147_1gamma_1fb_1init)(env, nullptr, blocks.back(), p, r, jni.make(32),
                                                            jni.make(8));
         },
         small, sizeof(GOST_28147_Gamma_FB)},
        {"MAC",
         [&](jlong p, jlong r) {
             return N(sultra_1GOST_128147_1mac_1init)(env, nullptr, blocks.back(), p, r, jni.make(32), nullptr);
         },
         small, sizeof(GOST_28147_MAC)},
        {"hash", [&](jlong p, jlong r) { return N(sultra_1GOST_1R3411_1init)(env, nullptr, blocks.back(), p, r, nullptr); },
         small, sizeof(GOST_R3411)},
        {"key pair", [&](jlong p, jlong r) { return N(sultra_1GOST_1R3410_1init)(env, nullptr, blocks.back(), p, r); },
         r3410_small, sizeof(GOST_R3410)},
    };
    for (const Case& c : cases) {
        alloc(c.context_size);
        EXPECT_EQ(c.init(c.small_params, random), STATUS_BAD_ARGUMENT) << c.what << ": short parameters block";
        EXPECT_EQ(read(blocks.back(), 8)[4], 0) << c.what << ": left cleared";
        alloc(c.context_size);
        // The hash never draws from its random state; the keyed kinds do.
        const bool keyed = std::string(c.what) != "hash";
        EXPECT_EQ(c.init(0, short_random), keyed ? STATUS_BAD_ARGUMENT : STATUS_OK) << c.what << ": short random";
        alloc(c.context_size);
        EXPECT_EQ(c.init(0, random), STATUS_OK) << c.what;
    }
    EXPECT_EQ(read(short_random, static_cast<jint>(sizeof(Random_State)) - 1),
              std::vector<std::uint8_t>(sizeof(Random_State) - 1, 0));
    EXPECT_TRUE(jni.clean());
}

TEST_F(Natives, RandomNativesRefuseABlockTooSmallForARandomState) {
    const jlong small = alloc(static_cast<jint>(sizeof(Random_State)) - 1);
    jbyteArray out = jni.make(16, 0x5A);
    N(sultra_1Random)(env, nullptr, small, out);
    EXPECT_EQ(jni.take_exception(), "java/lang/IllegalArgumentException");
    N(sultra_1Random_1Secure)(env, nullptr, small, out);
    EXPECT_EQ(jni.take_exception(), "java/lang/IllegalArgumentException");
    EXPECT_EQ(N(clone_1Sultra_1Random_1State)(env, nullptr, small), 0);
    EXPECT_EQ(jni.take_exception(), "java/lang/IllegalArgumentException");
    EXPECT_EQ(fake_jni::contents(out), std::vector<std::uint8_t>(16, 0x5A));
    EXPECT_EQ(read(small, static_cast<jint>(sizeof(Random_State)) - 1),
              std::vector<std::uint8_t>(sizeof(Random_State) - 1, 0));

    const jlong exact = alloc(static_cast<jint>(sizeof(Random_State)));
    N(sultra_1Random)(env, nullptr, exact, out);
    EXPECT_EQ(jni.take_exception(), "");
    EXPECT_NE(fake_jni::contents(out), std::vector<std::uint8_t>(16, 0x5A));
    EXPECT_TRUE(jni.clean());
}

TEST_F(Natives, NullParametersAfterTagAndFlagWrittenGiveNotInitialised) {
    // A context fresh from its constructor or cleared holds a null
    // parameters reference; writing its tag and flag 1 from Java must not
    // make the next use follow it.
    struct Case {
        const char* what;
        jlong (*make)(JNIEnv*, jclass);
        jint (*clear)(JNIEnv*, jclass, jlong);
        std::uint8_t tag_low;
        std::function<jint(jlong)> use;
    };
    const Case cases[] = {
        {"ECB", N(sultra_1GOST_128147_1ECB), N(sultra_1GOST_128147_1ecb_1clear), 0xF2,
         [&](jlong h) {
             jbyteArray b = jni.make(8);
             return N(sultra_1GOST_128147_1ecb_1encrypt)(env, nullptr, h, b, 0, b, 0, 8);
         }},
        {"gamma", N(sultra_1GOST_128147_1Gamma), N(sultra_1GOST_128147_1gamma_1clear), 0xF3,
         [&](jlong h) {
             jbyteArray b = jni.make(8);
             return N(sultra_1GOST_128147_1gamma_1crypt)(env, nullptr, h, b, 0, b, 0, 8);
         }},
        {"gamma with feedback", N(sultra_1GOST_128147_1Gamma_1FB), N(sultra_1GOST_128147_1gamma_1fb_1clear), 0xF4,
         [&](jlong h) {
             jbyteArray b = jni.make(8);
             return N(sultra_1GOST_128147_1gamma_1fb_1encrypt)(env, nullptr, h, b, 0, b, 0, 8);
         }},
        {"MAC update", N(sultra_1GOST_128147_1MAC), N(sultra_1GOST_128147_1mac_1clear), 0xF5,
         [&](jlong h) { return N(sultra_1GOST_128147_1mac_1update)(env, nullptr, h, jni.make(16), 0, 16); }},
        {"MAC final", N(sultra_1GOST_128147_1MAC), N(sultra_1GOST_128147_1mac_1clear), 0xF5,
         [&](jlong h) { return N(sultra_1GOST_128147_1mac_1final)(env, nullptr, h, jni.make(8)); }},
        {"hash update", N(sultra_1GOST_1R3411), N(sultra_1GOST_1R3411_1clear), 0xF6,
         [&](jlong h) { return N(sultra_1GOST_1R3411_1update)(env, nullptr, h, jni.make(64), 0, 64); }},
        {"hash final", N(sultra_1GOST_1R3411), N(sultra_1GOST_1R3411_1clear), 0xF6,
         [&](jlong h) { return N(sultra_1GOST_1R3411_1final)(env, nullptr, h, jni.make(32)); }},
    };
    for (const Case& c : cases) {
        for (const bool cleared : {false, true}) {
            const jlong h = c.make(env, nullptr);
            blocks.push_back(h);
            if (cleared) {
                ASSERT_EQ(c.clear(env, nullptr, h), STATUS_OK);
            }
            write(h, 0, {c.tag_low, 0xDE, 0xBC, 0x6A, 0x01, 0x00, 0x00, 0x00});
            EXPECT_EQ(c.use(h), STATUS_NOT_INITIALIZED) << c.what << (cleared ? ", cleared" : ", fresh");
        }
    }
    EXPECT_TRUE(jni.clean());
}

}  // namespace
