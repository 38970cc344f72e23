// The built-in default curve context, once cleared through its address, is
// set again by the next init that selects it.
#include "sign_fixture.h"

namespace {

// Restores the process-wide default curve context after a test cleared it
// through its address, so the other suites in this binary keep working.
void set_example_curve(GOST_R3410_Params* params) {
    const Bytes32 p = num(EXAMPLE_P), q = num(EXAMPLE_Q);
    const Bytes32 a = num("07"), x = num("02");
    const Bytes32 b = num("5FBFF498AA938CE739B8E022FBAFEF40563F6E6A3472FC2A514C0CE9DAE23B7E");
    const Bytes32 y = num("08E2A8A0E65147D4BD6316030E16D19C85C97F0A9CA267122B96ABBCEA7E8FC8");
    (void)GOST_R3410_params_clear(params);
    ASSERT_EQ(GOST_R3410_params_set(params, p.data(), q.data(), a.data(), b.data(), x.data(), y.data()), STATUS_OK);
}

}  // namespace

// A 0 parameters handle at init sets the default curve context whenever its
// flag is 0, not only the first time. Its address is visible to Java (bytes
// 16..23 of any key-pair context bound with 0, through mem_read), so Java can
// clear it with params_clear; the next init with 0 must set it again instead
// of refusing every default-curve init for the rest of the process.
TEST(DefaultCurve, ClearedThroughItsAddressIsSetAgainByTheNextInit) {
    KeyPair first;
    auto* shared = const_cast<GOST_R3410_Params*>(first->params);
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(GOST_R3410_params_clear(shared), STATUS_OK);
    ASSERT_EQ(shared->flag, 0u);

    GOST_R3410 second{};
    const sultra_status status = GOST_R3410_init(&second, nullptr, nullptr);
    const std::uint32_t flag_after = shared->flag;
    if (flag_after == 0) set_example_curve(shared);

    EXPECT_EQ(status, STATUS_OK);
    EXPECT_EQ(flag_after, 1u);
    EXPECT_EQ(second.params, shared);
}
