/*
 * Turns a Bézier path into straight lines, either for filling or for stroking. flatten walks the
 * verbs and points together, maps each point through the affine, splits each quadratic and cubic
 * into a number of even parameter steps, and gathers each subpath into a Polyline. fill_lines
 * closes every polyline back to its start. stroke_lines runs a Stroker over each polyline, which
 * builds its outline in the polylines' own space; Contour maps each outline point by xf and
 * appends an edge from the previous one.
 */
#include "outline.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::vector::outline {

using geom::Point;

namespace {

// The point a fraction t of the way from a to b: t=0 gives a and t=1 gives b. Nesting it evaluates
// a curve by repeated interpolation.
Point lerp(Point a, Point b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

double norm(Point v) {
    return std::hypot(v.x, v.y);
}

// Number of pieces that keep a curve with the given largest second difference within the
// tolerance (Wang's formula).
int pieces(double second_difference, double k, double tolerance) {
    // Example: a quadratic with dd=8, k=0.25 and tolerance 0.02 gives sqrt(100), so 10 pieces. If
    // the division yields infinity or NaN, the result is 1. dd=0 gives 0, which the clamp raises
    // to 1.
    const double n = std::ceil(std::sqrt(k * second_difference / tolerance));
    if (!std::isfinite(n)) return 1;
    return std::clamp(static_cast<int>(n), 1, 1000);
}

// Drops a point exactly equal to the previous one, so consecutive pushed points differ.
void push(Polyline& pl, Point p) {
    if (!pl.points.empty()) {
        const Point& q = pl.points.back();
        if (q.x == p.x && q.y == p.y) return;
    }
    pl.points.push_back(p);
}

}  // namespace

std::vector<Polyline> flatten(const geom::BezPath& path, const geom::Affine& xf, double tolerance) {
    std::vector<Polyline> out;
    Polyline cur;
    // start is the mapped first point of the current subpath. last is the mapped pen position.
    Point start{}, last{};
    bool open = false;
    // Keeps cur only if a subpath was begun and holds points, and always resets the state for the
    // next subpath.
    auto finish = [&](bool closed) {
        if (open) {
            cur.closed = closed;
            if (!cur.points.empty()) out.push_back(std::move(cur));
        }
        cur = Polyline{};
        open = false;
    };
    // A subpath starts lazily at its first drawing verb, seeded with the pen position. A run of
    // MoveTos with no drawing between them therefore emits nothing.
    auto begin_if_needed = [&]() {
        if (!open) {
            open = true;
            cur.points.push_back(last);
            start = last;
        }
    };
    std::size_t pi = 0;
    const auto& pts = path.points;
    for (geom::PathVerb v : path.verbs) {
        const int n = geom::verb_point_count(v);
        // Stops at the first verb whose points run past the end of the point list, so it never
        // reads beyond it.
        if (pi + static_cast<std::size_t>(n) > pts.size()) break;
        switch (v) {
            case geom::PathVerb::MoveTo:
                finish(false);
                last = xf.apply(pts[pi]);
                break;
            case geom::PathVerb::LineTo: {
                begin_if_needed();
                last = xf.apply(pts[pi]);
                cur.drawn = true;
                push(cur, last);
                break;
            }
            case geom::PathVerb::QuadTo: {
                begin_if_needed();
                const Point p0 = last, p1 = xf.apply(pts[pi]), p2 = xf.apply(pts[pi + 1]);
                // The second difference is taken after mapping, so the tolerance applies in the
                // mapped space.
                const double dd = norm({p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y});
                const int k = pieces(dd, 0.25, tolerance);
                // Steps start at i=1 because p0 is already the last point of cur.
                for (int i = 1; i <= k; ++i) {
                    const double t = double(i) / k;
                    push(cur, lerp(lerp(p0, p1, t), lerp(p1, p2, t), t));
                }
                // Replaces the t=1 sample with the exact end point, so rounding in lerp cannot
                // move the point the next segment starts from.
                cur.points.back() = p2;
                cur.drawn = true;
                last = p2;
                break;
            }
            case geom::PathVerb::CubicTo: {
                begin_if_needed();
                const Point p0 = last, p1 = xf.apply(pts[pi]), p2 = xf.apply(pts[pi + 1]),
                            p3 = xf.apply(pts[pi + 2]);
                // A cubic has two second differences, and the larger one bounds the flattening
                // error.
                const double dd = std::max(norm({p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y}),
                                           norm({p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y}));
                const int k = pieces(dd, 0.75, tolerance);
                for (int i = 1; i <= k; ++i) {
                    const double t = double(i) / k;
                    const Point a = lerp(p0, p1, t), b = lerp(p1, p2, t), c = lerp(p2, p3, t);
                    push(cur, lerp(lerp(a, b, t), lerp(b, c, t), t));
                }
                if (!cur.points.empty()) cur.points.back() = p3;
                cur.drawn = true;
                last = p3;
                break;
            }
            // A Close after no drawing does nothing. Otherwise the pen returns to the subpath
            // start, so a later drawing verb begins a new polyline there.
            case geom::PathVerb::Close:
                if (open) {
                    cur.drawn = true;
                    finish(true);
                    last = start;
                }
                break;
        }
        pi += static_cast<std::size_t>(n);
    }
    // Emits a trailing subpath that never reached a Close, leaving it marked open.
    finish(false);
    return out;
}

// Appends to out without clearing it. Each polyline of n ≥ 2 points gives n lines, the last
// running back to the first whatever `closed` says. For example, 3 points give 3 lines.
void fill_lines(const std::vector<Polyline>& polylines, std::vector<Line>& out) {
    for (const Polyline& pl : polylines) {
        const auto& p = pl.points;
        if (p.size() < 2) continue;
        for (std::size_t i = 0; i + 1 < p.size(); ++i)
            out.push_back({p[i].x, p[i].y, p[i + 1].x, p[i + 1].y});
        out.push_back({p.back().x, p.back().y, p.front().x, p.front().y});
    }
}

namespace {

// Builds one closed contour and maps it into lines.
class Contour {
  public:
    // Keeps references to xf and out, so both must outlive the Contour. close() resets it so it
    // can start another contour.
    Contour(const geom::Affine& xf, std::vector<Line>& out) : xf_(xf), out_(out) {}
    void add(Point p) {
        const Point q = xf_.apply(p);
        if (has_) {
            if (q.x != last_.x || q.y != last_.y) out_.push_back({last_.x, last_.y, q.x, q.y});
        } else {
            first_ = q;
            has_ = true;
        }
        last_ = q;
    }
    void close() {
        if (has_ && (first_.x != last_.x || first_.y != last_.y))
            out_.push_back({last_.x, last_.y, first_.x, first_.y});
        has_ = false;
    }

