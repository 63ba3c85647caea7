// The field, point and scalar arithmetic of the fast verification path, against OpenSSL's
// big numbers and libsodium's scalar multiplication.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../src/ed25519_field.hpp"
#include "../src/ed25519_point.hpp"
#include "../src/ed25519_precomputed.hpp"
#include "ed25519_test_util.hpp"
#include "platform_crypto/crypto.hpp"
#include "platform_record/hex.hpp"

using namespace platform::crypto::ed25519;
using namespace ed25519_test;
using platform::crypto::PublicKey32;
using platform::record::hex;

namespace {

struct BnFree {
    void operator()(BIGNUM* b) const { BN_free(b); }
};
struct CtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

Bn bn() {
    return Bn(BN_new());
}

BN_CTX* ctx() {
    static std::unique_ptr<BN_CTX, CtxFree> c(BN_CTX_new());
    return c.get();
}

const BIGNUM* prime() {
    static Bn p = [] {
        Bn v = bn();
        BN_set_word(v.get(), 1);
        BN_lshift(v.get(), v.get(), 255);
        BN_sub_word(v.get(), 19);
        return v;
    }();
    return p.get();
}

// The value the limbs stand for, whatever their size.
Bn value_of(const Fe& a) {
    Bn v = bn(), limb = bn();
    BN_zero(v.get());
    for (int i = 4; i >= 0; --i) {
        BN_lshift(v.get(), v.get(), 51);
        BN_set_word(limb.get(), a.v[i]);
        BN_add(v.get(), v.get(), limb.get());
    }
    return v;
}

Bytes32 reduced_bytes(const BIGNUM* v) {
    Bn r = bn();
    BN_nnmod(r.get(), v, prime(), ctx());
    Bytes32 out{};
    BN_bn2lebinpad(r.get(), out.data(), 32);
    return out;
}

Bytes32 bytes_of(const Fe& a) {
    Bytes32 out;
    fe_to_bytes(out.data(), a);
    return out;
}

Bytes32 from_bn(const BIGNUM* v) {
    Bytes32 out{};
    BN_bn2lebinpad(v, out.data(), 32);
    return out;
}

// Values that stress the reduction: around 0, p and 2^255, and limb patterns at the top
// of what each operation is allowed to take.
// The reference for decoding: whether x^2 = (y^2 - 1) / (d y^2 + 1) has a root in GF(p), y being
// the low 255 bits taken modulo p, by big numbers and Euler's criterion. It knows nothing of
// RFC 8032's refusals of y >= p and of x = 0 with the sign bit set.
bool point_exists_mod_p(const PublicKey32& k) {
    std::uint8_t le[32];
    std::memcpy(le, k.data(), 32);
    le[31] &= 0x7F;
    Bn d = bn(), t = bn(), y = bn(), y2 = bn(), u = bn(), v = bn(), e = bn();
    BN_set_word(t.get(), 121666);
    BN_mod_inverse(t.get(), t.get(), prime(), ctx());
    BN_set_word(d.get(), 121665);
    BN_mod_mul(d.get(), d.get(), t.get(), prime(), ctx());
    BN_mod_sub(d.get(), prime(), d.get(), prime(), ctx());  // d = -121665 / 121666
    BN_lebin2bn(le, 32, y.get());
    BN_nnmod(y.get(), y.get(), prime(), ctx());
    BN_mod_sqr(y2.get(), y.get(), prime(), ctx());
    BN_one(t.get());
    BN_mod_sub(u.get(), y2.get(), t.get(), prime(), ctx());
    BN_mod_mul(v.get(), d.get(), y2.get(), prime(), ctx());
    BN_mod_add(v.get(), v.get(), t.get(), prime(), ctx());
    BN_mod_inverse(v.get(), v.get(), prime(), ctx());
    BN_mod_mul(u.get(), u.get(), v.get(), prime(), ctx());
    BN_copy(e.get(), prime());
    BN_sub_word(e.get(), 1);
    BN_rshift1(e.get(), e.get());
    BN_mod_exp(t.get(), u.get(), e.get(), prime(), ctx());
    return BN_is_zero(t.get()) || BN_is_one(t.get());
}

std::vector<Fe> edge_values() {
    std::vector<Fe> out;
    Bn v = bn();
    auto add_bn = [&](const BIGNUM* b) {
        const Bytes32 raw = from_bn(b);
        out.push_back(fe_from_bytes(raw.data()));
    };
    for (int k : {0, 1, 2, 19}) {
        BN_set_word(v.get(), k);
        add_bn(v.get());
    }
    for (int k = -2; k <= 18; ++k) {  // p - 2 .. p + 18 = 2^255 - 1
        BN_copy(v.get(), prime());
        if (k < 0)
            BN_sub_word(v.get(), -k);
        else
            BN_add_word(v.get(), k);
        add_bn(v.get());
    }
    const std::uint64_t M = MASK51;
    out.push_back({{M, M, M, M, M}});       // 2^255 - 1
    out.push_back({{M - 18, M, M, M, M}});  // p
    out.push_back({{M, 0, M, 0, M}});
    out.push_back({{(1ull << 51) + (1ull << 22), (1ull << 51) + (1ull << 22), M, M, M}});
    return out;
}

// Limbs as large as fe_mul and fe_sq may be given.
std::vector<Fe> wide_values() {
    const std::uint64_t W = (1ull << 55) - 1;
    return {{{W, W, W, W, W}}, {{W, 0, W, 0, W}}, {{0, W, 0, W, 0}}, {{1ull << 54, 1, W, 3, W}}};
}

Fe random_fe(std::mt19937_64& rng) {
    Fe a;
    for (auto& l : a.v) l = rng() & MASK51;
    return a;
}

TEST(Ed25519Field, OperationsMatchBigNumbers) {
    std::mt19937_64 rng(2551);
    std::vector<Fe> values = edge_values();
    for (const Fe& w : wide_values()) values.push_back(w);
    for (int i = 0; i < 200; ++i) values.push_back(random_fe(rng));
    Bn r = bn();
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Fe& a = values[i];
        const Fe& b = values[(i * 7 + 3) % values.size()];
        const Bn va = value_of(a), vb = value_of(b);
        SCOPED_TRACE(hex(reduced_bytes(va.get())) + " " + hex(reduced_bytes(vb.get())));
        EXPECT_EQ(bytes_of(a), reduced_bytes(va.get()));
        BN_mod_mul(r.get(), va.get(), vb.get(), prime(), ctx());
        EXPECT_EQ(bytes_of(fe_mul(a, b)), from_bn(r.get()));
        BN_mod_sqr(r.get(), va.get(), prime(), ctx());
        EXPECT_EQ(bytes_of(fe_sq(a)), from_bn(r.get()));
        // Addition and subtraction take tight operands: those of a product.
        const Fe ta = fe_carry(a), tb = fe_carry(b);
        BN_mod_add(r.get(), va.get(), vb.get(), prime(), ctx());
        EXPECT_EQ(bytes_of(fe_add(ta, tb)), from_bn(r.get()));
        BN_mod_sub(r.get(), va.get(), vb.get(), prime(), ctx());
        EXPECT_EQ(bytes_of(fe_sub(ta, tb)), from_bn(r.get()));
        // The widest chain the point formulas build: (a - (a + b)) (b - a + b).
        const Fe lhs = fe_sub(ta, fe_add(ta, tb));
        const Fe rhs = fe_add(fe_sub(tb, ta), tb);
        BN_mod_sub(r.get(), prime(), vb.get(), prime(), ctx());
        Bn r2 = bn();
        BN_mod_sub(r2.get(), vb.get(), va.get(), prime(), ctx());
        BN_mod_add(r2.get(), r2.get(), vb.get(), prime(), ctx());
        BN_mod_mul(r.get(), r.get(), r2.get(), prime(), ctx());
        EXPECT_EQ(bytes_of(fe_mul(lhs, rhs)), from_bn(r.get()));
        EXPECT_EQ(fe_is_zero(a), reduced_bytes(va.get()) == Bytes32{});
        EXPECT_EQ(fe_equal(a, b), reduced_bytes(va.get()) == reduced_bytes(vb.get()));
    }
}

