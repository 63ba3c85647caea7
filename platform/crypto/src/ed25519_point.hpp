#pragma once
// Points of edwards25519, -x^2 + y^2 = 1 + d x^2 y^2, for the fast verification path.
// Extended coordinates (X : Y : Z : T) with x = X/Z, y = Y/Z, x y = T/Z. The addition and
// doubling formulas used are complete on this curve (a = -1 is a square, d is not), so
// the identity, small-order and mixed-order points need no special cases.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "ed25519_field.hpp"

namespace platform::crypto::ed25519 {

struct Point {
    Fe X, Y, Z, T;
};

// A point ready to be added: (Y + X, Y - X, 2 d T, 2 Z), all tight.
struct Cached {
    Fe YplusX, YminusX, T2d, Z2;
};

// The same with Z = 1: (y + x, y - x, 2 d x y). One multiplication fewer per addition.
struct Affine {
    Fe YplusX, YminusX, T2d;
};

struct CurveConstants {
    Fe d;
    Fe d2;       // 2 d
    Fe sqrt_m1;  // a square root of -1
    Point base;  // the base point B of RFC 8032
};
// Computed once per process from their definitions.
const CurveConstants& curve();

Point identity();
Point negate(const Point& p);

Point dbl(const Point& p);
Point add(const Point& p, const Cached& q);
Point add(const Point& p, const Affine& q);
Point sub(const Point& p, const Affine& q);

Cached to_cached(const Point& p);
// n points at once, sharing one inversion among them.
void to_affine(const Point* in, Affine* out, std::size_t n);

// RFC 8032 decoding of a canonical encoding: y below p from the low 255 bits, x from the
// square root with its parity from bit 255. Empty when no x exists, when y >= p, and for
// x = 0 with bit 255 set: exactly the encodings that encode() gives back.
std::optional<Point> decode(const std::uint8_t in[32]);
void encode(std::uint8_t out[32], const Point& p);

bool is_identity(const Point& p);
// Order 1, 2, 4 or 8: [8]P is the identity.
bool has_small_order(const Point& p);

}  // namespace platform::crypto::ed25519
