#pragma once
// Helpers of the fast-path tests: multiples through the tables, the small-order points,
// and signatures made by hand so that their parts can be chosen.
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "../src/ed25519_point.hpp"
#include "../src/ed25519_precomputed.hpp"
#include "platform_crypto/crypto.hpp"

namespace ed25519_test {

using namespace platform::crypto::ed25519;
using platform::crypto::ByteView;
using platform::crypto::PublicKey32;
using platform::crypto::Seed32;
using platform::crypto::Signature64;
using Bytes32 = std::array<std::uint8_t, 32>;

inline constexpr Bytes32 GROUP_ORDER = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};

// [s]P for s below 2^253, P being the table's point.
inline Point times(const OffsetTable& t, const Bytes32& s) {
    std::int8_t sd[256], zero[256] = {};
    signed_digits(s.data(), sd);
    return sum_of_multiples(t, sd, t, zero);
}

inline Bytes32 encoded(const Point& p) {
    Bytes32 out;
    encode(out.data(), p);
    return out;
}

inline PublicKey32 as_key(const Bytes32& b) {
    PublicKey32 k;
    std::copy(b.begin(), b.end(), k.begin());
    return k;
}

inline Bytes32 reduce64(const std::uint8_t wide[64]) {
    Bytes32 s;
    crypto_core_ed25519_scalar_reduce(s.data(), wide);
    return s;
}

inline Bytes32 random_scalar(std::mt19937_64& rng) {
    std::uint8_t wide[64];
    for (auto& x : wide) x = static_cast<std::uint8_t>(rng());
    return reduce64(wide);
}

// The eight encodings of the points of order dividing 8, found as [L]P for decoding P.
inline std::vector<Bytes32> small_order_encodings() {
    std::vector<Bytes32> small;
    std::mt19937_64 rng(8);
    for (int i = 0; i < 1000 && small.size() < 8; ++i) {
        Bytes32 k;
        for (auto& x : k) x = static_cast<std::uint8_t>(rng());
        k[31] &= 0x7F;
        const auto p = decode(k.data());
        if (!p) continue;
        const Bytes32 torsion = encoded(times(*make_offset_table(*p), GROUP_ORDER));
        if (std::find(small.begin(), small.end(), torsion) == small.end()) small.push_back(torsion);
    }
    return small;
}

inline Bytes32 point_sum(const Bytes32& a, const Bytes32& b) {
    return encoded(add(*decode(a.data()), to_cached(*decode(b.data()))));
}

// h from R, A and M; the real one is SHA-512(R || A || M) mod L.
using HashRule = std::function<Bytes32(const Bytes32& r, const Bytes32& a, ByteView m)>;

inline Bytes32 sha512_mod_l(std::initializer_list<ByteView> parts) {
    crypto_hash_sha512_state st;
    crypto_hash_sha512_init(&st);
    for (ByteView p : parts) crypto_hash_sha512_update(&st, p.data(), p.size());
    std::uint8_t d[64];
    crypto_hash_sha512_final(&st, d);
    return reduce64(d);
}

inline Bytes32 rfc_hash(const Bytes32& r, const Bytes32& a, ByteView m) {
    return sha512_mod_l({r, a, m});
}

struct Secret {
    Bytes32 scalar;  // reduced modulo L
    Bytes32 prefix;
    Bytes32 public_key;
};

inline Secret expand(const Seed32& seed) {
    std::uint8_t d[64];
    crypto_hash_sha512(d, seed.data(), seed.size());
    d[0] &= 248;
    d[31] &= 127;
    d[31] |= 64;
    std::uint8_t wide[64] = {};
    std::copy(d, d + 32, wide);
    Secret s;
    s.scalar = reduce64(wide);
    std::copy(d + 32, d + 64, s.prefix.begin());
    crypto_scalarmult_ed25519_base_noclamp(s.public_key.data(), s.scalar.data());
    return s;
}

// S = r + h a with R = [r]B and h by the given rule; the key may be given apart from the
// secret (a key the secret does not belong to, or belongs to only up to a small-order part).
inline Signature64 sign_with(const Secret& secret, const Bytes32& key, ByteView m,
                             const HashRule& rule, const Bytes32* r_nonce = nullptr) {
    const Bytes32 r = r_nonce ? *r_nonce : sha512_mod_l({secret.prefix, m});
    Bytes32 big_r;
    crypto_scalarmult_ed25519_base_noclamp(big_r.data(), r.data());
    const Bytes32 h = rule(big_r, key, m);
    Bytes32 ha, s;
    crypto_core_ed25519_scalar_mul(ha.data(), h.data(), secret.scalar.data());
    crypto_core_ed25519_scalar_add(s.data(), r.data(), ha.data());
    Signature64 sig;
    std::copy(big_r.begin(), big_r.end(), sig.begin());
    std::copy(s.begin(), s.end(), sig.begin() + 32);
    return sig;
}

}  // namespace ed25519_test
