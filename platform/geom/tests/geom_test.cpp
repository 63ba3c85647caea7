#include "platform_geom/geom.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform_geom/svg_path.hpp"

namespace platform::geom {
namespace {

void expect_near(Point a, Point b, double eps = 1e-9) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}

TEST(Affine, MapsAsSixCoefficients) {
    const Affine t{2.0, 3.0, 5.0, 7.0, 11.0, 13.0};
    // (a·x + c·y + e, b·x + d·y + f)
    expect_near(t.apply({1.0, 10.0}), {2.0 + 50.0 + 11.0, 3.0 + 70.0 + 13.0});
}

TEST(Affine, ProductAppliesRightOperandFirst) {
    const Affine s = Affine::scale(2.0);
    const Affine t = Affine::translate(10.0, 0.0);
    expect_near((t * s).apply({1.0, 1.0}), {12.0, 2.0});
    expect_near((s * t).apply({1.0, 1.0}), {22.0, 2.0});
}

TEST(Affine, InverseUndoesAndSingularHasNone) {
    const Affine t = Affine::translate(3.0, -4.0) * Affine::rotate(0.7) * Affine::scale(2.0, 0.5);
    const auto inv = t.inverse();
    ASSERT_TRUE(inv.has_value());
    expect_near((*inv * t).apply({5.0, 6.0}), {5.0, 6.0}, 1e-12);
    EXPECT_FALSE(Affine::scale(0.0, 1.0).inverse().has_value());
}

TEST(Affine, RotateQuarterTurnIsClockwiseOnScreen) {
    expect_near(Affine::rotate(std::numbers::pi / 2).apply({1.0, 0.0}), {0.0, 1.0}, 1e-12);
}

TEST(Rect, AbsUnionIntersect) {
    EXPECT_EQ((Rect{10, 20, 0, 5}.abs()), (Rect{0, 5, 10, 20}));
    EXPECT_EQ((Rect{0, 0, 2, 2}.union_with({1, -1, 5, 1})), (Rect{0, -1, 5, 2}));
    EXPECT_EQ((Rect{0, 0, 2, 2}.intersect({1, 1, 5, 5})), (Rect{1, 1, 2, 2}));
    EXPECT_TRUE((Rect{0, 0, 2, 2}.intersect({3, 3, 5, 5})).is_empty());
}

TEST(RoundedRect, RadiiLimitedToHalfTheSmallerSide) {
    BezPath p;
    append_rounded_rect(p, RoundedRect::from_rect({0, 0, 20, 10}, 12.0));
    // Starts at the end of the top-left corner: radius limited to 5.
    expect_near(p.points.front(), {5.0, 0.0});
    EXPECT_EQ(p.control_box(), (Rect{0, 0, 20, 10}));
    EXPECT_EQ(p.verbs.back(), PathVerb::Close);
}

TEST(RoundedRect, ZeroRadiiIsAPlainRectangle) {
    EXPECT_EQ(to_path(RoundedRect::from_rect({1, 2, 3, 4}, 0.0)), to_path(Rect{1, 2, 3, 4}));
}

TEST(Ellipse, FourCubicsThroughTheAxisPoints) {
    const BezPath p = to_path(Ellipse{{10, 20}, 4, 2});
    ASSERT_EQ(p.verbs.size(), 6u);
    expect_near(p.points[0], {14, 20});
    expect_near(p.points[3], {10, 22});
    expect_near(p.points[6], {6, 20});
    expect_near(p.points[9], {10, 18});
}

BezPath parse_ok(std::string_view s) {
    auto r = parse_svg_path(s);
    EXPECT_TRUE(r.has_value()) << s << ": " << (r ? "" : r.error().message());
    return r ? *r : BezPath{};
}

TEST(SvgPath, AbsoluteAndRelativeFormsAgree) {
    struct Case {
        const char* abs;
        const char* rel;
    };
    const Case cases[] = {
        {"M10 10 L20 10 L20 20 Z", "m10 10 l10 0 l0 10 z"},
        {"M10 10 H30 V40 H10 Z", "m10 10 h20 v30 h-20 z"},
        {"M0 0 C10 0 20 10 20 20 S30 40 40 40", "m0 0 c10 0 20 10 20 20 s10 20 20 20"},
        {"M0 0 Q10 0 10 10 T20 20", "m0 0 q10 0 10 10 t10 10"},
        {"M0 0 A10 10 0 0 1 20 0", "m0 0 a10 10 0 0 1 20 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_ok(c.abs), parse_ok(c.rel)) << c.abs;
}

TEST(SvgPath, ImplicitRepetitionsAndCompactNumbers) {
    // After M, pairs are lines; "-5-5" and ".5.5" are two numbers each.
    const BezPath p = parse_ok("M0,0 10,0-5-5 .5.5");
    ASSERT_EQ(p.verbs.size(), 4u);
    EXPECT_EQ(p.verbs[1], PathVerb::LineTo);
    expect_near(p.points[2], {-5, -5});
    expect_near(p.points[3], {0.5, 0.5});
    const BezPath e = parse_ok("M1e1 2E-1");
    expect_near(e.points[0], {10.0, 0.2});
}

TEST(SvgPath, SmoothCurvesReflectTheLastControlPoint) {
    const BezPath p = parse_ok("M0 0 C0 10 10 10 10 0 S20 -10 20 0");
    ASSERT_EQ(p.verbs.size(), 3u);
    expect_near(p.points[4], {10, -10});  // reflection of (10, 10) about (10, 0)
    // S after a non-cubic uses the current point.
    const BezPath q = parse_ok("M0 0 L5 5 S10 10 20 0");
    expect_near(q.points[2], {5, 5});
    const BezPath t = parse_ok("M0 0 Q5 5 10 0 T20 0");
    expect_near(t.points[3], {15, -5});
}

TEST(SvgPath, ArcEndsOnItsEndPointAndBulgesBySweep) {
    // Half circle of radius 10 from (0,0) to (20,0): sweep 1 bulges towards -y on screen.
    const BezPath up = parse_ok("M0 0 A10 10 0 0 1 20 0");
    expect_near(*up.current_point(), {20, 0});
    EXPECT_NEAR(up.control_box().y0, -10.0, 1e-9);
    const BezPath down = parse_ok("M0 0 A10 10 0 0 0 20 0");
    EXPECT_NEAR(down.control_box().y1, 10.0, 1e-9);
    // Compact flags, and radii too small grow to reach the end point.
    const BezPath compact = parse_ok("M0 0a1 1 0 0120 0");
    expect_near(*compact.current_point(), {20, 0});
    // Zero radius is a straight line.
    const BezPath line = parse_ok("M0 0 A0 5 0 0 1 20 0");
    EXPECT_EQ(line.verbs[1], PathVerb::LineTo);
    // A radius or an end point that overflows to infinity leaves no ellipse: a line too.
    for (const char* d : {"M0 0 A6E333 5 0 0 1 20 0", "M0 0 A5 5 0 0 1 6E333 0",
                          "M6E333 0 A5 5 0 0 1 20 0", "M0 0 A5 5 6E333 0 1 20 0"}) {
        const BezPath p = parse_ok(d);
        ASSERT_EQ(p.verbs.size(), 2u) << d;
        EXPECT_EQ(p.verbs[1], PathVerb::LineTo) << d;
    }
}

TEST(SvgPath, ArcMidpointLiesOnTheCircle) {
    const BezPath p = parse_ok("M10 0 A10 10 0 0 1 -10 0");
    // Check every curve end point lies on the circle of radius 10 round the origin.
    for (std::size_t i = 0; i < p.points.size(); i += 3)
        EXPECT_NEAR(std::hypot(p.points[i].x, p.points[i].y), 10.0, 1e-9);
}

TEST(SvgPath, DrawingAfterCloseRestartsAtTheSubpathStart) {
    const BezPath p = parse_ok("M5 5 L10 5 Z l1 1");
    ASSERT_EQ(p.verbs.size(), 5u);
    EXPECT_EQ(p.verbs[3], PathVerb::MoveTo);
    expect_near(p.points[2], {5, 5});
    expect_near(p.points[3], {6, 6});
}

TEST(SvgPath, EmptyTextIsAnEmptyPath) {
    EXPECT_TRUE(parse_ok("").empty());
    EXPECT_TRUE(parse_ok("  \n ").empty());
}

TEST(SvgPath, ErrorsCarryKindAndPosition) {
    struct Case {
        const char* text;
        SvgPathErrorKind kind;
        std::size_t offset;
    };
    const Case cases[] = {
        {"L 10 10", SvgPathErrorKind::MissingMoveTo, 0},
        {"M 10", SvgPathErrorKind::ExpectedNumber, 4},
        {"M 0 0 X 5", SvgPathErrorKind::ExpectedCommand, 6},
        {"M 0 0 A 5 5 0 2 1 10 10", SvgPathErrorKind::InvalidFlag, 14},
        {"M 0 0 Z 5", SvgPathErrorKind::ExpectedCommand, 8},
    };
    for (const Case& c : cases) {
        auto r = parse_svg_path(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error().kind, c.kind) << c.text;
        EXPECT_EQ(r.error().offset, c.offset) << c.text;
    }
    auto r = parse_svg_path("M 10");
    EXPECT_EQ(r.error().message(), "trazado SVG: se esperaba un número en la posición 4");
}

}  // namespace
}  // namespace platform::geom
