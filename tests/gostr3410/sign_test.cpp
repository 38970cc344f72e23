// Signing and verification: the standard's example, the digest rule, the
// range checks in their order, the retry bound and what each call touches.
#include "random_secure.h"
#include "sign_fixture.h"

namespace {

const Bytes32 example_e = num(EXAMPLE_E);
const Bytes32 example_k = num(EXAMPLE_K);
const Bytes32 example_r = num(EXAMPLE_R);
const Bytes32 example_s = num(EXAMPLE_S);

Bytes64 sign_with(KeyPair& kp, const Bytes32& digest, const Bytes32& nonce) {
    Bytes64 sig{};
    EXPECT_EQ(GOST_R3410_sign_with_nonces(kp.get(), digest.data(), sig.data(), nonce.data(), 1), STATUS_OK);
    return sig;
}

sultra_status verify(KeyPair& kp, const Bytes32& digest, const Bytes64& sig) {
    return GOST_R3410_verify(kp.get(), digest.data(), sig.data());
}

}  // namespace

TEST(Sign, ExampleSignatureFromTheExampleNonce) {
    KeyPair kp;
    kp.load_example();
    const Bytes64 sig = sign_with(kp, example_e, example_k);
    EXPECT_EQ(to_hex(sig.data(), 32), to_hex(example_r.data(), 32));
    EXPECT_EQ(to_hex(sig.data() + 32, 32), to_hex(example_s.data(), 32));
    EXPECT_EQ(verify(kp, example_e, sig), STATUS_OK);
    EXPECT_EQ(kp.private_key(), num(EXAMPLE_D)) << "signing keeps the key";
}

TEST(Sign, NonceIsSecureRandomReadMostSignificantFirstThenSharesRefresh) {
    KeyPair kp;
    kp.load_example();
    Random_State copy = *kp.random;
    const Random_State before = copy;
    Bytes32 nonce{};
    Random_Secure(&copy, nonce.data(), 32);

    Bytes64 sig{};
    ASSERT_EQ(GOST_R3410_sign(kp.get(), example_e.data(), sig.data()), STATUS_OK);
    // One attempt: 24 steps of Random_Secure, then 8 of the refresh.
    EXPECT_EQ(steps_between(before, *kp.random), 32);

    KeyPair again;
    again.load_example();
    EXPECT_EQ(sign_with(again, example_e, nonce), sig);
    EXPECT_EQ(verify(kp, example_e, sig), STATUS_OK);
    EXPECT_EQ(kp.private_key(), num(EXAMPLE_D));
}

TEST(Sign, DigestIsReducedAndZeroCountsAsOne) {
    KeyPair kp;
    kp.load_example();
    const Bytes32 q = num(EXAMPLE_Q);
    struct Case {
        const char* name;
        Bytes32 digest;
        Bytes32 same_as;
    };
    const Case cases[] = {
        {"zero", Bytes32{}, num("01")},
        {"q", q, num("01")},
        {"q + 7", add_be(q, num("07")), num("07")},
        {"q + e", add_be(q, example_e), example_e},  // no carry out: both are below 2^255 + 2^129
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes32& digest = c.digest;
        const Bytes64 sig = sign_with(kp, digest, example_k);
        EXPECT_EQ(sig, sign_with(kp, c.same_as, example_k));
        EXPECT_EQ(verify(kp, digest, sig), STATUS_OK);
        EXPECT_EQ(verify(kp, c.same_as, sig), STATUS_OK);
    }
}

TEST(Verify, EveryChangedByteFails) {
    KeyPair kp;
    kp.load_example();
    const Bytes64 sig = sign_with(kp, example_e, example_k);
    for (std::size_t i = 0; i < 32; ++i) {
        Bytes32 digest = example_e;
        digest[i] ^= 0x01;
        EXPECT_EQ(verify(kp, digest, sig), STATUS_SIGNATURE_MISMATCH) << "digest byte " << i;
    }
    for (std::size_t i = 0; i < 64; ++i) {
        for (const std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x80}}) {
            Bytes64 bad = sig;
            bad[i] ^= flip;
            const sultra_status status = verify(kp, example_e, bad);
            EXPECT_TRUE(status == STATUS_SIGNATURE_MISMATCH || status == STATUS_SIGNATURE_R_RANGE ||
                        status == STATUS_SIGNATURE_S_RANGE)
                << "signature byte " << i << " flip " << int{flip} << ": " << status;
        }
    }
    Bytes64 swapped{};
    std::memcpy(swapped.data(), sig.data() + 32, 32);
    std::memcpy(swapped.data() + 32, sig.data(), 32);
    EXPECT_NE(verify(kp, example_e, swapped), STATUS_OK);
}

TEST(Verify, RangeChecksInTheirOrder) {
    KeyPair kp;
    kp.load_example();
    const Bytes32 q = num(EXAMPLE_Q), zero{}, one = num("01");
    Bytes32 max;
    max.fill(0xFF);
    struct Case {
        const char* name;
        Bytes32 r, s;
        sultra_status expected;
    };
    const Case cases[] = {
        {"r = q, s = 0", q, zero, STATUS_SIGNATURE_R_RANGE},
        {"r = 2^256 - 1, s = q", max, q, STATUS_SIGNATURE_R_RANGE},
        {"r = 0, s = q", zero, q, STATUS_SIGNATURE_R_ZERO},
        {"r = 0, s = 0", zero, zero, STATUS_SIGNATURE_R_ZERO},
        {"r = 1, s = q", one, q, STATUS_SIGNATURE_S_RANGE},
        {"r = 1, s = 2^256 - 1", one, max, STATUS_SIGNATURE_S_RANGE},
        {"r = 1, s = 0", one, zero, STATUS_SIGNATURE_S_ZERO},
        {"r = q - 1, s = 1", odd_minus_one(q), one, STATUS_SIGNATURE_MISMATCH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verify(kp, example_e, concat(c.r, c.s)), c.expected);
    }
}