  private:
    const geom::Affine& xf_;
    std::vector<Line>& out_;
    Point first_{}, last_{};
    bool has_ = false;
};

// hw is half the stroke width. tolerance is the largest chord error allowed on arcs, in the
// stroke's space.
struct Stroker {
    const StrokeStyle& style;
    double hw;
    double tolerance;

    // Points of an arc around c of radius hw from angle a0 turning by `sweep` (signed),
    // without its first point.
    void arc(Contour& c, Point centre, double a0, double sweep) const {
        // A chord spanning angle s sits hw·(1−cos(s/2)) inside the arc, so s = 2·acos(1 −
        // tolerance/hw) keeps that gap at or below tolerance. For example, hw=1 and tolerance=0.02
        // give s≈0.40 rad, so a half turn takes 8 chords. If hw ≤ tolerance, a single chord is
        // used.
        const double step =
            hw > tolerance ? 2.0 * std::acos(std::max(-1.0, 1.0 - tolerance / hw)) : sweep;
        const int n = std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) / step)), 1, 1000);
        for (int i = 1; i <= n; ++i) {
            const double a = a0 + sweep * i / n;
            c.add({centre.x + hw * std::cos(a), centre.y + hw * std::sin(a)});
        }
    }

    // The direction rotated a quarter turn, (x,y) → (−y,x).
    static Point normal(Point d) { return {-d.y, d.x}; }

    // The join at p between direction d0 and d1 on the side of normal(d): from p + hw·n0 to
    // p + hw·n1. len0 and len1 are the lengths of the two segments.
    void join(Contour& c, Point p, Point d0, Point d1, double len0, double len1) const {
        const Point n0 = normal(d0), n1 = normal(d1);
        const Point a{p.x + hw * n0.x, p.y + hw * n0.y}, b{p.x + hw * n1.x, p.y + hw * n1.y};
        // cross > 0 means the path turns towards the normal side, so this offset side is on the
        // inside of the turn.
        const double cross = d0.x * d1.y - d0.y * d1.x;
        const double dot = d0.x * d1.x + d0.y * d1.y;
        if (cross > 0.0 || (cross == 0.0 && dot > 0.0)) {
            // Inner side (or straight on). Where the two offset lines meet within both
            // segments (gentle turns, as along a flattened curve), the outline takes that
            // point: going through the pivot instead would fold a sliver over the inner edge,
            // which counts twice in the edge pixels' coverage.
            if (cross != 0.0) {
                // reach is hw·tan(θ/2), the distance from p along each segment to where the two
                // offset lines cross. For a 90° turn (dot 0, cross 1) it is hw, and the point is p
                // + hw·(n0+n1). Near a full reversal (1+dot ≈ 0) it is set huge so the pivot path
                // is taken.
                const double reach = 1.0 + dot > 1e-9 ? hw * cross / (1.0 + dot) : 1e300;
                if (reach <= std::min(len0, len1)) {
                    const double k = hw / (1.0 + dot);
                    c.add({p.x + (n0.x + n1.x) * k, p.y + (n0.y + n1.y) * k});
                    return;
                }
                // When the crossing falls outside a segment, the outline runs from a through the
                // pivot p to b.
                c.add(a);
                c.add(p);
            }
            c.add(b);
            return;
        }
        // Outer side of the turn: from a, the join shape, then b. Bevel adds nothing between them.
        c.add(a);
        switch (style.join) {
            case Join::Miter: {
                const double ml = style.miter_limit;
                // With dot = cos φ, the miter tip lies hw/cos(φ/2) from p, and this test accepts
                // it when miter_limit ≥ 1/cos(φ/2). A 90° turn needs a limit of at least √2; below
                // that the join falls back to a bevel.
                if (2.0 <= ml * ml * (1.0 + dot) && 1.0 + dot > 1e-12) {
                    const double k = hw / (1.0 + dot);
                    c.add({p.x + (n0.x + n1.x) * k, p.y + (n0.y + n1.y) * k});
                }
                break;
            }
            case Join::Round: {
                const double a0 = std::atan2(n0.y, n0.x);
                double sweep = std::atan2(n1.y, n1.x) - a0;
                // Outer side: turning the short way towards negative angles.
                while (sweep > 0.0) sweep -= 2.0 * std::numbers::pi;
                while (sweep <= -2.0 * std::numbers::pi) sweep += 2.0 * std::numbers::pi;
                arc(c, p, a0, sweep);
                break;
            }
            case Join::Bevel:
                break;
        }
        c.add(b);
    }

    // The cap at p, leaving along d: from p + hw·n to p − hw·n.
    void cap(Contour& c, Point p, Point d) const {
        // Square adds two corners hw beyond p along d. The round cap's arc from n sweeping −π
        // passes through p + hw·d.
        const Point n = normal(d);
        c.add({p.x + hw * n.x, p.y + hw * n.y});
        switch (style.cap) {
            case Cap::Butt:
                break;
            case Cap::Square:
                c.add({p.x + hw * (n.x + d.x), p.y + hw * (n.y + d.y)});
                c.add({p.x + hw * (d.x - n.x), p.y + hw * (d.y - n.y)});
                break;
            case Cap::Round:
                arc(c, p, std::atan2(n.y, n.x), -std::numbers::pi);
                break;
        }
        c.add({p.x - hw * n.x, p.y - hw * n.y});
    }

    // One side: the offsets of each segment with the joins between them.
    void side(Contour& c, const std::vector<Point>& p, const std::vector<Point>& d,
              bool closed) const {
        // For an open side p has segs+1 points. For a closed side it has segs, and the modulo
        // wraps the last segment back to p[0].
        const std::size_t segs = d.size();
        auto length = [&](std::size_t i) {
            const Point a = p[i], b = p[(i + 1) % p.size()];
            return norm({b.x - a.x, b.y - a.y});
        };
        // Each join ends at the next segment's offset start, so only an open side adds its first
        // point explicitly. A closed side's first point comes from the final wrap-around join.
        for (std::size_t i = 0; i < segs; ++i) {
            const Point n = normal(d[i]);
            if (i == 0 && !closed) c.add({p[0].x + hw * n.x, p[0].y + hw * n.y});
            const Point end = p[(i + 1) % p.size()];
            if (i + 1 < segs || closed) {
                join(c, end, d[i], d[(i + 1) % segs], length(i), length((i + 1) % segs));
            } else {
                c.add({end.x + hw * n.x, end.y + hw * n.y});
            }
        }
    }

    // Outline of a drawn subpath with a single point, which has no direction. Round gives a full
    // circle of radius hw, Square gives an axis-aligned square of side 2·hw, and Butt adds no
    // points, so close() emits nothing.
    void dot(const geom::Affine& xf, std::vector<Line>& out, Point p) const {
        Contour c(xf, out);
        if (style.cap == Cap::Round) {
            c.add({p.x + hw, p.y});
            arc(c, p, 0.0, 2.0 * std::numbers::pi);
        } else if (style.cap == Cap::Square) {
            c.add({p.x - hw, p.y - hw});
            c.add({p.x + hw, p.y - hw});
            c.add({p.x + hw, p.y + hw});
            c.add({p.x - hw, p.y + hw});
        }
        c.close();
    }

    void polyline(const Polyline& pl, const geom::Affine& xf, std::vector<Line>& out) const {
        std::vector<Point> p = pl.points;
        bool closed = pl.closed;
        // Drops a closing point that repeats the first, so the closing segment comes from d
        // instead of a zero-length segment.
        if (closed && p.size() > 1 && p.front() == p.back()) p.pop_back();
        if (p.size() < 2) {
            if (pl.drawn && !p.empty()) dot(xf, out, p.front());
            return;
        }
        std::vector<Point> d;
        for (std::size_t i = 0; i + 1 < p.size(); ++i) {
            const Point v{p[i + 1].x - p[i].x, p[i + 1].y - p[i].y};
            const double len = norm(v);
            d.push_back({v.x / len, v.y / len});
        }
        if (closed) {
            const Point v{p.front().x - p.back().x, p.front().y - p.back().y};
            const double len = norm(v);
            d.push_back({v.x / len, v.y / len});
        }
        // rp and rd describe the same path walked backwards. The normal side of the reversed walk
        // is the other side of the stroke.
        std::vector<Point> rp(p.rbegin(), p.rend());
        std::vector<Point> rd;
        if (closed) {
            // Reversed loop: the segment from rp[i] to rp[i+1] is the original one backwards.
            const std::size_t n = p.size();
            for (std::size_t i = 0; i < n; ++i) {
                // The segment rp[i]→rp[i+1] is the original segment d[n−2−i], wrapped mod n. For
                // example, with n=4, rd[0] = −d[2] and rd[3] = −d[3].
                const Point& v = d[(2 * n - 2 - i) % n];
                rd.push_back({-v.x, -v.y});
            }
            // A closed stroke gives two separate loops, one per side, each walked in its own
            // direction.
            Contour outer(xf, out);
            side(outer, p, d, true);
            outer.close();
            Contour inner(xf, out);
            side(inner, rp, rd, true);
            inner.close();
            return;
        }
        // An open stroke is one loop: out along one side, around the end cap, back along the other
        // side, then around the start cap facing backwards.
        for (auto it = d.rbegin(); it != d.rend(); ++it) rd.push_back({-it->x, -it->y});
        Contour c(xf, out);
        side(c, p, d, false);
        cap(c, p.back(), d.back());
        side(c, rp, rd, false);
        cap(c, p.front(), {-d.front().x, -d.front().y});
        c.close();
    }
};

}  // namespace

void stroke_lines(const std::vector<Polyline>& polylines, const StrokeStyle& style,
                  const geom::Affine& xf, double tolerance, std::vector<Line>& out) {
    // Zero, NaN or infinite widths produce no lines. Lines are appended to out without clearing
    // it.
    const double hw = std::fabs(style.width) * 0.5;
    if (!(hw > 0.0) || !std::isfinite(hw)) return;
    const Stroker s{style, hw, tolerance};
    for (const Polyline& pl : polylines) s.polyline(pl, xf, out);
}

}  // namespace platform::vector::outline
