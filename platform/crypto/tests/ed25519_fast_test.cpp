// The precomputed path in front of the ordinary check: it accepts valid signatures, refuses
// every forgery, never accepts what libsodium refuses, and its key cache stays right when
// keys are evicted and when threads share it.
#include <gtest/gtest.h>
#include <sodium.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ed25519_test_util.hpp"
#include "platform_record/hex.hpp"
#include "rfc8032_vectors.hpp"

using namespace ed25519_test;
using platform::crypto::ed25519_verify;
using platform::crypto::ed25519_verify_openssl;
using platform::crypto::ed25519_verify_strict;
using platform::crypto::Ed25519Key;
using platform::record::from_hex;
using platform::record::hex;

namespace {

struct Case {
    std::string name;
    PublicKey32 key;
    std::vector<std::uint8_t> msg;
    Signature64 sig;
};

std::vector<std::uint8_t> random_message(std::mt19937_64& rng) {
    std::vector<std::uint8_t> m(rng() % 300);
    for (auto& b : m) b = static_cast<std::uint8_t>(rng());
    return m;
}

Seed32 seed_of(std::uint32_t n) {
    Seed32 s{};
    for (int i = 0; i < 4; ++i) s[i] = static_cast<std::uint8_t>(n >> (8 * i));
    s[31] = 0xA5;
    return s;
}

Signature64 with_parts(const Bytes32& r, const Bytes32& s) {
    Signature64 sig;
    std::copy(r.begin(), r.end(), sig.begin());
    std::copy(s.begin(), s.end(), sig.begin() + 32);
    return sig;
}

Bytes32 r_of(const Signature64& sig) {
    Bytes32 r;
    std::copy(sig.begin(), sig.begin() + 32, r.begin());
    return r;
}

// What holds for every input: the ordinary check answers exactly as the two libraries did
// together, and the fast path accepts nothing libsodium refuses.
void expect_consistent(const Case& c) {
    const bool fast = fast_accepts(c.key, c.msg, c.sig);
    const bool strict = ed25519_verify_strict(c.key, c.msg, c.sig);
    const bool openssl = ed25519_verify_openssl(c.key, c.msg, c.sig);
    EXPECT_EQ(ed25519_verify(c.key, c.msg, c.sig), strict || openssl) << c.name;
    EXPECT_TRUE(!fast || strict) << c.name;
    // libsodium's refusals are added to OpenSSL's, never the other way round.
    EXPECT_TRUE(!strict || openssl) << c.name;
}

TEST(Ed25519Fast, AcceptsEveryValidSignature) {
    for (const auto& v : RFC8032_VECTORS) {
        const PublicKey32 key = as_key(*platform::record::from_hex32(v.public_key));
        const auto msg = *from_hex(v.message);
        Signature64 sig;
        const auto raw = *from_hex(v.signature);
        std::copy(raw.begin(), raw.end(), sig.begin());
        EXPECT_TRUE(fast_accepts(key, msg, sig)) << v.name;
    }
    // Fifty keys, sixty messages each of 0 to 299 random bytes, signed by OpenSSL.
    std::mt19937_64 rng(50);
    int accepted = 0, total = 0;
    for (std::uint32_t k = 0; k < 50; ++k) {
        const auto key = Ed25519Key::from_seed(seed_of(k));
        for (int i = 0; i < 60; ++i) {
            const auto msg = random_message(rng);
            accepted += fast_accepts(key.public_key(), msg, key.sign(msg));
            ++total;
        }
    }
    EXPECT_EQ(accepted, total);
}

TEST(Ed25519Fast, HandMadeSignaturesMatchTheLibrary) {
    // The signing helper of the forgery tests signs exactly as OpenSSL does.
    const Seed32 seed = seed_of(7);
    const Secret secret = expand(seed);
    const std::uint8_t msg[] = {'a', 'c', 't', 'a'};
    const auto key = Ed25519Key::from_seed(seed);
    EXPECT_EQ(as_key(secret.public_key), key.public_key());
    EXPECT_EQ(sign_with(secret, secret.public_key, msg, rfc_hash), key.sign(msg));
}

std::vector<Case> forgeries() {
    std::vector<Case> cases;
    std::mt19937_64 rng(25519);
    const Secret secret = expand(seed_of(1));
    const PublicKey32 key = as_key(secret.public_key);
    const std::vector<std::uint8_t> msg = {'l', 'i', 'b', 'r', 'o'};
    const Signature64 good = sign_with(secret, secret.public_key, msg, rfc_hash);

    // One bit flipped in R, S, the key or the message.
    for (int bit : {0, 1, 7, 100, 200, 252, 254, 255}) {
        Signature64 s = good;
        s[bit / 8] ^= static_cast<std::uint8_t>(1 << (bit % 8));
        cases.push_back({"R bit " + std::to_string(bit), key, msg, s});
        s = good;
        s[32 + bit / 8] ^= static_cast<std::uint8_t>(1 << (bit % 8));
        cases.push_back({"S bit " + std::to_string(bit), key, msg, s});
        PublicKey32 k = key;
        k[bit / 8] ^= static_cast<std::uint8_t>(1 << (bit % 8));
        cases.push_back({"A bit " + std::to_string(bit), k, msg, good});
        auto m = msg;
        m[(bit / 8) % m.size()] ^= static_cast<std::uint8_t>(1 << (bit % 8));
        cases.push_back({"M bit " + std::to_string(bit), key, m, good});
    }
    // S + L: the same equation with a scalar that is not reduced.
    {
        Signature64 s = good;
        unsigned carry = 0;
        for (int i = 0; i < 32; ++i) {
            const unsigned v = s[32 + i] + GROUP_ORDER[i] + carry;
            s[32 + i] = static_cast<std::uint8_t>(v);
            carry = v >> 8;
        }
        cases.push_back({"S + L", key, msg, s});
    }
    // R = [S]B: what a table of identities for the key would accept.
    for (int i = 0; i < 4; ++i) {
        const Bytes32 s = random_scalar(rng);
        Bytes32 r;
        crypto_scalarmult_ed25519_base_noclamp(r.data(), s.data());
        cases.push_back({"R = [S]B " + std::to_string(i), key, msg, with_parts(r, s)});
    }
    // The right secret with h computed wrongly.
    const std::pair<const char*, HashRule> wrong_rules[] = {
        {"h de A || R || M",
         [](const Bytes32& r, const Bytes32& a, ByteView m) {
             return sha512_mod_l({a, r, m});
         }},
        {"h de R || M",
         [](const Bytes32& r, const Bytes32&, ByteView m) {
             return sha512_mod_l({r, m});
         }},
        {"h + 1",
         [](const Bytes32& r, const Bytes32& a, ByteView m) {
             Bytes32 h = rfc_hash(r, a, m), one{}, out;
             one[0] = 1;
             crypto_core_ed25519_scalar_add(out.data(), h.data(), one.data());
             return out;
         }},
        {"h de 32 bytes",
         [](const Bytes32& r, const Bytes32& a, ByteView m) {
             std::uint8_t d[64];
             crypto_hash_sha512_state st;
             crypto_hash_sha512_init(&st);
             crypto_hash_sha512_update(&st, r.data(), 32);
             crypto_hash_sha512_update(&st, a.data(), 32);
             crypto_hash_sha512_update(&st, m.data(), m.size());
             crypto_hash_sha512_final(&st, d);
             std::fill(d + 32, d + 64, 0);
             return reduce64(d);
         }},
    };
    for (const auto& [name, rule] : wrong_rules)
        cases.push_back({name, key, msg, sign_with(secret, secret.public_key, msg, rule)});
    // R = identity with S = h a: the equation holds, R is of small order.
    {
        Bytes32 r{};
        r[0] = 1;
        const Bytes32 h = rfc_hash(r, secret.public_key, msg);
        Bytes32 s;
        crypto_core_ed25519_scalar_mul(s.data(), h.data(), secret.scalar.data());
        cases.push_back({"R identidad", key, msg, with_parts(r, s)});
    }
    const auto small = small_order_encodings();
    // Small-order keys with R = identity and S = 0, on messages for which [h]A is the
    // identity, so that OpenSSL accepts them.
    for (const auto& t : small) {
        Bytes32 r{};
        r[0] = 1;
        for (std::uint8_t n = 0; n < 64; ++n) {
            const std::vector<std::uint8_t> m = {'t', n};
            const Signature64 sig = with_parts(r, Bytes32{});
            if (!ed25519_verify_openssl(as_key(t), m, sig)) continue;
            cases.push_back({"A de orden pequeño " + hex(t), as_key(t), m, sig});
            break;
        }
        // And with R = [S]B, not of small order: only the key is wrong.
        const Bytes32 s = random_scalar(rng);
        crypto_scalarmult_ed25519_base_noclamp(r.data(), s.data());
        for (std::uint8_t n = 0; n < 64; ++n) {
            const std::vector<std::uint8_t> m = {'u', n};
            const Signature64 sig = with_parts(r, s);
            if (!ed25519_verify_openssl(as_key(t), m, sig)) continue;
            cases.push_back({"A de orden pequeño, R = [S]B " + hex(t), as_key(t), m, sig});
            break;
        }
    }
    // A key with a small-order part: A + T, T of order 2 (y = -1). With S = r + h a the check
    // finds [r]B - [h]T: a valid signature when h is even, and with R = T and S = h a, a
    // small-order R that satisfies the equation when h is odd.
    Bytes32 order2{};
    order2.fill(0xFF);
    order2[0] = 0xEC;
    order2[31] = 0x7F;
    const Bytes32 mixed = point_sum(secret.public_key, order2);
    for (std::uint8_t n = 0, found_even = 0, found_odd = 0; n < 64 && !(found_even && found_odd);
         ++n) {
        const std::vector<std::uint8_t> m = {'m', n};
        const Signature64 sig = sign_with(secret, mixed, m, rfc_hash);
        const Bytes32 h = rfc_hash(r_of(sig), mixed, m);
        if ((h[0] & 1) == 0 && !found_even) {
            found_even = 1;
            cases.push_back({"A con parte de orden 2, h par", as_key(mixed), m, sig});
        }
        const Bytes32 h_r = rfc_hash(order2, mixed, m);
        if ((h_r[0] & 1) == 1 && !found_odd) {
            found_odd = 1;
            Bytes32 s;
            crypto_core_ed25519_scalar_mul(s.data(), h_r.data(), secret.scalar.data());
            cases.push_back({"R de orden 2", as_key(mixed), m, with_parts(order2, s)});
        }
    }
    // Keys that are not canonical (y >= p, and x = 0 written with bit 255 set) or not points.
    for (int y = 0; y <= 18; ++y) {
        PublicKey32 k;
        k.fill(0xFF);
        k[0] = static_cast<std::uint8_t>(0xED + y);
        k[31] = 0x7F;
        Bytes32 r{};
        r[0] = 1;
        cases.push_back({"y = p + " + std::to_string(y), k, msg, with_parts(r, Bytes32{})});
        cases.push_back({"y = p + " + std::to_string(y) + " firma buena", k, msg, good});
    }
    {
        PublicKey32 k{};
        k[0] = 1;
        k[31] = 0x80;
        Bytes32 r{};
        r[0] = 1;
        cases.push_back({"x = 0 con signo", k, msg, with_parts(r, Bytes32{})});
        PublicKey32 not_point{};
        not_point[0] = 2;
        cases.push_back({"no es punto", not_point, msg, good});
    }
    // Random signatures.
    for (int i = 0; i < 8; ++i) {
        Signature64 s;
        for (auto& b : s) b = static_cast<std::uint8_t>(rng());
        s[63] &= 0x0F;
        cases.push_back({"azar " + std::to_string(i), key, msg, s});
    }
    return cases;
}

TEST(Ed25519Fast, RefusesForgeriesAndAgreesWithTheLibraries) {
    const auto cases = forgeries();
    int mixed_valid = 0, openssl_only = 0;
    for (const auto& c : cases) {
        expect_consistent(c);
        const bool strict = ed25519_verify_strict(c.key, c.msg, c.sig);
        const bool openssl = ed25519_verify_openssl(c.key, c.msg, c.sig);
        const bool fast = fast_accepts(c.key, c.msg, c.sig);
        if (c.name == "A con parte de orden 2, h par") {
            // Not a forgery: the key's owner made it. libsodium takes it, and so does the
            // fast path, which computes the same equation.
            EXPECT_TRUE(strict) << c.name;
            EXPECT_TRUE(fast) << c.name;
            ++mixed_valid;
            continue;
        }
        EXPECT_FALSE(fast) << c.name;
        EXPECT_FALSE(strict) << c.name;
        openssl_only += openssl;
    }
    // The table holds both the mixed-order signature and forgeries that OpenSSL does take
    // (small-order keys, small-order R): the cases where the two libraries differ.
    EXPECT_EQ(mixed_valid, 1);
    EXPECT_GE(openssl_only, 16);
}

// Signatures by more keys than the cache keeps.
struct Signed {
    PublicKey32 key;
    std::vector<std::uint8_t> msg;
    Signature64 sig;
};

std::vector<Signed> signed_by_many(std::size_t keys) {
    std::vector<Signed> out;
    for (std::uint32_t k = 0; k < keys; ++k) {
        const auto key = Ed25519Key::from_seed(seed_of(1000 + k));
        std::vector<std::uint8_t> m = {'k', static_cast<std::uint8_t>(k)};
        out.push_back({key.public_key(), m, key.sign(m)});
    }
    return out;
}

TEST(Ed25519Cache, EvictedKeysStillVerify) {
    const auto all = signed_by_many(KEY_CACHE_CAPACITY + 36);
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < all.size(); ++i) order.push_back(i);  // every key evicts
    for (std::size_t i = all.size(); i-- > 0;) order.push_back(i);    // half kept, half built
    for (std::size_t i = 0; i < all.size(); i += 3) order.push_back(i);
    for (std::size_t i : order) {
        const Signed& s = all[i];
        EXPECT_TRUE(fast_accepts(s.key, s.msg, s.sig)) << i;
        EXPECT_TRUE(ed25519_verify(s.key, s.msg, s.sig)) << i;
        Signature64 bad = s.sig;
        bad[40] ^= 4;
        EXPECT_FALSE(ed25519_verify(s.key, s.msg, bad)) << i;
        // Another key's signature is refused whatever table is cached.
        const Signed& other = all[(i + 1) % all.size()];
        EXPECT_FALSE(ed25519_verify(s.key, s.msg, other.sig)) << i;
        EXPECT_LE(key_cache_size(), KEY_CACHE_CAPACITY);
    }
    // The most recently used keys are the ones kept.
    EXPECT_TRUE(key_cache_holds(all[order.back()].key));
    EXPECT_FALSE(key_cache_holds(all[all.size() - 2].key));
}

