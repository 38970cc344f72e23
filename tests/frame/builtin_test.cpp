// The built-in contexts through their handles, as a keyed or key-pair
// context records them: read like any block (the curve's numbers, the
// parameters of an init), never written, cleared or freed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "natives_fixture.h"
#include "params.h"
#include "sultra_contexts.h"
#include "sultra_status.h"

#define N(name) Java_com_nuvaro_security_gost_SultraC_##name

namespace {

struct Builtin : NativesTest {
    // The parameters handle a context records at offset 16.
    jlong recorded(jlong ctx) {
        jlong h = 0;
        const std::vector<std::uint8_t> b = read_at(ctx, 16, 8);
        std::memcpy(&h, b.data(), sizeof h);
        return h;
    }
    jlong default_curve() {
        const jlong pair = keep(N(sultra_1GOST_1R3410)(env, nullptr));
        EXPECT_EQ(N(sultra_1GOST_1R3410_1init)(env, nullptr, pair, 0, 0), STATUS_OK);
        return recorded(pair);
    }
    jlong default_boxes() {
        const jlong ecb = keep(N(sultra_1GOST_128147_1ECB)(env, nullptr));
        EXPECT_EQ(N(sultra_1GOST_128147_1ecb_1init)(env, nullptr, ecb, 0, 0, jni.make(32, 9)), STATUS_OK);
        return recorded(ecb);
    }
    std::vector<std::uint8_t> encrypt(jlong params) {
        const jlong ecb = keep(N(sultra_1GOST_128147_1ECB)(env, nullptr));
        EXPECT_EQ(N(sultra_1GOST_128147_1ecb_1init)(env, nullptr, ecb, params, 0, jni.make(32, 9)), STATUS_OK);
        jbyteArray data = jni.make(16, 0x33);
        EXPECT_EQ(N(sultra_1GOST_128147_1ecb_1encrypt)(env, nullptr, ecb, data, 0, data, 0, 16), STATUS_OK);
        return fake_jni::contents(data);
    }
};

TEST_F(Builtin, DefaultCurveHandleReadsAsTheExampleCurve) {
    const jlong curve = default_curve();
    ASSERT_NE(curve, 0);
    const std::uint8_t* expected[6] = {GOST_R3410_EXAMPLE_P, GOST_R3410_EXAMPLE_Q, GOST_R3410_EXAMPLE_A,
                                       GOST_R3410_EXAMPLE_B, GOST_R3410_EXAMPLE_X, GOST_R3410_EXAMPLE_Y};
    jbyteArray got[6];
    for (auto& a : got) a = jni.make(32);
    ASSERT_EQ(N(sultra_1GOST_1R3410_1params_1get)(env, nullptr, curve, got[0], got[1], got[2], got[3], got[4], got[5]),
              STATUS_OK);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(fake_jni::contents(got[i]), std::vector<std::uint8_t>(expected[i], expected[i] + 32)) << i;

    // A key pair bound to the handle records it and works as with handle 0.
    const jlong pair = keep(N(sultra_1GOST_1R3410)(env, nullptr));
    ASSERT_EQ(N(sultra_1GOST_1R3410_1init)(env, nullptr, pair, curve, 0), STATUS_OK);
    EXPECT_EQ(recorded(pair), curve);
    EXPECT_EQ(N(sultra_1GOST_1R3410_1gen_1private_1key)(env, nullptr, pair), STATUS_OK);
    EXPECT_EQ(N(sultra_1GOST_1R3410_1gen_1public_1key)(env, nullptr, pair), STATUS_OK);
    EXPECT_TRUE(jni.clean());
}

TEST_F(Builtin, DefaultSubstitutionHandleServesAnInit) {
    const jlong boxes = default_boxes();
    ASSERT_NE(boxes, 0);
    EXPECT_EQ(encrypt(boxes), encrypt(0));
    EXPECT_TRUE(jni.clean());
}

TEST_F(Builtin, NeverWrittenClearedOrFreedThroughTheHandle) {
    const jlong curve = default_curve();
    const jlong boxes = default_boxes();
    const std::vector<std::uint8_t> before = encrypt(0);
    for (const jlong h : {curve, boxes}) {
        // No raw bytes open to Java: any non-empty range is outside.
        N(mem_1read)(env, nullptr, h, 0, jni.make(8), 0, 8);
        EXPECT_EQ(jni.take_exception(), "java/lang/IndexOutOfBoundsException");
        N(mem_1write)(env, nullptr, h, 0, jni.make(8, 0xFF), 0, 8);
        EXPECT_EQ(jni.take_exception(), "java/lang/IndexOutOfBoundsException");
        N(mem_1write)(env, nullptr, h, 0, jni.make(8, 0xFF), 0, 0);
        EXPECT_EQ(jni.take_exception(), "");
        // Never a Random_State.
        jbyteArray out = jni.make(16, 0x5A);
        N(sultra_1Random)(env, nullptr, h, out);
        EXPECT_EQ(jni.take_exception(), "java/lang/IllegalArgumentException");
        N(sultra_1Random_1Secure)(env, nullptr, h, out);
        EXPECT_EQ(jni.take_exception(), "java/lang/IllegalArgumentException");
        EXPECT_EQ(N(clone_1Sultra_1Random_1State)(env, nullptr, h), 0);
        EXPECT_EQ(jni.take_exception(), "java/lang/IllegalArgumentException");
        EXPECT_EQ(fake_jni::contents(out), std::vector<std::uint8_t>(16, 0x5A));
        const jlong ecb = keep(N(sultra_1GOST_128147_1ECB)(env, nullptr));
        EXPECT_EQ(N(sultra_1GOST_128147_1ecb_1init)(env, nullptr, ecb, 0, h, jni.make(32)), STATUS_BAD_ARGUMENT);
        N(mem_1free)(env, nullptr, h);  // does nothing
    }
    jbyteArray n = jni.make(32, 1);
    EXPECT_EQ(N(sultra_1GOST_1R3410_1params_1clear)(env, nullptr, curve), STATUS_WRONG_CONTEXT);
    EXPECT_EQ(N(sultra_1GOST_1R3410_1params_1set)(env, nullptr, curve, n, n, n, n, n, n), STATUS_WRONG_CONTEXT);
    EXPECT_EQ(N(sultra_1GOST_128147_1params_1clear)(env, nullptr, boxes), STATUS_WRONG_CONTEXT);
    EXPECT_EQ(N(sultra_1GOST_128147_1params_1init)(env, nullptr, boxes, jni.make(64)), STATUS_WRONG_CONTEXT);
    // Other kinds' natives find a parameters tag: 14, nothing written.
    EXPECT_EQ(N(sultra_1GOST_128147_1ecb_1clear)(env, nullptr, boxes), STATUS_WRONG_CONTEXT);
    EXPECT_EQ(N(sultra_1GOST_1R3410_1clear)(env, nullptr, curve), STATUS_WRONG_CONTEXT);

    EXPECT_EQ(encrypt(boxes), before);
    jbyteArray p = jni.make(32);
    EXPECT_EQ(N(sultra_1GOST_1R3410_1params_1get)(env, nullptr, curve, p, nullptr, nullptr, nullptr, nullptr, nullptr),
              STATUS_OK);
    EXPECT_EQ(fake_jni::contents(p), std::vector<std::uint8_t>(GOST_R3410_EXAMPLE_P, GOST_R3410_EXAMPLE_P + 32));
    EXPECT_TRUE(jni.clean());
}

}  // namespace
