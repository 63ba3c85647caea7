#include "ed25519_point.hpp"

#include <vector>

namespace platform::crypto::ed25519 {

namespace {

CurveConstants make_constants() {
    CurveConstants c;
    // d = -121665 / 121666
    c.d = fe_carry(fe_neg(fe_mul(fe_small(121665), fe_invert(fe_small(121666)))));
    c.d2 = fe_carry(fe_add(c.d, c.d));
    // 2 is not a square modulo p (p = 5 mod 8), so 2^((p-1)/4) squares to -1;
    // (p-1)/4 = 2 (p-5)/8 + 1.
    c.sqrt_m1 = fe_mul(fe_sq(fe_pow_p58(fe_small(2))), fe_small(2));
    return c;
}

std::optional<Point> decode_with(const CurveConstants& k, const std::uint8_t in[32]);

}  // namespace

const CurveConstants& curve() {
    static const CurveConstants constants = [] {
        CurveConstants c = make_constants();
        // The base point: y = 4/5 and the even x.
        std::uint8_t y[32];
        fe_to_bytes(y, fe_mul(fe_small(4), fe_invert(fe_small(5))));
        c.base = *decode_with(c, y);
        return c;
    }();
    return constants;
}

Point identity() {
    return Point{fe_zero(), fe_one(), fe_one(), fe_zero()};
}

Point negate(const Point& p) {
    return Point{fe_carry(fe_neg(p.X)), p.Y, p.Z, fe_carry(fe_neg(p.T))};
}

Point dbl(const Point& p) {
    // a = -1 doubling, with the signs of E, F, G, H all flipped (the products keep theirs):
    // A = X^2, B = Y^2, C = 2 Z^2, H = A + B, E = H - (X + Y)^2, G = A - B, F = C + G.
    const Fe a = fe_sq(p.X);
    const Fe b = fe_sq(p.Y);
    const Fe zz = fe_sq(p.Z);
    const Fe c = fe_add(zz, zz);
    const Fe h = fe_add(a, b);
    const Fe e = fe_sub(h, fe_sq(fe_add(p.X, p.Y)));
    const Fe g = fe_sub(a, b);
    const Fe f = fe_add(c, g);
    return Point{fe_mul(e, f), fe_mul(g, h), fe_mul(f, g), fe_mul(e, h)};
}

namespace {

// The common tail of every addition: A = (Y1 - X1)(y2 - x2), B = (Y1 + X1)(y2 + x2),
// C = 2 d T1 T2, D = 2 Z1 Z2; subtraction swaps the factors of A and B and negates C.
Point add_tail(const Fe& a, const Fe& b, const Fe& c, const Fe& d, bool negated) {
    const Fe e = fe_sub(b, a);
    const Fe h = fe_add(b, a);
    const Fe f = negated ? fe_add(d, c) : fe_sub(d, c);
    const Fe g = negated ? fe_sub(d, c) : fe_add(d, c);
    return Point{fe_mul(e, f), fe_mul(g, h), fe_mul(f, g), fe_mul(e, h)};
}

}  // namespace

Point add(const Point& p, const Cached& q) {
    return add_tail(fe_mul(fe_sub(p.Y, p.X), q.YminusX), fe_mul(fe_add(p.Y, p.X), q.YplusX),
                    fe_mul(p.T, q.T2d), fe_mul(p.Z, q.Z2), false);
}

Point add(const Point& p, const Affine& q) {
    return add_tail(fe_mul(fe_sub(p.Y, p.X), q.YminusX), fe_mul(fe_add(p.Y, p.X), q.YplusX),
                    fe_mul(p.T, q.T2d), fe_add(p.Z, p.Z), false);
}

Point sub(const Point& p, const Affine& q) {
    return add_tail(fe_mul(fe_sub(p.Y, p.X), q.YplusX), fe_mul(fe_add(p.Y, p.X), q.YminusX),
                    fe_mul(p.T, q.T2d), fe_add(p.Z, p.Z), true);
}

Cached to_cached(const Point& p) {
    return Cached{fe_carry(fe_add(p.Y, p.X)), fe_carry(fe_sub(p.Y, p.X)), fe_mul(p.T, curve().d2),
                  fe_carry(fe_add(p.Z, p.Z))};
}

void to_affine(const Point* in, Affine* out, std::size_t n) {
    if (n == 0) return;
    // Montgomery's trick: one inversion of the product of all Z, then each 1/Z from the
    // running products.
    std::vector<Fe> prefix(n);
    prefix[0] = in[0].Z;
    for (std::size_t i = 1; i < n; ++i) prefix[i] = fe_mul(prefix[i - 1], in[i].Z);
    Fe inv = fe_invert(prefix[n - 1]);
    const Fe& d2 = curve().d2;
    for (std::size_t i = n; i-- > 0;) {
        const Fe zi = i == 0 ? inv : fe_mul(inv, prefix[i - 1]);
        if (i > 0) inv = fe_mul(inv, in[i].Z);
        const Fe x = fe_mul(in[i].X, zi);
        const Fe y = fe_mul(in[i].Y, zi);
        out[i] = Affine{fe_carry(fe_add(y, x)), fe_carry(fe_sub(y, x)), fe_mul(fe_mul(x, y), d2)};
    }
}

namespace {

std::optional<Point> decode_with(const CurveConstants& k, const std::uint8_t in[32]) {
    if (!fe_bytes_canonical(in)) return std::nullopt;
    const Fe one = fe_one();
    const Fe y = fe_from_bytes(in);
    const Fe y2 = fe_sq(y);
    const Fe u = fe_carry(fe_sub(y2, one));     // y^2 - 1, tight so that -u can be formed
    const Fe v = fe_add(fe_mul(k.d, y2), one);  // d y^2 + 1
    // x = sqrt(u / v) = u v^3 (u v^7)^((p-5)/8), times sqrt(-1) when that squares to -u/v.
    const Fe v3 = fe_mul(fe_sq(v), v);
    Fe x = fe_mul(fe_mul(u, v3), fe_pow_p58(fe_mul(u, fe_mul(fe_sq(v3), v))));
    const Fe vx2 = fe_mul(v, fe_sq(x));
    if (!fe_equal(vx2, u)) {
        if (!fe_equal(vx2, fe_neg(u))) return std::nullopt;
        x = fe_mul(x, k.sqrt_m1);
    }
    const bool sign = (in[31] >> 7) != 0;
    if (fe_is_zero(x) && sign) return std::nullopt;
    if (fe_is_odd(x) != sign) x = fe_carry(fe_neg(x));
    return Point{x, fe_carry(y), one, fe_mul(x, y)};
}

}  // namespace

std::optional<Point> decode(const std::uint8_t in[32]) {
    return decode_with(curve(), in);
}

void encode(std::uint8_t out[32], const Point& p) {
    const Fe zi = fe_invert(p.Z);
    const Fe x = fe_mul(p.X, zi);
    fe_to_bytes(out, fe_mul(p.Y, zi));
    out[31] = static_cast<std::uint8_t>(out[31] | (fe_is_odd(x) ? 0x80 : 0));
}

bool is_identity(const Point& p) {
    return fe_is_zero(p.X) && fe_equal(p.Y, p.Z);
}

bool has_small_order(const Point& p) {
    return is_identity(dbl(dbl(dbl(p))));
}

}  // namespace platform::crypto::ed25519