TEST(Verify, TouchesNeitherContextNorRandomState) {
    KeyPair kp;
    kp.load_example();
    const Bytes64 sig = sign_with(kp, example_e, example_k);
    const std::vector<std::uint8_t> before = kp.bytes();
    const Random_State random = *kp.random;
    EXPECT_EQ(verify(kp, example_e, sig), STATUS_OK);
    EXPECT_EQ(verify(kp, example_k, sig), STATUS_SIGNATURE_MISMATCH);
    EXPECT_EQ(kp.bytes(), before);
    EXPECT_EQ(0, std::memcmp(&random, kp.random.get(), sizeof random));
}

TEST(Verify, WorksWithThePublicKeyAloneAndNeedsIt) {
    KeyPair signer;
    signer.load_example();
    const Bytes64 sig = sign_with(signer, example_e, example_k);
    ASSERT_EQ(GOST_R3410_clear_private_key(signer.get()), STATUS_OK);
    EXPECT_EQ(verify(signer, example_e, sig), STATUS_OK);
    Bytes64 out{};
    EXPECT_EQ(GOST_R3410_sign(signer.get(), example_e.data(), out.data()), STATUS_KEY_ABSENT);
    EXPECT_EQ(out, Bytes64{});

    // A private key alone does not derive the public key implicitly.
    KeyPair private_only;
    const Bytes32 d = num(EXAMPLE_D);
    ASSERT_EQ(GOST_R3410_set_private_key(private_only.get(), d.data()), STATUS_OK);
    EXPECT_EQ(verify(private_only, example_e, sig), STATUS_KEY_ABSENT);

    // An imported public key verifies the same signature.
    KeyPair imported;
    const Bytes32 x = num(EXAMPLE_QX), y = num(EXAMPLE_QY);
    ASSERT_EQ(GOST_R3410_set_public_key(imported.get(), x.data(), y.data()), STATUS_OK);
    EXPECT_EQ(verify(imported, example_e, sig), STATUS_OK);
}

TEST(Sign, RetriesZeroNoncesUpToTheBoundAndWritesNothingOnFailure) {
    KeyPair kp;
    kp.load_example();
    // A nonce of q reduces to zero: infinity, r = 0, next nonce.
    std::vector<std::uint8_t> nonces(32 * 66, 0);
    const Bytes32 q = num(EXAMPLE_Q);
    std::memcpy(nonces.data() + 32, q.data(), 32);
    std::memcpy(nonces.data() + 64, example_k.data(), 32);
    Bytes64 sig{};
    ASSERT_EQ(GOST_R3410_sign_with_nonces(kp.get(), example_e.data(), sig.data(), nonces.data(), 3), STATUS_OK);
    EXPECT_EQ(sig, concat(example_r, example_s));

    // 64 failing nonces exhaust the bound: the 65th is never tried.
    std::fill(nonces.begin(), nonces.end(), 0);
    std::memcpy(nonces.data() + 32 * 64, example_k.data(), 32);
    Bytes64 untouched;
    untouched.fill(0xA5);
    sig = untouched;
    const std::vector<std::uint8_t> before = kp.bytes();
    const Random_State random = *kp.random;
    EXPECT_EQ(GOST_R3410_sign_with_nonces(kp.get(), example_e.data(), sig.data(), nonces.data(), 65),
              STATUS_BAD_ARGUMENT);
    EXPECT_EQ(sig, untouched);
    EXPECT_EQ(kp.bytes(), before) << "no refresh after a failed signature";
    EXPECT_EQ(0, std::memcmp(&random, kp.random.get(), sizeof random));
}

// b = 0 and base point (0, 0), a point of order 2: every multiple has x = 0,
// so r = 0 for every nonce and signing must stop.
TEST(Sign, ParametersThatMakeREverZeroEndWithBadArgument) {
    auto params = make_params(EXAMPLE_P, EXAMPLE_Q, "07", "00", "00", "00");
    KeyPair kp(params.get());
    const Bytes32 d = num(EXAMPLE_D);
    ASSERT_EQ(GOST_R3410_set_private_key(kp.get(), d.data()), STATUS_OK);
    Bytes64 sig;
    sig.fill(0x5A);
    const Bytes64 untouched = sig;
    const Random_State before = *kp.random;
    EXPECT_EQ(GOST_R3410_sign(kp.get(), example_e.data(), sig.data()), STATUS_BAD_ARGUMENT);
    EXPECT_EQ(sig, untouched);
    // 64 attempts of 24 steps each, and no refresh.
    EXPECT_EQ(steps_between(before, *kp.random, 2000), 64 * 24);
}

TEST(Sign, RoundTripsOnCryptoProA) {
    auto params = make_cryptopro_a();
    KeyPair kp(params.get());
    ASSERT_EQ(GOST_R3410_gen_private_key(kp.get()), STATUS_OK);
    ASSERT_EQ(GOST_R3410_gen_public_key(kp.get()), STATUS_OK);
    Bytes32 digest{};
    for (int round = 0; round < 8; ++round) {
        Random(kp.random.get(), digest.data(), 32);
        Bytes64 sig{};
        ASSERT_EQ(GOST_R3410_sign(kp.get(), digest.data(), sig.data()), STATUS_OK);
        EXPECT_EQ(verify(kp, digest, sig), STATUS_OK) << to_hex(digest.data(), 32);
        digest[7] ^= 0x10;
        EXPECT_EQ(verify(kp, digest, sig), STATUS_SIGNATURE_MISMATCH);
    }
}
