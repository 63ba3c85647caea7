#pragma once
// Arithmetic modulo p = 2^255 - 19 for the fast verification path. All data it handles is
// public (keys, signatures, messages), so nothing here needs to run in constant time.
//
// An element is five limbs of 51 bits: value = v[0] + v[1] 2^51 + ... + v[4] 2^204, not
// necessarily below p. Limbs grow past 51 bits between operations; the bounds are:
//   - fe_mul, fe_sq and fe_carry return "tight" limbs, each below 2^51 + 2^22;
//   - fe_mul and fe_sq take limbs below 2^55 (their 128-bit sums then cannot overflow);
//   - fe_add adds limbwise; fe_sub(a, b) computes a + 4p - b and needs b's limbs below
//     2^53 - 76 (a tight value or the sum of two), giving limbs below a's + 2^53.
#include <cstdint>

namespace platform::crypto::ed25519 {

__extension__ typedef unsigned __int128 U128;

struct Fe {
    std::uint64_t v[5];
};

inline constexpr std::uint64_t MASK51 = (std::uint64_t{1} << 51) - 1;

inline constexpr Fe fe_zero() {
    return {{0, 0, 0, 0, 0}};
}
inline constexpr Fe fe_one() {
    return {{1, 0, 0, 0, 0}};
}

inline Fe fe_add(const Fe& a, const Fe& b) {
    return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3], a.v[4] + b.v[4]}};
}

inline Fe fe_sub(const Fe& a, const Fe& b) {
    // 4p in limbs: 4 (2^51 - 19) and 4 (2^51 - 1), so no limb goes below zero.
    constexpr std::uint64_t FOUR_P0 = (std::uint64_t{1} << 53) - 76;
    constexpr std::uint64_t FOUR_PI = (std::uint64_t{1} << 53) - 4;
    return {{a.v[0] + FOUR_P0 - b.v[0], a.v[1] + FOUR_PI - b.v[1], a.v[2] + FOUR_PI - b.v[2],
             a.v[3] + FOUR_PI - b.v[3], a.v[4] + FOUR_PI - b.v[4]}};
}

inline Fe fe_neg(const Fe& a) {
    return fe_sub(fe_zero(), a);
}

// Folds the five 128-bit column sums of a product into tight limbs; 2^255 = 19 (mod p).
inline Fe fe_fold(U128 t0, U128 t1, U128 t2, U128 t3, U128 t4) {
    Fe r;
    r.v[0] = static_cast<std::uint64_t>(t0) & MASK51;
    t1 += t0 >> 51;
    r.v[1] = static_cast<std::uint64_t>(t1) & MASK51;
    t2 += t1 >> 51;
    r.v[2] = static_cast<std::uint64_t>(t2) & MASK51;
    t3 += t2 >> 51;
    r.v[3] = static_cast<std::uint64_t>(t3) & MASK51;
    t4 += t3 >> 51;
    r.v[4] = static_cast<std::uint64_t>(t4) & MASK51;
    const U128 c = (t4 >> 51) * 19 + r.v[0];
    r.v[0] = static_cast<std::uint64_t>(c) & MASK51;
    r.v[1] += static_cast<std::uint64_t>(c >> 51);
    return r;
}

inline Fe fe_mul(const Fe& a, const Fe& b) {
    const std::uint64_t a0 = a.v[0], a1 = a.v[1], a2 = a.v[2], a3 = a.v[3], a4 = a.v[4];
    const std::uint64_t b0 = b.v[0], b1 = b.v[1], b2 = b.v[2], b3 = b.v[3], b4 = b.v[4];
    // Column k gathers a_i b_j with i + j = k, and 19 a_i b_j with i + j = k + 5.
    const std::uint64_t b1_19 = 19 * b1, b2_19 = 19 * b2, b3_19 = 19 * b3, b4_19 = 19 * b4;
    const U128 t0 =
        U128(a0) * b0 + U128(a1) * b4_19 + U128(a2) * b3_19 + U128(a3) * b2_19 + U128(a4) * b1_19;
    const U128 t1 =
        U128(a0) * b1 + U128(a1) * b0 + U128(a2) * b4_19 + U128(a3) * b3_19 + U128(a4) * b2_19;
    const U128 t2 =
        U128(a0) * b2 + U128(a1) * b1 + U128(a2) * b0 + U128(a3) * b4_19 + U128(a4) * b3_19;
    const U128 t3 =
        U128(a0) * b3 + U128(a1) * b2 + U128(a2) * b1 + U128(a3) * b0 + U128(a4) * b4_19;
    const U128 t4 = U128(a0) * b4 + U128(a1) * b3 + U128(a2) * b2 + U128(a3) * b1 + U128(a4) * b0;
    return fe_fold(t0, t1, t2, t3, t4);
}

inline Fe fe_sq(const Fe& a) {
    const std::uint64_t a0 = a.v[0], a1 = a.v[1], a2 = a.v[2], a3 = a.v[3], a4 = a.v[4];
    const std::uint64_t d0 = 2 * a0, d1 = 2 * a1, d2 = 2 * a2;
    const std::uint64_t a3_19 = 19 * a3, a4_19 = 19 * a4;
    const U128 t0 = U128(a0) * a0 + U128(d1) * a4_19 + U128(d2) * a3_19;
    const U128 t1 = U128(d0) * a1 + U128(d2) * a4_19 + U128(a3) * a3_19;
    const U128 t2 = U128(d0) * a2 + U128(a1) * a1 + U128(2 * a3) * a4_19;
    const U128 t3 = U128(d0) * a3 + U128(d1) * a2 + U128(a4) * a4_19;
    const U128 t4 = U128(d0) * a4 + U128(d1) * a3 + U128(a2) * a2;
    return fe_fold(t0, t1, t2, t3, t4);
}

// a^(2^n), n >= 1.
inline Fe fe_sq_n(Fe a, int n) {
    for (int i = 0; i < n; ++i) a = fe_sq(a);
    return a;
}

// Brings limbs below 2^63 back to tight ones, the value unchanged.
inline Fe fe_carry(const Fe& a) {
    return fe_fold(a.v[0], a.v[1], a.v[2], a.v[3], a.v[4]);
}

// The 32-byte little-endian number with bit 255 ignored, as RFC 8032 reads a coordinate;
// values from p to 2^255 - 1 are loaded as they stand (fe_to_bytes reduces them).
Fe fe_from_bytes(const std::uint8_t in[32]);
// The canonical encoding: the value reduced below p, little-endian, bit 255 clear.
void fe_to_bytes(std::uint8_t out[32], const Fe& a);
// True when the 32 bytes, bit 255 ignored, are a number below p.
bool fe_bytes_canonical(const std::uint8_t in[32]);

bool fe_is_zero(const Fe& a);
bool fe_equal(const Fe& a, const Fe& b);
// The low bit of the reduced value: the "sign" of x in point encodings.
bool fe_is_odd(const Fe& a);

Fe fe_invert(const Fe& a);         // a^(p-2); 0 for 0
Fe fe_pow_p58(const Fe& a);        // a^((p-5)/8), the core of the square root
Fe fe_small(std::uint32_t value);  // a small integer as an element

}  // namespace platform::crypto::ed25519
