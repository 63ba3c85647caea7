#include "platform_geom/geom.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace platform::geom {

namespace {
// Control-point distance of a cubic quarter circle of radius 1.
constexpr double KAPPA = 0.5522847498307936;
}  // namespace

Affine Affine::rotate(double radians) {
    const double s = std::sin(radians);
    const double c = std::cos(radians);
    return {c, s, -s, c, 0.0, 0.0};
}

std::optional<Affine> Affine::inverse() const {
    const double det = determinant();
    if (det == 0.0 || !std::isfinite(det)) return std::nullopt;
    const double inv = 1.0 / det;
    return Affine{
        d * inv, -b * inv, -c * inv, a * inv, (c * f - d * e) * inv, (b * e - a * f) * inv};
}

Affine operator*(const Affine& l, const Affine& r) {
    return {l.a * r.a + l.c * r.b, l.b * r.a + l.d * r.b,       l.a * r.c + l.c * r.d,
            l.b * r.c + l.d * r.d, l.a * r.e + l.c * r.f + l.e, l.b * r.e + l.d * r.f + l.f};
}

Rect Rect::abs() const {
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

Rect Rect::union_with(const Rect& o) const {
    return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

Rect Rect::intersect(const Rect& o) const {
    const double nx0 = std::max(x0, o.x0);
    const double ny0 = std::max(y0, o.y0);
    return {nx0, ny0, std::max(nx0, std::min(x1, o.x1)), std::max(ny0, std::min(y1, o.y1))};
}

int verb_point_count(PathVerb v) {
    switch (v) {
        case PathVerb::MoveTo:
        case PathVerb::LineTo:
            return 1;
        case PathVerb::QuadTo:
            return 2;
        case PathVerb::CubicTo:
            return 3;
        case PathVerb::Close:
            return 0;
    }
    return 0;
}

void BezPath::move_to(Point p) {
    verbs.push_back(PathVerb::MoveTo);
    points.push_back(p);
}

void BezPath::line_to(Point p) {
    verbs.push_back(PathVerb::LineTo);
    points.push_back(p);
}

void BezPath::quad_to(Point c, Point p) {
    verbs.push_back(PathVerb::QuadTo);
    points.push_back(c);
    points.push_back(p);
}

void BezPath::curve_to(Point c1, Point c2, Point p) {
    verbs.push_back(PathVerb::CubicTo);
    points.push_back(c1);
    points.push_back(c2);
    points.push_back(p);
}

void BezPath::close_path() {
    verbs.push_back(PathVerb::Close);
}

std::optional<Point> BezPath::current_point() const {
    if (points.empty()) return std::nullopt;
    return points.back();
}

Rect BezPath::control_box() const {
    if (points.empty()) return {};
    Rect r{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const Point& p : points) {
        r.x0 = std::min(r.x0, p.x);
        r.y0 = std::min(r.y0, p.y);
        r.x1 = std::max(r.x1, p.x);
        r.y1 = std::max(r.y1, p.y);
    }
    return r;
}

void BezPath::apply(const Affine& t) {
    for (Point& p : points) p = t.apply(p);
}

BezPath BezPath::transformed(const Affine& t) const {
    BezPath out = *this;
    out.apply(t);
    return out;
}

void BezPath::extend(const BezPath& other) {
    verbs.insert(verbs.end(), other.verbs.begin(), other.verbs.end());
    points.insert(points.end(), other.points.begin(), other.points.end());
}

void append_rect(BezPath& out, const Rect& r) {
    out.move_to({r.x0, r.y0});
    out.line_to({r.x1, r.y0});
    out.line_to({r.x1, r.y1});
    out.line_to({r.x0, r.y1});
    out.close_path();
}

void append_rounded_rect(BezPath& out, const RoundedRect& rr) {
    const Rect r = rr.rect.abs();
    const double limit = std::min(r.width(), r.height()) * 0.5;
    auto clamp = [limit](double v) { return std::clamp(std::isnan(v) ? 0.0 : v, 0.0, limit); };
    const double tl = clamp(rr.radii.top_left);
    const double tr = clamp(rr.radii.top_right);
    const double br = clamp(rr.radii.bottom_right);
    const double bl = clamp(rr.radii.bottom_left);
    if (tl == 0.0 && tr == 0.0 && br == 0.0 && bl == 0.0) {
        append_rect(out, r);
        return;
    }
    const double k = 1.0 - KAPPA;
    out.move_to({r.x0 + tl, r.y0});
    out.line_to({r.x1 - tr, r.y0});
    if (tr > 0.0) out.curve_to({r.x1 - tr * k, r.y0}, {r.x1, r.y0 + tr * k}, {r.x1, r.y0 + tr});
    out.line_to({r.x1, r.y1 - br});
    if (br > 0.0) out.curve_to({r.x1, r.y1 - br * k}, {r.x1 - br * k, r.y1}, {r.x1 - br, r.y1});
    out.line_to({r.x0 + bl, r.y1});
    if (bl > 0.0) out.curve_to({r.x0 + bl * k, r.y1}, {r.x0, r.y1 - bl * k}, {r.x0, r.y1 - bl});
    out.line_to({r.x0, r.y0 + tl});
    if (tl > 0.0) out.curve_to({r.x0, r.y0 + tl * k}, {r.x0 + tl * k, r.y0}, {r.x0 + tl, r.y0});
    out.close_path();
}

void append_ellipse(BezPath& out, const Ellipse& e) {
    const double cx = e.center.x, cy = e.center.y;
    const double rx = e.rx, ry = e.ry;
    const double kx = rx * KAPPA, ky = ry * KAPPA;
    out.move_to({cx + rx, cy});
    out.curve_to({cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry});
    out.curve_to({cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy});
    out.curve_to({cx - rx, cy - ky}, {cx - kx, cy - ry}, {cx, cy - ry});
    out.curve_to({cx + kx, cy - ry}, {cx + rx, cy - ky}, {cx + rx, cy});
    out.close_path();
}

void append_svg_arc(BezPath& out, Point from, double rx, double ry, double x_rotation_deg,
                    bool large_arc, bool sweep, Point to) {
    // Endpoint to centre parameterisation, as the SVG implementation notes give it.
    if (from == to) return;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    // An overflowed number (path data may say 6E333) leaves no ellipse to follow: a straight
    // line, as for a zero radius, instead of a segment count made from NaN.
    const bool all_finite = std::isfinite(from.x) && std::isfinite(from.y) && std::isfinite(to.x) &&
                            std::isfinite(to.y) && std::isfinite(rx) && std::isfinite(ry) &&
                            std::isfinite(x_rotation_deg);
    if (rx == 0.0 || ry == 0.0 || !all_finite) {
        out.line_to(to);
        return;
    }
    const double phi = x_rotation_deg * std::numbers::pi / 180.0;
    const double cos_phi = std::cos(phi), sin_phi = std::sin(phi);
    const double dx2 = (from.x - to.x) * 0.5, dy2 = (from.y - to.y) * 0.5;
    const double x1p = cos_phi * dx2 + sin_phi * dy2;
    const double y1p = -sin_phi * dx2 + cos_phi * dy2;
    // Radii too small to reach the end point grow just enough.
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    if (lambda > 1.0) {
        const double s = std::sqrt(lambda);
        rx *= s;
        ry *= s;
    }
    const double rx2 = rx * rx, ry2 = ry * ry;
    double num = rx2 * ry2 - rx2 * y1p * y1p - ry2 * x1p * x1p;
    const double den = rx2 * y1p * y1p + ry2 * x1p * x1p;
    if (num < 0.0) num = 0.0;
    double coef = den == 0.0 ? 0.0 : std::sqrt(num / den);
    if (large_arc == sweep) coef = -coef;
    const double cxp = coef * (rx * y1p / ry);
    const double cyp = coef * -(ry * x1p / rx);
    const double cx = cos_phi * cxp - sin_phi * cyp + (from.x + to.x) * 0.5;
    const double cy = sin_phi * cxp + cos_phi * cyp + (from.y + to.y) * 0.5;

    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
    const double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
    const double theta1 = angle(1.0, 0.0, ux, uy);
    double dtheta = angle(ux, uy, vx, vy);
    if (!sweep && dtheta > 0.0) dtheta -= 2.0 * std::numbers::pi;
    if (sweep && dtheta < 0.0) dtheta += 2.0 * std::numbers::pi;

    if (!std::isfinite(dtheta) || !std::isfinite(cx) || !std::isfinite(cy)) {
        out.line_to(to);
        return;
    }
    // At most a quarter turn per cubic.
    const int n = std::max(
        1, static_cast<int>(std::ceil(std::fabs(dtheta) / (std::numbers::pi / 2.0) - 1e-9)));
    const double step = dtheta / n;
    const double t = 4.0 / 3.0 * std::tan(step / 4.0);
    auto on_ellipse = [&](double th) {
        const double x = rx * std::cos(th), y = ry * std::sin(th);
        return Point{cos_phi * x - sin_phi * y + cx, sin_phi * x + cos_phi * y + cy};
    };
    auto derivative = [&](double th) {
        const double x = -rx * std::sin(th), y = ry * std::cos(th);
        return Point{cos_phi * x - sin_phi * y, sin_phi * x + cos_phi * y};
    };
    double th = theta1;
    Point p0 = from;
    for (int i = 0; i < n; ++i) {
        const double th2 = th + step;
        const Point d0 = derivative(th);
        const Point d1 = derivative(th2);
        const Point p3 = i + 1 == n ? to : on_ellipse(th2);
        out.curve_to({p0.x + t * d0.x, p0.y + t * d0.y}, {p3.x - t * d1.x, p3.y - t * d1.y}, p3);
        p0 = p3;
        th = th2;
    }
}

BezPath to_path(const Rect& r) {
    BezPath p;
    append_rect(p, r);
    return p;
}

BezPath to_path(const RoundedRect& rr) {
    BezPath p;
    append_rounded_rect(p, rr);
    return p;
}

BezPath to_path(const Ellipse& e) {
    BezPath p;
    append_ellipse(p, e);
    return p;
}

void ShapeRef::append_to(BezPath& out) const {
    switch (kind_) {
        case Kind::Rect:
            append_rect(out, rect_);
            break;
        case Kind::RoundedRect:
            append_rounded_rect(out, rrect_);
            break;
        case Kind::Ellipse:
            append_ellipse(out, ellipse_);
            break;
        case Kind::Path:
            out.extend(*path_);
            break;
    }
}

Rect ShapeRef::control_box() const {
    switch (kind_) {
        case Kind::Rect:
            return rect_.abs();
        case Kind::RoundedRect:
            return rrect_.rect.abs();
        case Kind::Ellipse:
            return Rect{ellipse_.center.x - std::fabs(ellipse_.rx),
                        ellipse_.center.y - std::fabs(ellipse_.ry),
                        ellipse_.center.x + std::fabs(ellipse_.rx),
                        ellipse_.center.y + std::fabs(ellipse_.ry)};
        case Kind::Path:
            return path_->control_box();
    }
    return {};
}

}  // namespace platform::geom
