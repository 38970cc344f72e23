// Botan 2 as a peer of the core harness. Substitution sets: GOST-28147-89
// defaults to the GOST R 34.11-94 test set, the same as our built-in
// default; GOST-R-34.11-94 hashes with the CryptoPro set. No key meshing.
// Botan has neither GOST gamma (the gamma row is its plain CTR-BE over the
// same cipher) nor the GOST imitation insert (no MAC row).
#ifdef SULTRA_HAVE_BOTAN

#include <botan/auto_rng.h>
#include <botan/block_cipher.h>
#include <botan/cipher_mode.h>
#include <botan/ec_group.h>
#include <botan/gost_3410.h>
#include <botan/hash.h>
#include <botan/pubkey.h>
#include <botan/stream_cipher.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "peer_reference.h"

namespace {

// ---- Cipher modes ---------------------------------------------------------

std::unique_ptr<Botan::BlockCipher> block_cipher() {
    auto c = Botan::BlockCipher::create("GOST-28147-89");
    if (c) c->set_key(peer::key().data(), 32);
    return c;
}

// One encrypt call of n bytes on a cipher keyed once.
void ecb(benchmark::State& state, std::size_t n) {
    auto c = block_cipher();
    if (!c) return state.SkipWithError("GOST-28147-89 not available");
    const auto& in = peer::data();
    std::vector<std::uint8_t> out(peer::MIB);
    c->encrypt_n(in.data(), out.data(), peer::CHECK / 8);
    peer::check(state, peer::reference().ecb(in.data(), peer::CHECK) == std::vector<std::uint8_t>(out.begin(), out.begin() + peer::CHECK), "ECB");
    for (auto _ : state) {
        c->encrypt_n(in.data(), out.data(), n / 8);
        benchmark::DoNotOptimize(out.data());
    }
    peer::bytes(state, n);
}
void ecb_1MiB(benchmark::State& state) { ecb(state, peer::MIB); }
void ecb_64B(benchmark::State& state) {
    ecb(state, peer::SMALL);
    peer::items(state);
}

void ctr_1MiB(benchmark::State& state) {
    auto c = Botan::StreamCipher::create("CTR-BE(GOST-28147-89)");
    if (!c) return state.SkipWithError("CTR-BE(GOST-28147-89) not available");
    c->set_key(peer::key().data(), 32);
    const auto& in = peer::data();
    std::vector<std::uint8_t> out(peer::MIB);
    for (auto _ : state) {
        c->set_iv(peer::synchro().data(), 8);
        c->cipher(in.data(), out.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel("plain CTR: Botan has no GOST gamma");
    peer::bytes(state, peer::MIB);
}

std::unique_ptr<Botan::Cipher_Mode> cfb_mode(Botan::Cipher_Dir dir) {
    auto m = Botan::Cipher_Mode::create("GOST-28147-89/CFB", dir);
    if (m) m->set_key(peer::key().data(), 32);
    return m;
}

void cfb(benchmark::State& state, bool encrypt) {
    auto enc = cfb_mode(Botan::ENCRYPTION);
    auto dec = cfb_mode(Botan::DECRYPTION);
    if (!enc || !dec) return state.SkipWithError("GOST-28147-89/CFB not available");
    const auto& in = peer::data();
    Botan::secure_vector<std::uint8_t> buffer(in.begin(), in.begin() + peer::CHECK);
    enc->start(peer::synchro().data(), 8);
    enc->process(buffer.data(), buffer.size());
    bool ok = std::vector<std::uint8_t>(buffer.begin(), buffer.end()) == peer::reference().cfb_encrypt(in.data(), peer::CHECK);
    dec->start(peer::synchro().data(), 8);
    dec->process(buffer.data(), buffer.size());
    ok = ok && std::equal(buffer.begin(), buffer.end(), in.begin());
    peer::check(state, ok, "CFB");
    // Botan's modes work in place: the buffer is processed over and over.
    Botan::Cipher_Mode& mode = encrypt ? *enc : *dec;
    buffer.assign(in.begin(), in.end());
    for (auto _ : state) {
        mode.start(peer::synchro().data(), 8);
        mode.process(buffer.data(), buffer.size());
        benchmark::DoNotOptimize(buffer.data());
    }
    peer::bytes(state, peer::MIB);
}
void cfb_encrypt_1MiB(benchmark::State& state) { cfb(state, true); }
void cfb_decrypt_1MiB(benchmark::State& state) { cfb(state, false); }

// ---- Hash -------------------------------------------------------------------

// Update + final on an object made once (final also resets it).
void hash(benchmark::State& state, std::size_t n) {
    auto h = Botan::HashFunction::create("GOST-R-34.11-94");
    if (!h) return state.SkipWithError("GOST-R-34.11-94 not available");
    h->update(reinterpret_cast<const std::uint8_t*>("abc"), 3);
    const auto abc = h->final();
    const auto expected = peer::hex(peer::HASH_ABC_CRYPTOPRO);
    peer::check(state, std::equal(abc.begin(), abc.end(), expected.begin(), expected.end()), "hash of \"abc\" (CryptoPro set)");
    const auto& in = peer::data();
    std::uint8_t out[32];
    for (auto _ : state) {
        h->update(in.data(), n);
        h->final(out);
        benchmark::DoNotOptimize(out);
    }
    peer::bytes(state, n);
}
void hash_1MiB(benchmark::State& state) { hash(state, peer::MIB); }
void hash_64B(benchmark::State& state) {
    hash(state, peer::SMALL);
    peer::items(state);
}

// ---- Signatures -------------------------------------------------------------

Botan::BigInt number(const char* hex) {
    const auto bytes = peer::hex(hex);
    return Botan::BigInt(bytes.data(), bytes.size());
}

Botan::EC_Group group(bool example) {
    if (!example) return Botan::EC_Group("gost_256A");
    const auto& c = peer::EXAMPLE_CURVE;
    return Botan::EC_Group(number(c.p), number(c.a), number(c.b), number(c.x), number(c.y), number(c.q), Botan::BigInt(1));
}

Botan::RandomNumberGenerator& rng() {
    static Botan::AutoSeeded_RNG r;
    return r;
}

// Botan reads the signed value least significant byte first, so our digest
// (most significant first) is handed over reversed; "Raw" signs it as given.
std::vector<std::uint8_t> message() { return peer::reversed(peer::digest()); }

// The published example verifies (Botan orders the signature s || r); a
// sign/verify round trip holds and a changed digest is refused.
bool signature_checks(bool example, const Botan::EC_Group& g) {
    bool ok = true;
    try {
        if (example) {
            const Botan::GOST_3410_PublicKey pub(g, g.point(number(peer::EXAMPLE_QX), number(peer::EXAMPLE_QY)));
            Botan::PK_Verifier verifier(pub, "Raw");
            auto sig = peer::hex(peer::EXAMPLE_S);
            const auto r = peer::hex(peer::EXAMPLE_R);
            sig.insert(sig.end(), r.begin(), r.end());
            ok = verifier.verify_message(peer::reversed(peer::hex(peer::EXAMPLE_E)), sig);
        }
        const Botan::GOST_3410_PrivateKey key(rng(), g);
        Botan::PK_Signer signer(key, rng(), "Raw");
        Botan::PK_Verifier verifier(key, "Raw");
        const auto sig = signer.sign_message(message(), rng());
        auto changed = message();
        changed[0] ^= 1;
        ok = ok && verifier.verify_message(message(), sig) && !verifier.verify_message(changed, sig);
    } catch (const std::exception&) {
        ok = false;
    }
    return ok;
}

void sign(benchmark::State& state, bool example) {
    const auto g = group(example);
    peer::check(state, signature_checks(example, g), "signature checks");
    const Botan::GOST_3410_PrivateKey key(rng(), g);
    Botan::PK_Signer signer(key, rng(), "Raw");
    const auto m = message();
    for (auto _ : state) {
        auto sig = signer.sign_message(m, rng());
        benchmark::DoNotOptimize(sig.data());
    }
    peer::items(state);
}

void verify(benchmark::State& state, bool example) {
    const auto g = group(example);
    peer::check(state, signature_checks(example, g), "signature checks");
    const Botan::GOST_3410_PrivateKey key(rng(), g);
    Botan::PK_Signer signer(key, rng(), "Raw");
    Botan::PK_Verifier verifier(key, "Raw");
    const auto m = message();
    const auto sig = signer.sign_message(m, rng());
    for (auto _ : state) {
        const bool ok = verifier.verify_message(m, sig);
        benchmark::DoNotOptimize(ok);
    }
    peer::items(state);
}

// A private key and its public point.
void keygen(benchmark::State& state, bool example) {
    const auto g = group(example);
    for (auto _ : state) {
        const Botan::GOST_3410_PrivateKey key(rng(), g);
        benchmark::DoNotOptimize(&key);
    }
    peer::items(state);
}

void sign_example(benchmark::State& state) { sign(state, true); }
void verify_example(benchmark::State& state) { verify(state, true); }
void keygen_example(benchmark::State& state) { keygen(state, true); }
void sign_cryptopro_a(benchmark::State& state) { sign(state, false); }
void verify_cryptopro_a(benchmark::State& state) { verify(state, false); }
void keygen_cryptopro_a(benchmark::State& state) { keygen(state, false); }

BENCHMARK(ecb_1MiB)->Name("ecb_1MiB/botan");
BENCHMARK(ctr_1MiB)->Name("gamma_1MiB/botan");
BENCHMARK(cfb_encrypt_1MiB)->Name("cfb_encrypt_1MiB/botan");
BENCHMARK(cfb_decrypt_1MiB)->Name("cfb_decrypt_1MiB/botan");
BENCHMARK(hash_1MiB)->Name("hash_1MiB/botan");
BENCHMARK(ecb_64B)->Name("ecb_64B/botan");
BENCHMARK(hash_64B)->Name("hash_64B/botan");
BENCHMARK(sign_example)->Name("sign_example/botan");
BENCHMARK(verify_example)->Name("verify_example/botan");
BENCHMARK(keygen_example)->Name("keygen_example/botan");
BENCHMARK(sign_cryptopro_a)->Name("sign_cryptopro_a/botan");
BENCHMARK(verify_cryptopro_a)->Name("verify_cryptopro_a/botan");
BENCHMARK(keygen_cryptopro_a)->Name("keygen_cryptopro_a/botan");

}  // namespace

#endif  // SULTRA_HAVE_BOTAN