TEST(Ed25519Field, InversionAndPowers) {
    std::mt19937_64 rng(19);
    std::vector<Fe> values = edge_values();
    for (int i = 0; i < 40; ++i) values.push_back(random_fe(rng));
    Bn e = bn(), r = bn();
    for (const Fe& a : values) {
        const Bn va = value_of(a);
        SCOPED_TRACE(hex(reduced_bytes(va.get())));
        // a^(p-2) (0 for 0) and a^((p-5)/8).
        BN_copy(e.get(), prime());
        BN_sub_word(e.get(), 2);
        BN_mod_exp(r.get(), va.get(), e.get(), prime(), ctx());
        EXPECT_EQ(bytes_of(fe_invert(a)), from_bn(r.get()));
        BN_copy(e.get(), prime());
        BN_sub_word(e.get(), 5);
        BN_rshift(e.get(), e.get(), 3);
        BN_mod_exp(r.get(), va.get(), e.get(), prime(), ctx());
        EXPECT_EQ(bytes_of(fe_pow_p58(a)), from_bn(r.get()));
    }
}

TEST(Ed25519Field, CanonicalBytes) {
    // p - 1 is the largest canonical value; p .. 2^255 - 1 are not, whatever bit 255 says.
    Bytes32 b;
    b.fill(0xFF);
    b[31] = 0x7F;
    for (int low = 0xE0; low <= 0xFF; ++low) {
        b[0] = static_cast<std::uint8_t>(low);
        EXPECT_EQ(fe_bytes_canonical(b.data()), low < 0xED) << low;
        b[31] = 0xFF;
        EXPECT_EQ(fe_bytes_canonical(b.data()), low < 0xED) << low;
        b[31] = 0x7F;
    }
    b[15] = 0xFE;  // below p whatever the low byte
    b[0] = 0xFF;
    EXPECT_TRUE(fe_bytes_canonical(b.data()));
    // Loading and storing a canonical value gives the same bytes back.
    std::mt19937_64 rng(5);
    for (int i = 0; i < 100; ++i) {
        for (auto& x : b) x = static_cast<std::uint8_t>(rng());
        b[31] &= 0x7F;
        if (!fe_bytes_canonical(b.data())) continue;
        EXPECT_EQ(bytes_of(fe_from_bytes(b.data())), b);
    }
}