TEST(Ed25519Cache, RefusedKeysAreNeverKept) {
    const std::vector<std::uint8_t> msg = {'x'};
    Signature64 sig{};
    sig[0] = 1;
    std::vector<Bytes32> keys = small_order_encodings();
    Bytes32 k;
    k.fill(0xFF);
    k[0] = 0xEE;
    k[31] = 0x7F;  // y = p + 1
    keys.push_back(k);
    k = {};
    k[0] = 2;  // not a point
    keys.push_back(k);
    for (const auto& key : keys) {
        EXPECT_FALSE(fast_accepts(as_key(key), msg, sig)) << hex(key);
        ed25519_verify(as_key(key), msg, sig);
        EXPECT_FALSE(key_cache_holds(as_key(key))) << hex(key);
    }
}

TEST(Ed25519Cache, ThreadsShareIt) {
    const auto all = signed_by_many(KEY_CACHE_CAPACITY + 16);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (std::size_t n = 0; n < 60; ++n) {
                const Signed& s = all[(n * (t + 1) + 7 * t) % all.size()];
                Signature64 sig = s.sig;
                const bool forge = (n + t) % 3 == 0;
                if (forge) sig[n % 64] ^= 0x10;
                if (ed25519_verify(s.key, s.msg, sig) == forge) wrong.fetch_add(1);
            }
        });
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(key_cache_size(), KEY_CACHE_CAPACITY);
}

}  // namespace

namespace {

TEST(Ed25519Cache, AKeyGetsItsTableWhenItComesBack) {
    const auto key = Ed25519Key::from_seed(seed_of(77777));
    const std::vector<std::uint8_t> msg = {'u', 'n', 'a'};
    const Signature64 sig = key.sign(msg);
    EXPECT_TRUE(ed25519_verify(key.public_key(), msg, sig));
    EXPECT_FALSE(key_cache_holds(key.public_key()));
    EXPECT_TRUE(ed25519_verify(key.public_key(), msg, sig));
    EXPECT_TRUE(key_cache_holds(key.public_key()));
    // A forgery under a key met once is refused on either road.
    const auto other = Ed25519Key::from_seed(seed_of(77778));
    Signature64 bad = other.sign(msg);
    bad[3] ^= 1;
    EXPECT_FALSE(ed25519_verify(other.public_key(), msg, bad));
    EXPECT_FALSE(ed25519_verify(other.public_key(), msg, bad));
}

}  // namespace
