// libgcrypt as a peer of the core harness. Substitution set: libgcrypt's
// default for GOST 28147-89 and GOST R 34.11-94 (GCRY_MD_GOSTR3411_94) is the
// GOST R 34.11-94 test set, the same as our built-in default; the imitation
// insert is set to it explicitly. No key meshing (GCRY_CIPHER_GOST28147, not
// _MESH). libgcrypt has no GOST gamma: the gamma row is its plain CTR mode
// over the same cipher (one block encryption per 8 bytes, as in gamma).
#ifdef SULTRA_HAVE_GCRYPT

#include <gcrypt.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "peer_reference.h"

namespace {

constexpr const char* TEST_SBOX_OID = "1.2.643.2.2.30.0";

void gcrypt_init() {
    static const bool ready = [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)ready;
}

gcry_cipher_hd_t open_cipher(int mode) {
    gcrypt_init();
    gcry_cipher_hd_t h = nullptr;
    if (gcry_cipher_open(&h, GCRY_CIPHER_GOST28147, mode, 0) != 0) return nullptr;
    if (gcry_cipher_setkey(h, peer::key().data(), 32) != 0) {
        gcry_cipher_close(h);
        return nullptr;
    }
    return h;
}

// ---- Cipher modes ---------------------------------------------------------

void ecb(benchmark::State& state, std::size_t n) {
    gcry_cipher_hd_t h = open_cipher(GCRY_CIPHER_MODE_ECB);
    if (!h) return state.SkipWithError("gcry_cipher_open failed");
    const auto& in = peer::data();
    std::vector<std::uint8_t> out(peer::MIB);
    (void)gcry_cipher_encrypt(h, out.data(), peer::CHECK, in.data(), peer::CHECK);
    peer::check(state, peer::reference().ecb(in.data(), peer::CHECK) == std::vector<std::uint8_t>(out.begin(), out.begin() + peer::CHECK), "ECB");
    for (auto _ : state) {
        (void)gcry_cipher_encrypt(h, out.data(), n, in.data(), n);
        benchmark::DoNotOptimize(out.data());
    }
    gcry_cipher_close(h);
    peer::bytes(state, n);
}
void ecb_1MiB(benchmark::State& state) { ecb(state, peer::MIB); }
// One encrypt call of 64 bytes on a handle keyed once, as with a keyed
// context of ours.
void ecb_64B(benchmark::State& state) {
    ecb(state, peer::SMALL);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}

void ctr_1MiB(benchmark::State& state) {
    gcry_cipher_hd_t h = open_cipher(GCRY_CIPHER_MODE_CTR);
    if (!h) return state.SkipWithError("gcry_cipher_open failed");
    const auto& in = peer::data();
    std::vector<std::uint8_t> out(peer::MIB);
    for (auto _ : state) {
        (void)gcry_cipher_setctr(h, peer::synchro().data(), 8);
        (void)gcry_cipher_encrypt(h, out.data(), out.size(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    gcry_cipher_close(h);
    state.SetLabel("plain CTR: libgcrypt has no GOST gamma");
    peer::bytes(state, peer::MIB);
}

void cfb(benchmark::State& state, bool encrypt) {
    gcry_cipher_hd_t h = open_cipher(GCRY_CIPHER_MODE_CFB);
    if (!h) return state.SkipWithError("gcry_cipher_open failed");
    const auto& in = peer::data();
    std::vector<std::uint8_t> out(peer::MIB);
    (void)gcry_cipher_setiv(h, peer::synchro().data(), 8);
    (void)gcry_cipher_encrypt(h, out.data(), peer::CHECK, in.data(), peer::CHECK);
    const auto expected = peer::reference().cfb_encrypt(in.data(), peer::CHECK);
    bool ok = expected == std::vector<std::uint8_t>(out.begin(), out.begin() + peer::CHECK);
    (void)gcry_cipher_setiv(h, peer::synchro().data(), 8);
    (void)gcry_cipher_decrypt(h, out.data(), peer::CHECK, expected.data(), peer::CHECK);
    ok = ok && std::equal(out.begin(), out.begin() + peer::CHECK, in.begin());
    peer::check(state, ok, "CFB");
    for (auto _ : state) {
        (void)gcry_cipher_setiv(h, peer::synchro().data(), 8);
        if (encrypt) (void)gcry_cipher_encrypt(h, out.data(), out.size(), in.data(), in.size());
        else (void)gcry_cipher_decrypt(h, out.data(), out.size(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    gcry_cipher_close(h);
    peer::bytes(state, peer::MIB);
}
void cfb_encrypt_1MiB(benchmark::State& state) { cfb(state, true); }
void cfb_decrypt_1MiB(benchmark::State& state) { cfb(state, false); }

void mac_1MiB(benchmark::State& state) {
    gcrypt_init();
    gcry_mac_hd_t h = nullptr;
    if (gcry_mac_open(&h, GCRY_MAC_GOST28147_IMIT, 0, nullptr) != 0) return state.SkipWithError("gcry_mac_open failed");
    (void)gcry_mac_ctl(h, GCRYCTL_SET_SBOX, const_cast<char*>(TEST_SBOX_OID), 0);
    (void)gcry_mac_setkey(h, peer::key().data(), 32);
    const auto& in = peer::data();
    std::uint8_t tag[8] = {};
    std::size_t tag_len = sizeof tag;
    (void)gcry_mac_write(h, in.data(), peer::CHECK);
    (void)gcry_mac_read(h, tag, &tag_len);
    // libgcrypt returns the first four bytes of the 64-bit result.
    const auto expected = peer::reference().mac(in.data(), peer::CHECK);
    peer::check(state, tag_len >= 4 && std::equal(tag, tag + tag_len, expected.begin()), "imitation insert");
    for (auto _ : state) {
        (void)gcry_mac_reset(h);
        (void)gcry_mac_write(h, in.data(), in.size());
        tag_len = sizeof tag;
        (void)gcry_mac_read(h, tag, &tag_len);
        benchmark::DoNotOptimize(tag);
    }
    gcry_mac_close(h);
    peer::bytes(state, peer::MIB);
}

// ---- Hash -------------------------------------------------------------------

// Init + update + final on a handle opened once, as with a context of ours.
void hash(benchmark::State& state, std::size_t n) {
    gcrypt_init();
    gcry_md_hd_t h = nullptr;
    if (gcry_md_open(&h, GCRY_MD_GOSTR3411_94, 0) != 0) return state.SkipWithError("gcry_md_open failed");
    gcry_md_write(h, "abc", 3);
    const std::vector<std::uint8_t> abc(gcry_md_read(h, 0), gcry_md_read(h, 0) + 32);
    peer::check(state, abc == peer::hex(peer::HASH_ABC_TEST), "hash of \"abc\"");
    const auto& in = peer::data();
    for (auto _ : state) {
        gcry_md_reset(h);
        gcry_md_write(h, in.data(), n);
        benchmark::DoNotOptimize(gcry_md_read(h, 0));
    }
    gcry_md_close(h);
    peer::bytes(state, n);
}
void hash_1MiB(benchmark::State& state) { hash(state, peer::MIB); }
void hash_64B(benchmark::State& state) {
    hash(state, peer::SMALL);
    peer::items(state);
}

// ---- Signatures -------------------------------------------------------------

struct Sexp {
    gcry_sexp_t s = nullptr;
    Sexp() = default;
    Sexp(const Sexp&) = delete;
    Sexp& operator=(const Sexp&) = delete;
    ~Sexp() { gcry_sexp_release(s); }
};

bool build(Sexp& out, const char* format, const std::vector<std::uint8_t>& a) {
    return gcry_sexp_build(&out.s, nullptr, format, static_cast<int>(a.size()), a.data()) == 0;
}

// Private + public key on the named curve.
bool genkey(const char* curve, Sexp& pair) {
    Sexp params;
    const std::string genkey = std::string("(genkey (ecc (curve \"") + curve + "\") (flags transient-key)))";
    if (gcry_sexp_new(&params.s, genkey.c_str(), 0, 1) != 0) return false;
    return gcry_pk_genkey(&pair.s, params.s) == 0;
}

struct KeyPair {
    Sexp pair;
    gcry_sexp_t priv = nullptr;
    gcry_sexp_t pub = nullptr;
    ~KeyPair() {
        gcry_sexp_release(priv);
        gcry_sexp_release(pub);
    }
};

bool keypair(const char* curve, KeyPair& kp) {
    if (!genkey(curve, kp.pair)) return false;
    kp.priv = gcry_sexp_find_token(kp.pair.s, "private-key", 0);
    kp.pub = gcry_sexp_find_token(kp.pair.s, "public-key", 0);
    return kp.priv && kp.pub;
}

constexpr const char* DATA_FORMAT = "(data (flags gost) (value %b))";

// The published example verifies with the example curve; a sign/verify round
// trip holds, and a changed digest is refused.
bool signature_checks(const char* curve, bool example) {
    bool ok = true;
    if (example) {
        const auto q = peer::hex((std::string("04") + peer::EXAMPLE_QX + peer::EXAMPLE_QY).c_str());
        Sexp pub, data, sig;
        const std::string pub_format = std::string("(public-key (ecc (curve \"") + curve + "\") (q %b)))";
        const auto r = peer::hex(peer::EXAMPLE_R);
        const auto s = peer::hex(peer::EXAMPLE_S);
        ok = build(pub, pub_format.c_str(), q) && build(data, DATA_FORMAT, peer::hex(peer::EXAMPLE_E)) &&
             gcry_sexp_build(&sig.s, nullptr, "(sig-val (gost (r %b) (s %b)))", 32, r.data(), 32, s.data()) == 0 &&
             gcry_pk_verify(sig.s, data.s, pub.s) == 0;
    }
    KeyPair kp;
    Sexp data, other, sig;
    auto changed = peer::digest();
    changed[31] ^= 1;
    ok = ok && keypair(curve, kp) && build(data, DATA_FORMAT, peer::digest()) && build(other, DATA_FORMAT, changed) &&
         gcry_pk_sign(&sig.s, data.s, kp.priv) == 0 && gcry_pk_verify(sig.s, data.s, kp.pub) == 0 &&
         gcry_pk_verify(sig.s, other.s, kp.pub) != 0;
    return ok;
}

void sign(benchmark::State& state, const char* curve, bool example) {
    gcrypt_init();
    peer::check(state, signature_checks(curve, example), "signature checks");
    KeyPair kp;
    Sexp data;
    if (!keypair(curve, kp) || !build(data, DATA_FORMAT, peer::digest())) return state.SkipWithError("key setup failed");
    for (auto _ : state) {
        gcry_sexp_t sig = nullptr;
        (void)gcry_pk_sign(&sig, data.s, kp.priv);
        benchmark::DoNotOptimize(sig);
        gcry_sexp_release(sig);
    }
    peer::items(state);
}

void verify(benchmark::State& state, const char* curve, bool example) {
    gcrypt_init();
    peer::check(state, signature_checks(curve, example), "signature checks");
    KeyPair kp;
    Sexp data, sig;
    if (!keypair(curve, kp) || !build(data, DATA_FORMAT, peer::digest()) || gcry_pk_sign(&sig.s, data.s, kp.priv) != 0)
        return state.SkipWithError("key setup failed");
    for (auto _ : state) {
        const gcry_error_t rc = gcry_pk_verify(sig.s, data.s, kp.pub);
        benchmark::DoNotOptimize(rc);
    }
    peer::items(state);
}

// Key pair generation: a private key and its public point, in one call.
void keygen(benchmark::State& state, const char* curve) {
    gcrypt_init();
    for (auto _ : state) {
        Sexp pair;
        if (!genkey(curve, pair)) return state.SkipWithError("gcry_pk_genkey failed");
        benchmark::DoNotOptimize(pair.s);
    }
    peer::items(state);
}

void sign_example(benchmark::State& state) { sign(state, "GOST2001-test", true); }
void verify_example(benchmark::State& state) { verify(state, "GOST2001-test", true); }
void keygen_example(benchmark::State& state) { keygen(state, "GOST2001-test"); }
void sign_cryptopro_a(benchmark::State& state) { sign(state, "GOST2001-CryptoPro-A", false); }
void verify_cryptopro_a(benchmark::State& state) { verify(state, "GOST2001-CryptoPro-A", false); }
void keygen_cryptopro_a(benchmark::State& state) { keygen(state, "GOST2001-CryptoPro-A"); }

BENCHMARK(ecb_1MiB)->Name("ecb_1MiB/gcrypt");
BENCHMARK(ctr_1MiB)->Name("gamma_1MiB/gcrypt");
BENCHMARK(cfb_encrypt_1MiB)->Name("cfb_encrypt_1MiB/gcrypt");
BENCHMARK(cfb_decrypt_1MiB)->Name("cfb_decrypt_1MiB/gcrypt");
BENCHMARK(mac_1MiB)->Name("mac_1MiB/gcrypt");
BENCHMARK(hash_1MiB)->Name("hash_1MiB/gcrypt");
BENCHMARK(ecb_64B)->Name("ecb_64B/gcrypt");
BENCHMARK(hash_64B)->Name("hash_64B/gcrypt");
BENCHMARK(sign_example)->Name("sign_example/gcrypt");
BENCHMARK(verify_example)->Name("verify_example/gcrypt");
BENCHMARK(keygen_example)->Name("keygen_example/gcrypt");
BENCHMARK(sign_cryptopro_a)->Name("sign_cryptopro_a/gcrypt");
BENCHMARK(verify_cryptopro_a)->Name("verify_cryptopro_a/gcrypt");
BENCHMARK(keygen_cryptopro_a)->Name("keygen_cryptopro_a/gcrypt");

}  // namespace

#endif  // SULTRA_HAVE_GCRYPT
