#include "ed25519_field.hpp"

#include <cstring>

namespace platform::crypto::ed25519 {

namespace {

std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void store64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Limbs each below 2^51 with the value below p.
Fe fe_reduce(const Fe& a) {
    Fe r = fe_carry(a);
    // A second pass leaves every limb below 2^51: the first can leave limb 1 one above it.
    for (int i = 0; i < 4; ++i) {
        r.v[i + 1] += r.v[i] >> 51;
        r.v[i] &= MASK51;
    }
    r.v[0] += 19 * (r.v[4] >> 51);
    r.v[4] &= MASK51;
    // Now the value is below 2^255 (plus at most 19 in limb 0, which the chain below carries):
    // q = 1 exactly when value + 19 reaches 2^255, that is when value >= p.
    std::uint64_t q = (r.v[0] + 19) >> 51;
    for (int i = 1; i < 5; ++i) q = (r.v[i] + q) >> 51;
    r.v[0] += 19 * q;
    for (int i = 0; i < 4; ++i) {
        r.v[i + 1] += r.v[i] >> 51;
        r.v[i] &= MASK51;
    }
    r.v[4] &= MASK51;  // drops the 2^255 that adding 19 q produced
    return r;
}

}  // namespace

Fe fe_from_bytes(const std::uint8_t in[32]) {
    Fe r;
    r.v[0] = load64(in) & MASK51;
    r.v[1] = (load64(in + 6) >> 3) & MASK51;
    r.v[2] = (load64(in + 12) >> 6) & MASK51;
    r.v[3] = (load64(in + 19) >> 1) & MASK51;
    r.v[4] = (load64(in + 24) >> 12) & MASK51;
    return r;
}

void fe_to_bytes(std::uint8_t out[32], const Fe& a) {
    const Fe r = fe_reduce(a);
    store64(out, r.v[0] | (r.v[1] << 51));
    store64(out + 8, (r.v[1] >> 13) | (r.v[2] << 38));
    store64(out + 16, (r.v[2] >> 26) | (r.v[3] << 25));
    store64(out + 24, (r.v[3] >> 39) | (r.v[4] << 12));
}

bool fe_bytes_canonical(const std::uint8_t in[32]) {
    // p = 2^255 - 19: bytes ed ff ... ff 7f. Anything at or above it has all of bytes 1..30
    // at ff, the top byte at 7f (bit 255 aside) and the low byte at ed or more.
    if ((in[31] & 0x7F) != 0x7F) return true;
    for (int i = 30; i >= 1; --i)
        if (in[i] != 0xFF) return true;
    return in[0] < 0xED;
}

bool fe_is_zero(const Fe& a) {
    std::uint8_t b[32];
    fe_to_bytes(b, a);
    std::uint8_t acc = 0;
    for (std::uint8_t x : b) acc |= x;
    return acc == 0;
}

bool fe_equal(const Fe& a, const Fe& b) {
    std::uint8_t x[32], y[32];
    fe_to_bytes(x, a);
    fe_to_bytes(y, b);
    return std::memcmp(x, y, 32) == 0;
}

bool fe_is_odd(const Fe& a) {
    std::uint8_t b[32];
    fe_to_bytes(b, a);
    return (b[0] & 1) != 0;
}

Fe fe_small(std::uint32_t value) {
    return {{value, 0, 0, 0, 0}};
}

namespace {

// a^(2^250 - 1) and a^11, the two pieces both exponents below are made of.
struct PowerChain {
    Fe a11;
    Fe a_250_0;
};

PowerChain power_chain(const Fe& a) {
    const Fe a2 = fe_sq(a);
    const Fe a9 = fe_mul(fe_sq_n(a2, 2), a);
    const Fe a11 = fe_mul(a9, a2);
    const Fe a_5_0 = fe_mul(fe_sq(a11), a9);  // 2^5 - 1 = 31 = 22 + 9
    const Fe a_10_0 = fe_mul(fe_sq_n(a_5_0, 5), a_5_0);
    const Fe a_20_0 = fe_mul(fe_sq_n(a_10_0, 10), a_10_0);
    const Fe a_40_0 = fe_mul(fe_sq_n(a_20_0, 20), a_20_0);
    const Fe a_50_0 = fe_mul(fe_sq_n(a_40_0, 10), a_10_0);
    const Fe a_100_0 = fe_mul(fe_sq_n(a_50_0, 50), a_50_0);
    const Fe a_200_0 = fe_mul(fe_sq_n(a_100_0, 100), a_100_0);
    const Fe a_250_0 = fe_mul(fe_sq_n(a_200_0, 50), a_50_0);
    return {a11, a_250_0};
}

}  // namespace

Fe fe_invert(const Fe& a) {
    // p - 2 = 2^255 - 21 = (2^250 - 1) 2^5 + 11.
    const PowerChain c = power_chain(a);
    return fe_mul(fe_sq_n(c.a_250_0, 5), c.a11);
}

Fe fe_pow_p58(const Fe& a) {
    // (p - 5) / 8 = 2^252 - 3 = (2^250 - 1) 2^2 + 1.
    const PowerChain c = power_chain(a);
    return fe_mul(fe_sq_n(c.a_250_0, 2), a);
}

}  // namespace platform::crypto::ed25519