TEST(Ed25519Point, BasePointAndGroupOrder) {
    EXPECT_EQ(hex(encoded(curve().base)),
              "5866666666666666666666666666666666666666666666666666666666666666");
    // [L]B is the identity, [L-1]B is -B, [1]B is B.
    Bytes32 l = GROUP_ORDER;
    EXPECT_TRUE(is_identity(times(base_table(), l)));
    EXPECT_FALSE(scalar_canonical(l.data()));
    l[0] -= 1;
    EXPECT_TRUE(scalar_canonical(l.data()));
    EXPECT_EQ(encoded(times(base_table(), l)), encoded(negate(curve().base)));
    Bytes32 one{};
    one[0] = 1;
    EXPECT_EQ(encoded(times(base_table(), one)), encoded(curve().base));
    EXPECT_TRUE(is_identity(times(base_table(), Bytes32{})));
}

TEST(Ed25519Point, TablesMultiplyLikeLibsodium) {
    if (sodium_init() < 0) GTEST_SKIP();
    std::mt19937_64 rng(8032);
    // A key's table holds -A: [s](-A) must be the negation of libsodium's [s]A.
    Bytes32 a_scalar = random_scalar(rng);
    Bytes32 a_point;
    ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(a_point.data(), a_scalar.data()), 0);
    const auto key_t = build_key_table(as_key(a_point));
    ASSERT_TRUE(key_t);
    for (int i = 0; i < 60; ++i) {
        Bytes32 s = random_scalar(rng);
        if (i == 0) s.fill(0), s[0] = 0x7F;      // one digit that turns negative
        if (i == 1) s.fill(0x7F), s[31] = 0x0F;  // carries all along the recoding
        Bytes32 expect;
        ASSERT_EQ(crypto_scalarmult_ed25519_base_noclamp(expect.data(), s.data()), 0) << hex(s);
        EXPECT_EQ(encoded(times(base_table(), s)), expect) << hex(s);
        ASSERT_EQ(crypto_scalarmult_ed25519_noclamp(expect.data(), s.data(), a_point.data()), 0);
        const auto p = decode(expect.data());
        ASSERT_TRUE(p);
        EXPECT_EQ(encoded(times(*key_t, s)), encoded(negate(*p))) << hex(s);
    }
}

