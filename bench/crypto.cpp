// BLAKE3 over 1 MiB and Ed25519 verification, each through our wrappers and straight through
// the library in the same run. The wrappers must stay within 5% of the library.
#include <benchmark/benchmark.h>
#include <blake3.h>
#include <openssl/evp.h>

#include <unistd.h>
#include <algorithm>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_util.hpp"
#include "format/cable.hpp"
#include "keloma_core/identity.hpp"
#include "platform_crypto/crypto.hpp"

namespace {

// How many keys' tables the ordinary check keeps; it remembers four times as many keys met
// once (see platform/crypto).
constexpr std::size_t KEY_TABLES_KEPT = 64;

const std::vector<std::uint8_t>& mebibyte() {
    static const std::vector<std::uint8_t> data = [] {
        std::vector<std::uint8_t> d(1 << 20);
        for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(i % 251);
        return d;
    }();
    return data;
}

struct Signed {
    platform::crypto::PublicKey32 key;
    std::vector<std::uint8_t> message;
    platform::crypto::Signature64 signature;
};

// A typical signed object of the system: a 32-byte seal.
const Signed& signed_seal() {
    static const Signed s = [] {
        platform::crypto::Seed32 seed;
        seed.fill(7);
        const auto kp = keloma_core::identity::Keypair::from_seed(seed);
        std::vector<std::uint8_t> msg(32, 0x5A);
        return Signed{kp.public_key(), msg, kp.sign(msg)};
    }();
    return s;
}

void blake3_library(benchmark::State& state) {
    const auto& data = mebibyte();
    for (auto _ : state) {
        blake3_hasher h;
        blake3_hasher_init(&h);
        blake3_hasher_update(&h, data.data(), data.size());
        std::uint8_t out[BLAKE3_OUT_LEN];
        blake3_hasher_finalize(&h, out, sizeof out);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void blake3_platform(benchmark::State& state) {
    const auto& data = mebibyte();
    for (auto _ : state) {
        auto h = platform::crypto::blake3(data);
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

void blake3_cable(benchmark::State& state) {
    const auto& data = mebibyte();
    for (auto _ : state) {
        auto h = format::cable::hash(data);
        benchmark::DoNotOptimize(h);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}

// What any caller holding a raw key must do with OpenSSL: build the key, verify, free.
void ed25519_library(benchmark::State& state) {
    const auto& s = signed_seal();
    for (auto _ : state) {
        EVP_PKEY* pkey =
            EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, s.key.data(), s.key.size());
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        int ok = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
                 EVP_DigestVerify(ctx, s.signature.data(), s.signature.size(), s.message.data(),
                                  s.message.size()) == 1;
        EVP_MD_CTX_free(ctx);
        EVP_PKEY_free(pkey);
        if (!ok) state.SkipWithError("la firma de referencia no verifica");
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations());
}

using Check = bool (*)(const platform::crypto::PublicKey32&, platform::crypto::ByteView,
                       const platform::crypto::Signature64&);

// One of the wrapper's checks over the seal, again and again.
template <Check check>
void ed25519_seal(benchmark::State& state) {
    const auto& s = signed_seal();
    for (auto _ : state) {
        bool ok = check(s.key, s.message, s.signature);
        if (!ok) state.SkipWithError("la firma de referencia no verifica");
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations());
}

// Signatures by `count` different keys, each over its own 32-byte seal.
std::vector<Signed> signed_by_keys(std::uint8_t first, std::size_t count) {
    std::vector<Signed> out;
    for (std::size_t i = 0; i < count; ++i) {
        platform::crypto::Seed32 seed{};
        seed[0] = first;
        seed[1] = static_cast<std::uint8_t>(i);
        seed[2] = static_cast<std::uint8_t>(i >> 8);
        const auto kp = keloma_core::identity::Keypair::from_seed(seed);
        std::vector<std::uint8_t> msg(32, static_cast<std::uint8_t>(i));
        out.push_back(Signed{kp.public_key(), msg, kp.sign(msg)});
    }
    return out;
}

void verify_in_turn(benchmark::State& state, const std::vector<Signed>& all) {
    std::size_t next = 0;
    for (auto _ : state) {
        const Signed& s = all[next];
        next = (next + 1) % all.size();
        bool ok = platform::crypto::ed25519_verify(s.key, s.message, s.signature);
        if (!ok) state.SkipWithError("la firma de referencia no verifica");
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations());
}

// Keys taken in turn, more of them than the check remembers: each is met as if for the
// first time, when the check builds no table.
void ed25519_platform_cold(benchmark::State& state) {
    static const std::vector<Signed> all = signed_by_keys(1, 16 * KEY_TABLES_KEPT);
    verify_in_turn(state, all);
}

// Sixteen members' keys in turn, as when a book signed by several members is read.
void ed25519_platform_rotation(benchmark::State& state) {
    static const std::vector<Signed> all = signed_by_keys(2, 16);
    verify_in_turn(state, all);
}

void ed25519_keloma(benchmark::State& state) {
    const auto& s = signed_seal();
    for (auto _ : state) {
        auto r = keloma_core::identity::verify_signature(s.key, s.message, s.signature);
        if (!r) state.SkipWithError("la firma de referencia no verifica");
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}

constexpr int ROUNDS = 21;

}  // namespace

int main(int argc, char** argv) {
    // Library and wrappers take turns round after round, so that load on the machine that
    // comes and goes hits all of them alike; the medians over the rounds are compared.
    const std::pair<const char*, void (*)(benchmark::State&)> all[] = {
        {"blake3_1MiB/library", blake3_library},
        {"blake3_1MiB/platform", blake3_platform},
        {"blake3_1MiB/cable", blake3_cable},
        {"ed25519_verify/library", ed25519_library},
        {"ed25519_verify/platform", ed25519_seal<platform::crypto::ed25519_verify>},
        {"ed25519_verify/keloma", ed25519_keloma},
        // The ordinary check as it was before libsodium answered valid signatures first.
        {"ed25519_verify/openssl_path", ed25519_seal<platform::crypto::ed25519_verify_openssl>},
        {"ed25519_verify/strict", ed25519_seal<platform::crypto::ed25519_verify_strict>},
        {"ed25519_verify/platform_cold_key", ed25519_platform_cold},
        {"ed25519_verify/platform_16_keys", ed25519_platform_rotation},
    };
    for (int round = 0; round < ROUNDS; ++round)
        for (const auto& [name, fn] : all) benchmark::RegisterBenchmark(name, fn)->MinTime(0.05);
    benchmark::Initialize(&argc, argv);
    bench_util::RoundReporter reporter(bench_util::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    bool within = true;
    std::printf("\n%-26s %16s %16s %8s\n", "operación", "envoltorio (ns)", "biblioteca (ns)",
                "razón");
    const std::pair<const char*, const char*> pairs[] = {
        {"blake3_1MiB/platform", "blake3_1MiB/library"},
        {"blake3_1MiB/cable", "blake3_1MiB/library"},
        {"ed25519_verify/platform", "ed25519_verify/library"},
        {"ed25519_verify/keloma", "ed25519_verify/library"},
    };
    for (const auto& [wrapper, library] : pairs) {
        const double w = reporter.median(wrapper);
        const double l = reporter.median(library);
        if (w == 0 || l == 0) continue;  // filtered out on the command line
        const double ratio = w / l;
        within = within && ratio <= 1.05;
        std::printf("%-26s %16.0f %16.0f %8.3f%s\n", wrapper, w, l, ratio,
                    ratio <= 1.05 ? "" : "  > 5%");
    }
    std::printf("%s\n",
                within ? "los envoltorios quedan dentro del 5%" : "algún envoltorio supera el 5%");

    // The ordinary check on valid signatures by a key seen before (the system's case) must be
    // at least twice as fast as OpenSSL's path; a new key and several keys in turn are shown.
    bool rapida = true;
    const double ordinaria = reporter.median("ed25519_verify/platform");
    const double openssl = reporter.median("ed25519_verify/openssl_path");
    if (ordinaria > 0 && openssl > 0) {
        const double ganancia = openssl / ordinaria;
        rapida = ganancia >= 2.0;
        std::printf(
            "verificación ordinaria: %.0f ns; solo OpenSSL: %.0f ns; %.2f veces más rápida "
            "(mínimo 2)\n",
            ordinaria, openssl, ganancia);
    }
    const std::pair<const char*, const char*> otras[] = {
        {"ed25519_verify/platform_cold_key", "llave vista una sola vez"},
        {"ed25519_verify/platform_16_keys", "16 llaves por turno"},
        {"ed25519_verify/strict", "solo libsodium"},
    };
    for (const auto& [nombre, texto] : otras) {
        const double t = reporter.median(nombre);
        if (t > 0 && openssl > 0)
            std::printf("%-36s %8.0f ns; %.2f veces OpenSSL\n", texto, t, openssl / t);
    }
    benchmark::Shutdown();
    return within && rapida ? 0 : 1;
}
