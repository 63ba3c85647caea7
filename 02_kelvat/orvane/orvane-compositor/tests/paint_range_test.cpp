#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "paint_support.hpp"

using namespace paint_support;
using orvane_compositor::render::geometria::node_rrect;
namespace pintado = orvane_compositor::render::pintado;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(NodeRrect, RadiiLimitedInsetAndReordered) {
    struct Case {
        double x0, y0, x1, y1, radius;
        std::optional<std::array<double, 4>> corners;
        double inset;
        pg::RoundedRect want;
    };
    const Case cases[] = {
        {0, 0, 20, 10, 12, std::nullopt, 0, {{0, 0, 20, 10}, {5, 5, 5, 5}}},
        {0, 0, 20, 10, 0, std::array<double, 4>{4, 8, 0, 30}, 1, {{1, 1, 19, 9}, {3, 4, 0, 4}}},
        {0, 0, 20, 10, 3, std::nullopt, 5, {{5, 5, 15, 5}, {0, 0, 0, 0}}},
        // An inset past the middle turns the corners round; they are put back in order.
        {0, 0, 4, 4, 0, std::nullopt, 3, {{1, 1, 3, 3}, {0, 0, 0, 0}}},
        {10, 10, 0, 0, 2, std::nullopt, 0, {{0, 0, 10, 10}, {2, 2, 2, 2}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(node_rrect(c.x0, c.y0, c.x1, c.y1, c.radius, c.corners, c.inset), c.want)
            << c.x0 << " " << c.radius << " " << c.inset;
    }
    // A NaN radius is kept; a NaN corner keeps the first corner's value.
    const auto n = node_rrect(0, 0, 20, 10, NaN, std::nullopt, 0);
    EXPECT_TRUE(std::isnan(n.radii.top_left));
    const auto m = node_rrect(NaN, 0, 20, 10, 0, std::nullopt, 0);
    EXPECT_TRUE(std::isnan(m.rect.x0));
    EXPECT_EQ(m.rect.x1, 20);
}

TEST(PaintRange, EmptyRangeDrawsNothing) {
    Frame f;
    f.add({0, 0, 10, 10}, 1).background = RED;
    pv::Scene s;
    pg::Affine m;
    render::rango::paint_range(s, f.m, f.layout, typesetter(), {}, {}, 1, 1, m);
    render::rango::paint_range(s, f.m, f.layout, typesetter(), {}, {}, 1, 0, m);
    EXPECT_TRUE(s.encoding().draw_tags.empty());
}

TEST(PaintRange, BackgroundWithRoundedCorners) {
    Frame f;
    f.add({2, 2, 20, 20}, 1).background = RED;
    f.m.nodes[0].radius = 6;
    const Canvas c = paint(f, 24, 24);
    EXPECT_TRUE(near(c.at(12, 12), RED_PX));
    EXPECT_TRUE(near(c.at(2, 2), CLEAR_PX));    // outside the round corner
    EXPECT_TRUE(near(c.at(21, 21), CLEAR_PX));  // the opposite one
    EXPECT_TRUE(near(c.at(12, 2), RED_PX));     // the straight edge
    EXPECT_TRUE(near(c.at(23, 12), CLEAR_PX));
}

TEST(PaintRange, FillChoiceUnderHoverAndDrop) {
    struct Case {
        bool bg, hover_bg, drop_fill, gradient;
        std::optional<std::size_t> hover, drop;
        Rgba want;
    };
    const Rgba GRAD{255, 255, 0, 255};  // the gradient is yellow end to end
    const Case cases[] = {
        {true, true, false, false, {}, {}, RED_PX},
        {true, true, false, false, 0, {}, GREEN_PX},
        {true, false, false, false, 0, {}, RED_PX},
        {true, true, true, false, 0, 0, BLUE_PX},
        {true, true, false, false, {}, 0, GREEN_PX},
        {false, false, false, true, {}, {}, GRAD},
        // A hovered node with a background shows it, not its gradient.
        {true, false, false, true, 0, {}, RED_PX},
        {true, false, false, true, {}, {}, GRAD},
        {false, false, false, false, 0, 0, CLEAR_PX},
        // Another node under the pointer changes nothing here.
        {true, true, true, false, 5, 5, RED_PX},
    };
    int k = 0;
    for (const Case& c : cases) {
        Frame f;
        auto& n = f.add({0, 0, 10, 10}, 1);
        if (c.bg) n.background = RED;
        if (c.hover_bg) n.hover_background = GREEN;
        if (c.drop_fill) n.drop_hover_fill = BLUE;
        if (c.gradient)
            n.gradient =
                pv::Gradient::linear({0, 0}, {1, 0}, {{0, {1, 1, 0, 1}}, {1, {1, 1, 0, 1}}});
        EXPECT_TRUE(near(paint(f, 10, 10, c.hover, c.drop).at(5, 5), c.want)) << "case " << k;
        ++k;
    }
}

TEST(PaintRange, GradientSpansTheNodeBox) {
    Frame f;
    f.add({10, 0, 20, 4}, 1).gradient = pv::Gradient::linear({0, 0}, {1, 0}, {{0, RED}, {1, BLUE}});
    const Canvas c = paint(f, 40, 4);
    EXPECT_GT(c.at(10, 2)[0], 230);
    EXPECT_LT(c.at(10, 2)[2], 25);
    EXPECT_GT(c.at(29, 2)[2], 230);
    EXPECT_TRUE(near(c.at(5, 2), CLEAR_PX));
}

TEST(PaintRange, BorderLiesInsideTheBox) {
    Frame f;
    f.add({0, 0, 20, 20}, 1).border = Border{BLUE, 4};
    Canvas c = paint(f, 24, 24);
    EXPECT_TRUE(near(c.at(1, 10), BLUE_PX));
    EXPECT_TRUE(near(c.at(18, 10), BLUE_PX));
    EXPECT_TRUE(near(c.at(10, 10), CLEAR_PX));
    EXPECT_TRUE(near(c.at(21, 10), CLEAR_PX));
    // Nothing for a zero width, a transparent colour or an empty box.
    for (auto [width, alpha, size] : {std::tuple{0.0, 1.0f, 20.0f}, std::tuple{4.0, 0.0f, 20.0f},
                                      std::tuple{4.0, 1.0f, 0.0f}}) {
        Frame g;
        g.add({0, 0, size, 20}, 1).border = Border{BLUE.with_alpha(alpha), width};
        pv::Scene s;
        pg::Affine m;
        render::rango::paint_range(s, g.m, g.layout, typesetter(), {}, {}, 0, 1, m);
        EXPECT_TRUE(s.encoding().draw_tags.empty()) << width << " " << alpha << " " << size;
    }
}

TEST(PaintRange, ShadowsOffsetSpreadAndSkips) {
    Frame f;
    auto& n = f.add({4, 4, 10, 10}, 1);
    n.background = WHITE;
    n.shadow = Shadow{BLACK, 0.5, 8, 0, 2};
    Canvas c = paint(f, 30, 20);
    EXPECT_GT(c.at(22, 9)[3], 200);  // right of the box: offset 8 plus spread 2
    EXPECT_EQ(c.at(27, 9)[3], 0);
    EXPECT_TRUE(near(c.at(8, 8), {255, 255, 255, 255}));  // the fill lies over the shadow

    struct Case {
        float alpha;
        float width;
        std::uint8_t kind;
        bool drawn;
    };
    for (const Case& k : {Case{1, 10, 2, true}, Case{0, 10, 2, false}, Case{1, 0, 2, false},
                          Case{1, 10, 1, false}}) {
        Frame g;
        auto& m = g.add({4, 4, k.width, 10}, 1);
        m.shadows.push_back({k.kind, BLACK.with_alpha(k.alpha), 0.5, 8, 0, 0});
        const Canvas d = paint(g, 30, 20);
        EXPECT_EQ(d.at(18, 9)[3] > 200, k.drawn) << k.alpha << " " << k.width << " " << int(k.kind);
    }
}

TEST(PaintRange, OpacityIsClampedAndClipsToTheBox) {
    for (auto [value, want] : {std::pair{0.5f, 128}, std::pair{1.7f, 255}, std::pair{-0.2f, 0}}) {
        Frame f;
        auto& n = f.add({0, 0, 10, 10}, 2);
        n.opacity = value;
        n.background = RED;
        f.add({12, 0, 4, 4}, 2).background = RED;  // overflows its parent
        const Canvas c = paint(f, 20, 10);
        EXPECT_NEAR(c.at(5, 5)[3], want, 2) << value;
        EXPECT_EQ(c.at(13, 2)[3], 0) << value;
    }
    Frame f;
    f.add({0, 0, 10, 10}, 2);
    f.add({12, 0, 4, 4}, 2).background = RED;
    EXPECT_TRUE(near(paint(f, 20, 10).at(13, 2), RED_PX));
}

TEST(PaintRange, BlendLayerMixesWithWhatIsBelow) {
    Frame f;
    f.add({0, 0, 10, 10}, 2).background = RED;
    auto& top = f.add({0, 0, 10, 10}, 2);
    top.background = GREEN;
    top.blend = pv::BlendMode{pv::Mix::Multiply, pv::Compose::SrcOver};
    EXPECT_TRUE(near(paint(f, 10, 10).at(5, 5), {0, 0, 0, 255}));
}

TEST(PaintRange, TransformAboutTheCentreAndRestoredAfterTheSubtree) {
    Frame f;
    auto& p = f.add({10, 10, 10, 10}, 2);
    p.transform = pg::Affine::scale(2);
    p.background = RED;
    f.add({10, 10, 2, 2}, 2).background = BLUE;  // child: follows the parent's transform
    f.add({30, 0, 4, 4}, 3).background = GREEN;  // sibling: untouched
    const Canvas c = paint(f, 40, 30);
    EXPECT_TRUE(near(c.at(6, 15), RED_PX));  // scaled about (15, 15): box 5..25
    EXPECT_TRUE(near(c.at(24, 15), RED_PX));
    EXPECT_TRUE(near(c.at(6, 6), BLUE_PX));  // child 10..12 lands on 5..9
    EXPECT_TRUE(near(c.at(8, 8), BLUE_PX));
    EXPECT_TRUE(near(c.at(10, 10), RED_PX));
    EXPECT_TRUE(near(c.at(31, 1), GREEN_PX));
    EXPECT_TRUE(near(c.at(35, 5), CLEAR_PX));

    // A transform origin at the top-left corner, and a translation in fractions of the size.
    Frame g;
    auto& q = g.add({10, 10, 10, 10}, 1);
    q.transform = pg::Affine::scale(2);
    q.transform_origin = TransformOrigin{0, 0, 0, 0};
    q.translate_pct = std::pair{0.5, 0.0};
    q.background = RED;
    const Canvas d = paint(g, 40, 40);
    EXPECT_TRUE(near(d.at(16, 12), RED_PX));
    EXPECT_TRUE(near(d.at(34, 28), RED_PX));
    EXPECT_TRUE(near(d.at(12, 12), CLEAR_PX));
}

TEST(PaintRange, CallerTransformMovesEverything) {
    Frame f;
    f.add({10, 10, 4, 4}, 1).background = RED;
    pv::Scene s;
    pg::Affine m = pg::Affine::translate(-10, -10);
    render::rango::paint_range(s, f.m, f.layout, typesetter(), {}, {}, 0, 1, m);
    const Canvas c = raster(s, 8, 8);
    EXPECT_TRUE(near(c.at(1, 1), RED_PX));
    EXPECT_TRUE(near(c.at(5, 5), CLEAR_PX));
}

TEST(PaintRange, ClipNodesAndTheFourthClipLevel) {
    Frame f;
    f.add({0, 0, 10, 10}, 2).clip = true;
    f.add({0, 0, 20, 20}, 2).background = RED;
    Canvas c = paint(f, 20, 20);
    EXPECT_TRUE(near(c.at(5, 5), RED_PX));
    EXPECT_TRUE(near(c.at(15, 5), CLEAR_PX));

    // Clips nest three deep; a fourth clip node paints its subtree unclipped (its own clip
    // box here would cut the child at x = 10).
    Frame g;
    g.add({0, 0, 40, 40}, 5).clip = true;
    g.add({0, 0, 40, 40}, 5).clip = true;
    g.add({0, 0, 40, 40}, 5).clip = true;
    g.add({0, 0, 10, 40}, 5).clip = true;
    g.add({0, 0, 30, 10}, 5).background = RED;
    EXPECT_TRUE(near(paint(g, 40, 40).at(20, 5), RED_PX));
    // With one clip level fewer, the same clip node cuts its child.
    Frame h;
    h.add({0, 0, 40, 40}, 4).clip = true;
    h.add({0, 0, 40, 40}, 4).clip = true;
    h.add({0, 0, 10, 40}, 4).clip = true;
    h.add({0, 0, 30, 10}, 4).background = RED;
    EXPECT_TRUE(near(paint(h, 40, 40).at(20, 5), CLEAR_PX));
}

TEST(PaintRange, ClipShapes) {
    struct Case {
        const char* name;
        void (*set)(MountedNode<Msg>&);
        std::vector<std::pair<std::array<int, 2>, bool>> probes;  // pixel, painted
    };
    const Case cases[] = {
        {"rect inset",
         [](MountedNode<Msg>& n) {
             n.clip_inset = std::array<float, 4>{0, 10, 0, 0};
         },
         {{{5, 5}, true}, {{15, 5}, false}}},
        {"box inset",
         [](MountedNode<Msg>& n) {
             n.clip_box_inset = std::array<float, 4>{0, 0, 0, 10};
         },
         {{{5, 5}, false}, {{15, 5}, true}}},
        {"svg",
         [](MountedNode<Msg>& n) {
             n.clip_svg = ClipSvg{0, "M0 0 H5 V20 H0 Z"};
         },
         {{{2, 5}, true}, {{8, 5}, false}}},
        {"svg that does not parse",
         [](MountedNode<Msg>& n) {
             n.clip_svg = ClipSvg{0, "Q nonsense"};
         },
         {{{2, 5}, true}, {{18, 18}, true}}},
        {"polygon in percent",
         [](MountedNode<Msg>& n) {
             n.clip_polygon =
                 ClipPolygon{0, {{0, 50, 0, 0}, {0, 100, 0, 0}, {0, 100, 0, 100}, {0, 50, 0, 100}}};
         },
         {{{5, 5}, false}, {{15, 5}, true}}},
        {"polygon without points",
         [](MountedNode<Msg>& n) { n.clip_polygon = ClipPolygon{}; },
         {{{5, 5}, false}, {{15, 15}, false}}},
        {"closest-side circle",
         [](MountedNode<Msg>& n) { n.clip_ellipse = ClipEllipse{}; },
         {{{10, 10}, true}, {{1, 1}, false}, {{10, 1}, true}}},
        {"ellipse of explicit lengths",
         [](MountedNode<Msg>& n) {
             ClipEllipse e;
             e.rx = {2, 0, 0, 0, EllipseRadius::LENGTH};
             e.ry = {0, 0, 50, 0, EllipseRadius::LENGTH};
             n.clip_ellipse = e;
         },
         {{{10, 2}, true}, {{5, 10}, false}, {{11, 10}, true}}},
        // The horizontal radius as a percentage of the other axis: 10% of the height is 2 px.
        {"ellipse radius from the other axis",
         [](MountedNode<Msg>& n) {
             ClipEllipse e;
             e.rx = {0, 0, 10, 0, EllipseRadius::LENGTH};
             e.ry = {0, 0, 50, 0, EllipseRadius::LENGTH};
             n.clip_ellipse = e;
         },
         {{{11, 10}, true}, {{14, 10}, false}, {{10, 2}, true}}},
        // 50% of the diagonal reference of a 20 × 20 box is 10 px; a NaN kind counts as 0.
        {"ellipse radius from the diagonal, NaN kind",
         [](MountedNode<Msg>& n) {
             ClipEllipse e;
             e.rx = {0, 0, 0, 25, std::numeric_limits<float>::quiet_NaN()};
             e.ry = {0, 0, 0, 50, EllipseRadius::LENGTH};
             n.clip_ellipse = e;
         },
         {{{14, 10}, true}, {{17, 10}, false}, {{10, 2}, true}}},
        // Kind 2.9 is kind 2 (farthest of four sides); centre at (4, 10): radius 16.
        {"farthest side, float kind truncated",
         [](MountedNode<Msg>& n) {
             ClipEllipse e;
             e.cx_pct = 20;
             e.rx = {0, 0, 0, 0, 2.9f};
             e.ry = {0, 0, 0, 0, 2.9f};
             n.clip_ellipse = e;
         },
         {{{18, 10}, true}, {{4, 1}, true}}},
        // Kind 3: nearer own-axis side (rx 4, ry 10); kind 7: farther own-axis side (rx 16).
        {"own-axis sides",
         [](MountedNode<Msg>& n) {
             ClipEllipse e;
             e.cx_pct = 20;
             e.rx = {0, 0, 0, 0, EllipseRadius::CLOSEST_OWN_SIDE};
             e.ry = {0, 0, 0, 0, 7.0f};
             n.clip_ellipse = e;
         },
         {{{7, 10}, true}, {{10, 10}, false}, {{4, 1}, true}}},
    };
    for (const Case& k : cases) {
        Frame f;
        auto& n = f.add({0, 0, 20, 20}, 2);
        n.clip = true;
        k.set(n);
        f.add({0, 0, 20, 20}, 2).background = RED;
        const Canvas c = paint(f, 20, 20);
        for (const auto& [p, painted] : k.probes)
            EXPECT_EQ(c.at(p[0], p[1])[3] > 128, painted)
                << k.name << " at " << p[0] << "," << p[1];
    }
}

TEST(PaintRange, StickyOffsets) {
    using I = std::array<std::optional<float>, 4>;
    using O = std::optional<float>;
    auto ins = [](O t, O r, O b, O l) { return I{t, r, b, l}; };
    struct Case {
        I insets;
        LayoutRect node;
        std::optional<LayoutRect> clip;
        std::pair<double, double> want;
    };
    const Case cases[] = {
        {ins(10.0f, {}, {}, {}), {0, 4, 10, 10}, {}, {0, 6}},
        {ins(10.0f, {}, {}, {}), {0, 40, 10, 10}, {}, {0, 0}},
        {ins({}, {}, 5.0f, {}), {0, 95, 10, 10}, LayoutRect{0, 0, 100, 100}, {0, -10}},
        {ins({}, {}, {}, 3.0f), {-20, 0, 10, 10}, LayoutRect{0, 0, 100, 100}, {23, 0}},
        {ins({}, 2.0f, {}, {}), {95, 0, 10, 10}, LayoutRect{0, 0, 100, 100}, {-7, 0}},
        // The top inset wins over the bottom one.
        {ins(0.0f, {}, 0.0f, {}), {0, -5, 10, 200}, LayoutRect{0, 0, 100, 100}, {0, 5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pintado::sticky_offset(c.insets, c.node, c.clip), c.want)
            << c.node.x << "," << c.node.y;

    // Painted: a sticky child of a clip node scrolled up out of view is held at its top.
    Frame f;
    f.add({0, 10, 20, 20}, 2).clip = true;
    auto& s = f.add({0, 0, 20, 5}, 2);
    s.sticky = ins(0.0f, {}, {}, {});
    s.background = RED;
    const Canvas c = paint(f, 20, 30);
    EXPECT_TRUE(near(c.at(10, 12), RED_PX));
    EXPECT_TRUE(near(c.at(10, 2), CLEAR_PX));
}

TEST(PaintRange, ImageFits) {
    struct Case {
        std::uint8_t fit;
        pg::Affine want;
    };
    const Case cases[] = {
        {0, {0.5, 0, 0, 0.5, 0, 25}}, {4, {0.5, 0, 0, 0.5, 0, 25}}, {7, {0.5, 0, 0, 0.5, 0, 25}},
        {1, {1, 0, 0, 1, -50, 0}},    {2, {0.5, 0, 0, 1, 0, 0}},    {3, {1, 0, 0, 1, -50, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pintado::image_fit_transform(c.fit, 100, 100, 200, 100), c.want) << int(c.fit);

    // Left half red, right half blue, stretched over a rounded node: the corners stay clear.
    Frame f;
    auto& n = f.add({0, 0, 20, 20}, 1);
    n.image = image(2, 1, [](std::uint32_t x, std::uint32_t) { return x == 0 ? RED_PX : BLUE_PX; });
    n.image_fit = 2;
    n.radius = 8;
    const Canvas d = paint(f, 20, 20);
    EXPECT_TRUE(near(d.at(5, 10), RED_PX));
    EXPECT_TRUE(near(d.at(15, 10), BLUE_PX));
    EXPECT_TRUE(near(d.at(0, 0), CLEAR_PX));
}

TEST(PaintRange, CustomPaintGetsTheLayoutRectangleUntransformed) {
    Frame f;
    auto& n = f.add({5, 6, 7, 8}, 1);
    n.transform = pg::Affine::translate(100, 100);
    LayoutRect got;
    int calls = 0;
    n.paint_with = std::make_shared<const std::function<PaintFn>>(
        [&](pv::Scene& s, orvane_text::Typesetter&, LayoutRect r) {
            got = r;
            ++calls;
            s.fill(pg::FillRule::NonZero, {}, RED, std::nullopt,
                   pg::Rect{r.x, r.y, double(r.x + r.width), double(r.y + r.height)});
        });
    const Canvas c = paint(f, 20, 20);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got, (LayoutRect{5, 6, 7, 8}));
    EXPECT_TRUE(near(c.at(8, 10), RED_PX));
}

TEST(PaintRange, UnderlayGoesUnderTheNodeAndOutsideItsTransform) {
    Frame f;
    auto& n = f.add({0, 0, 10, 10}, 1);
    n.transform = pg::Affine::translate(10, 0);
    n.background = BLUE;
    pv::Scene under;
    under.fill(pg::FillRule::NonZero, {}, RED, std::nullopt, pg::Rect{0, 0, 20, 10});
    n.underlay = std::move(under);
    const Canvas c = paint(f, 20, 10);
    EXPECT_TRUE(near(c.at(5, 5), RED_PX));
    EXPECT_TRUE(near(c.at(15, 5), BLUE_PX));
}

TEST(PaintRange, NodeWithoutLayoutDrawsNothingButItsChildrenDo) {
    Frame f;
    auto& n = f.add_unlaid(2);
    n.background = BLUE;
    n.opacity = 0.0f;  // would hide the child if it opened a layer
    f.add({0, 0, 4, 4}, 2).background = RED;
    const Canvas c = paint(f, 10, 10);
    EXPECT_TRUE(near(c.at(2, 2), RED_PX));
    EXPECT_TRUE(near(c.at(7, 7), CLEAR_PX));
}

TEST(PaintRange, OverLayersStayOutOfOtherRanges) {
    Frame f;
    f.add({0, 0, 30, 10}, 4).background = RED;
    auto& o = f.add({0, 0, 10, 10}, 4);
    o.over_layer = true;
    o.background = BLUE;
    f.add({10, 0, 10, 10}, 4).background = GREEN;  // nested over-layer
    f.m.nodes[2].over_layer = true;
    f.add({20, 0, 10, 10}, 4).background = GREEN;  // plain child of the over-layer
    const Canvas whole = paint(f, 30, 10);
    EXPECT_TRUE(near(whole.at(5, 5), RED_PX));
    EXPECT_TRUE(near(whole.at(15, 5), RED_PX));
    EXPECT_TRUE(near(whole.at(25, 5), RED_PX));

    pv::Scene s;
    pg::Affine m;
    render::rango::paint_range(s, f.m, f.layout, typesetter(), {}, {}, 1, 4, m);
    const Canvas over = raster(s, 30, 10);
    EXPECT_TRUE(near(over.at(5, 5), BLUE_PX));
    EXPECT_TRUE(near(over.at(15, 5), GREEN_PX));
    EXPECT_TRUE(near(over.at(25, 5), GREEN_PX));
}

TEST(PaintRange, TextIsDrawnInsideItsNode) {
    Frame f;
    TextSpec t;
    t.content = "Hola";
    t.size = 16;
    t.color = BLACK;
    t.align = 0;
    f.add({4, 4, 60, 24}, 1).text = t;
    const Canvas c = paint(f, 80, 40);
    int inside = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 80; ++x) {
            if (c.at(x, y)[3] == 0) continue;
            (x >= 4 && x < 64 && y >= 4 && y < 28 ? inside : outside) += 1;
        }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);

    // Centred text sits in the middle of a tall node.
    Frame g;
    t.align = 1;
    g.add({0, 0, 80, 100}, 1).text = t;
    const Canvas d = paint(g, 80, 100);
    int top = 0, middle = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 80; ++x)
            if (d.at(x, y)[3] > 0) (y < 35 ? top : middle) += 1;
    EXPECT_EQ(top, 0);
    EXPECT_GT(middle, 20);
}

TEST(PaintRange, LayerCensus) {
    const pv::Image img = image(1, 1, [](std::uint32_t, std::uint32_t) { return RED_PX; });
    Frame f;
    f.add({0, 0, 20, 20}, 5).clip = true;
    f.add({0, 0, 20, 20}, 5).opacity = 0.5f;
    f.add({0, 0, 10, 10}, 3).image = img;           // drawn inside two layers and its own clip: 3
    f.add({0, 0, 0, 10}, 4).image = img;            // no area: counted, not drawn
    f.add({10, 0, 10, 10}, 5).image = pv::Image{};  // no pixels: counted, not drawn
    pv::Scene s;
    pg::Affine m;
    EXPECT_EQ(render::rango::paint_range(s, f.seq(), f.layout, typesetter(), {}, {}, 0, 5, m),
              (render::rango::RangeCensus{3, 1, 3, 5}));
    EXPECT_EQ(render::rango::paint_range(s, f.seq(), f.layout, typesetter(), {}, {}, 3, 3, m),
              (render::rango::RangeCensus{0, 0, 0, 0}));
    // Three clip layers open: an image loses its own clip, and the depth stops at the clips.
    Frame g;
    g.add({0, 0, 20, 20}, 4).clip = true;
    g.add({0, 0, 20, 20}, 4).clip = true;
    g.add({0, 0, 20, 20}, 4).clip = true;
    g.add({0, 0, 20, 20}, 4).image = img;
    EXPECT_EQ(render::rango::paint_range(s, g.seq(), g.layout, typesetter(), {}, {}, 0, 4, m),
              (render::rango::RangeCensus{3, 1, 1, 4}));
}