TEST(Ed25519Point, DecodingAgreesWithTheReference) {
    // Every canonical encoding decodes exactly when the big-number check finds a point, and
    // encodes back to itself; the two non-canonical kinds are refused.
    std::mt19937_64 rng(255);
    int decoded = 0;
    for (int i = 0; i < 300; ++i) {
        PublicKey32 k;
        for (auto& x : k) x = static_cast<std::uint8_t>(rng());
        if (!fe_bytes_canonical(k.data())) continue;
        const auto p = decode(k.data());
        EXPECT_EQ(p.has_value(), point_exists_mod_p(k)) << hex(k);
        EXPECT_EQ(p.has_value(), platform::crypto::ed25519_point_decodes(k)) << hex(k);
        if (!p) continue;
        ++decoded;
        EXPECT_EQ(encoded(*p), k);
        // On the curve: -x^2 + y^2 = 1 + d x^2 y^2 (Z = 1 after decoding).
        const Fe x2 = fe_sq(p->X), y2 = fe_sq(p->Y);
        EXPECT_TRUE(fe_equal(fe_sub(y2, x2), fe_add(fe_one(), fe_mul(curve().d, fe_mul(x2, y2)))));
        EXPECT_TRUE(fe_equal(p->T, fe_mul(p->X, p->Y)));
    }
    EXPECT_GT(decoded, 100);  // about half of all y have an x
    PublicKey32 y_at_p;
    y_at_p.fill(0xFF);
    y_at_p[0] = 0xED;
    y_at_p[31] = 0x7F;  // y = p, that is 0: a point (sqrt(-1), 0) when read modulo p
    EXPECT_TRUE(point_exists_mod_p(y_at_p));
    EXPECT_FALSE(decode(y_at_p.data()));
    EXPECT_FALSE(platform::crypto::ed25519_point_decodes(y_at_p));
    PublicKey32 identity_minus_x{};
    identity_minus_x[0] = 1;
    identity_minus_x[31] = 0x80;
    EXPECT_TRUE(point_exists_mod_p(identity_minus_x));
    EXPECT_FALSE(decode(identity_minus_x.data()));
    EXPECT_FALSE(platform::crypto::ed25519_point_decodes(identity_minus_x));
    identity_minus_x[31] = 0;
    ASSERT_TRUE(decode(identity_minus_x.data()));
    EXPECT_TRUE(is_identity(*decode(identity_minus_x.data())));
}

TEST(Ed25519Point, SmallOrderPoints) {
    // The identity, (0, -1), (+-sqrt(-1), 0) and four points of order 8.
    const auto small = small_order_encodings();
    ASSERT_EQ(small.size(), 8u);
    for (const auto& s : small) {
        const auto p = decode(s.data());
        ASSERT_TRUE(p) << hex(s);
        EXPECT_TRUE(has_small_order(*p)) << hex(s);
        EXPECT_FALSE(build_key_table(as_key(s))) << hex(s);
    }
    EXPECT_FALSE(has_small_order(curve().base));
    // A point of large order plus one of small order is not of small order.
    EXPECT_FALSE(has_small_order(*decode(point_sum(encoded(curve().base), small[1]).data())));
}

TEST(Ed25519Scalar, SignedDigitsAddUpAndKeepTheirShape) {
    std::mt19937_64 rng(7);
    std::vector<Bytes32> scalars;
    Bytes32 s{};
    scalars.push_back(s);
    s[31] = 0x10;  // 2^252
    scalars.push_back(s);
    s.fill(0xFF);
    s[31] = 0x1F;  // 2^253 - 1
    scalars.push_back(s);
    s.fill(0x7F);
    s[31] = 0x1F;
    scalars.push_back(s);
    s.fill(0xC0);
    s[31] = 0x1F;
    scalars.push_back(s);
    for (int i = 0; i < 200; ++i) scalars.push_back(random_scalar(rng));
    Bn sum = bn(), term = bn(), expect = bn();
    for (const auto& sc : scalars) {
        std::int8_t d[256];
        signed_digits(sc.data(), d);
        BN_zero(sum.get());
        int last = -100;
        for (int i = 255; i >= 0; --i) {
            BN_lshift1(sum.get(), sum.get());
            if (d[i] == 0) continue;
            EXPECT_EQ(d[i] % 2 != 0, true) << hex(sc) << " " << i;
            EXPECT_LE(std::abs(d[i]), DIGIT_MAX);
            if (last >= 0) {
                EXPECT_GE(last - i, 7) << hex(sc) << " " << i;
            }
            last = i;
            BN_set_word(term.get(), static_cast<unsigned>(std::abs(d[i])));
            if (d[i] > 0)
                BN_add(sum.get(), sum.get(), term.get());
            else
                BN_sub(sum.get(), sum.get(), term.get());
        }
        BN_lebin2bn(sc.data(), 32, expect.get());
        EXPECT_EQ(BN_cmp(sum.get(), expect.get()), 0) << hex(sc);
    }
}

}  // namespace
