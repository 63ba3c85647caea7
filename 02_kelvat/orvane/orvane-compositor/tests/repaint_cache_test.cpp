/*
 * Checks that painting through a RepaintCache gives the same pixels as painting the frame
 * directly, and shows when a recorded boundary is reused. Each test paints a Frame with
 * paint_cached and with paint_range and compares the rasters. The cache's hit and miss counters,
 * size and contains show which boundary keys were reused, recorded again, left out or dropped.
 * Counters add up across frames on one cache, so expected pairs are running totals. boundary_hash
 * is tested alone for which node fields change a boundary's key.
 */
#include <gtest/gtest.h>

#include "orvane_compositor/repaint_cache.hpp"
#include "paint_support.hpp"

using namespace paint_support;
namespace cache = orvane_compositor::render::cache;

namespace {

// A root with two list items; item k is a boundary with key 100 + k holding a label box.
Frame list(float scroll = 0, Color first = RED) {
    // Node indices: 0 root, 1 and 3 the boundaries, 2 and 4 their labels; the end passed to add is
    // one past the subtree's last node, so node 1 with end 3 covers nodes 1 and 2.
    Frame f;
    f.add({0, 0, 40, 40}, 5).background = WHITE;
    auto& a = f.add({0, 0 - scroll, 40, 10}, 3);
    a.repaint_boundary = 100;
    a.background = first;
    f.add({2, 2 - scroll, 10, 6}, 3).background = BLUE;
    auto& b = f.add({0, 20 - scroll, 40, 10}, 5);
    b.repaint_boundary = 101;
    b.background = GREEN;
    f.add({2, 22 - scroll, 10, 6}, 5).background = BLUE;
    return f;
}

struct Painted {
    Canvas cached, direct;
};

// Paints f through the cache c, which updates its counters and entries, and directly with
// paint_range, both at 40 × 40, so a test can demand identical pixels.
Painted frame(const Frame& f, cache::RepaintCache& c, std::optional<std::size_t> hover = {},
              std::optional<std::size_t> drop = {}) {
    pv::Scene s;
    cache::paint_cached(s, f.m, f.layout, typesetter(), hover, drop, c);
    return {raster(s, 40, 40), paint(f, 40, 40, hover, drop)};
}

std::pair<std::uint64_t, std::uint64_t> counts(const cache::RepaintCache& c) {
    return {c.hits(), c.misses()};
}

}  // namespace

TEST(RepaintCache, MovedBoundaryKeepsHittingAndLooksTheSame) {
    cache::RepaintCache c;
    EXPECT_EQ(counts(c), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
    Painted p = frame(list(), c);
    EXPECT_EQ(p.cached, p.direct);
    EXPECT_EQ(counts(c), (std::pair<std::uint64_t, std::uint64_t>{0, 2}));
    EXPECT_EQ(c.size(), 2u);
    p = frame(list(7), c);  // scrolled: everything moves up by 7
    // Both keys hit because each boundary is hashed relative to its own offset; item b now spans y
    // 13 to 23, so (20, 15) is its green, right of its label.
    EXPECT_EQ(counts(c), (std::pair<std::uint64_t, std::uint64_t>{2, 2}));
    EXPECT_EQ(p.cached, p.direct);
    EXPECT_TRUE(near(p.cached.at(20, 15), GREEN_PX));
}

TEST(RepaintCache, ChangedContentMissesOnceThenHits) {
    cache::RepaintCache c;
    frame(list(), c);
    Painted p = frame(list(0, GREEN), c);
    // Recolouring boundary 100 changes its hash, so it misses once more while 101 hits: one hit
    // and three misses in total.
    EXPECT_EQ(counts(c), (std::pair<std::uint64_t, std::uint64_t>{1, 3}));
    EXPECT_EQ(p.cached, p.direct);
    EXPECT_TRUE(near(p.cached.at(30, 5), GREEN_PX));
    frame(list(0, GREEN), c);
    EXPECT_EQ(counts(c), (std::pair<std::uint64_t, std::uint64_t>{3, 3}));
}

TEST(RepaintCache, HoveredBoundaryIsPaintedDirectlyAndForgotten) {
    cache::RepaintCache c;
    Frame f = list();
    f.m.nodes[2].hover_background = RED;
    frame(f, c);
    // Hovering node 2, inside boundary 100, paints that boundary directly: neither hit nor miss,
    // and its entry is dropped, since the hover colour is not in the hash and a recording would
    // show the plain colour. (5, 5) lies in the label at 2..12 × 2..8.
    Painted p = frame(f, c, 2);
    EXPECT_EQ(counts(c), (std::pair<std::uint64_t, std::uint64_t>{1, 2}));
    EXPECT_TRUE(near(p.cached.at(5, 5), RED_PX));
    EXPECT_EQ(p.cached, p.direct);
    EXPECT_FALSE(c.contains(100));
    EXPECT_TRUE(c.contains(101));
    frame(f, c);  // the pointer left: recorded again
    EXPECT_EQ(counts(c), (std::pair<std::uint64_t, std::uint64_t>{2, 3}));
    // The same for a drop target.
    frame(f, c, {}, 4);
    // Drop target node 4 lies inside boundary 101, so 101 is dropped like a hovered one.
    EXPECT_FALSE(c.contains(101));
}

TEST(RepaintCache, BoundariesThatChangeEveryFrameArePaintedDirectly) {
    struct Case {
        const char* name;
        void (*set)(MountedNode<Msg>&);
    };
    const Case cases[] = {
        {"custom paint",
         [](MountedNode<Msg>& n) {
             n.paint_with =
                 std::make_shared<const std::function<PaintFn>>([](auto&, auto&, auto) {});
         }},
        {"over painter",
         [](MountedNode<Msg>& n) {
             n.over_painter =
                 std::make_shared<const std::function<PaintFn>>([](auto&, auto&, auto) {});
         }},
        {"gpu painter",
         [](MountedNode<Msg>& n) {
             n.gpu_painter = std::make_shared<const std::function<GpuPaintFn>>([](auto&) {});
         }},
        {"mask",
         [](MountedNode<Msg>& n) {
             n.mask_image = image(1, 1, [](std::uint32_t, std::uint32_t) { return RED_PX; });
         }},
        {"transition", [](MountedNode<Msg>& n) { n.anim = TransitionSpec{}; }},
        {"ripple",
         [](MountedNode<Msg>& n) {
             n.ripple = RippleSpec{RED, 1, Duration{5}};
         }},
        {"hero",
         [](MountedNode<Msg>& n) {
             n.hero = HeroSpec{1, anim::ease_out_cubic, Duration{5}};
         }},
    };
    for (const Case& k : cases) {
        cache::RepaintCache c;
        Frame f = list();
        k.set(f.m.nodes[2]);
        frame(f, c);
        frame(f, c);
        // Only boundary 101 is counted, a miss and then a hit; boundary 100 holds the live node 2
        // and is never recorded.
        EXPECT_EQ(counts(c), (std::pair<std::uint64_t, std::uint64_t>{1, 1})) << k.name;
        EXPECT_FALSE(c.contains(100)) << k.name;
    }
    // A ripple or hero without a duration does not count.
    cache::RepaintCache c;
    Frame f = list();
    f.m.nodes[2].ripple = RippleSpec{};
    f.m.nodes[2].hero = HeroSpec{};
    frame(f, c);
    EXPECT_TRUE(c.contains(100));
}

TEST(RepaintCache, NestedAndWrappedBoundaries) {
    // A boundary nested in another is part of the outer scene; its key is not kept.
    cache::RepaintCache c;
    Frame f = list();
    f.m.nodes[2].repaint_boundary = 7;
    frame(f, c);
    EXPECT_FALSE(c.contains(7));
    EXPECT_TRUE(c.contains(100));

    // Inside a node with opacity no boundary is cached; a boundary with its own opacity is.
    Frame g = list();
    g.m.nodes[0].opacity = 0.5f;
    cache::RepaintCache d;
    Painted p = frame(g, d);
    // Opacity on the root wraps both boundaries, so the cache is not consulted at all, yet the
    // pixels still match.
    EXPECT_EQ(d.size(), 0u);
    EXPECT_EQ(counts(d), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
    EXPECT_EQ(p.cached, p.direct);
    Frame h = list();
    h.m.nodes[1].opacity = 0.5f;
    cache::RepaintCache e;
    p = frame(h, e);
    EXPECT_TRUE(e.contains(100));
    EXPECT_EQ(p.cached, p.direct);
}

TEST(RepaintCache, SameKeyTwiceStaysCorrect) {
    cache::RepaintCache c;
    Frame f = list();
    // Node 3 reuses key 100 from node 1; all four lookups over two frames miss, so neither subtree
    // is drawn from the other's recording.
    f.m.nodes[3].repaint_boundary = 100;
    for (int k = 0; k < 2; ++k) {
        Painted p = frame(f, c);
        EXPECT_EQ(p.cached, p.direct);
    }
    EXPECT_EQ(counts(c), (std::pair<std::uint64_t, std::uint64_t>{0, 4}));
}

TEST(RepaintCache, EmptyFrameAndClear) {
    cache::RepaintCache c;
    frame(list(), c);
    Frame empty;
    pv::Scene s;
    cache::paint_cached(s, empty.m, empty.layout, typesetter(), {}, {}, c);
    // Boundaries not seen in a frame lose their entries, so the size falls from 2 to 0.
    EXPECT_TRUE(s.encoding().draw_tags.empty());
    EXPECT_EQ(c.size(), 0u);
    frame(list(), c);
    c.clear();
    EXPECT_EQ(c.size(), 0u);
    // clear empties the entries but keeps the counters: two misses from each list frame.
    EXPECT_EQ(counts(c), (std::pair<std::uint64_t, std::uint64_t>{0, 4}));
}

TEST(BoundaryHash, WhatCountsAndWhatDoesNot) {
    const Frame base = list();
    auto hash = [](const Frame& f, float ox = 0, float oy = 0) {
        // Hashes nodes 1 to 2, boundary 100 with its label, with rectangles taken relative to (ox,
        // oy).
        return cache::boundary_hash(f.seq(), f.layout, 1, 3, ox, oy);
    };
    const std::uint64_t h0 = hash(base);
    EXPECT_EQ(h0, hash(list()));
    // list(5) moves the boundary up by 5; the offset (0, −5) gives back the unscrolled hash,
    // offset 0 does not.
    EXPECT_EQ(h0, cache::boundary_hash(list(5).seq(), list(5).layout, 1, 3, 0, -5));
    EXPECT_NE(h0, hash(list(5)));

    struct Case {
        const char* name;
        void (*set)(MountedNode<Msg>&);
        bool changes;
    };
    const Case cases[] = {
        {"background", [](MountedNode<Msg>& n) { n.background = RED; }, true},
        {"radius", [](MountedNode<Msg>& n) { n.radius = 2; }, true},
        {"border",
         [](MountedNode<Msg>& n) {
             n.border = Border{RED, 1};
         },
         true},
        {"opacity", [](MountedNode<Msg>& n) { n.opacity = 1.0f; }, true},
        {"clip", [](MountedNode<Msg>& n) { n.clip = true; }, true},
        {"text",
         [](MountedNode<Msg>& n) {
             n.text = TextSpec{};
             n.text->content = "a";
         },
         true},
        {"image fit",
         [](MountedNode<Msg>& n) {
             n.image = pv::Image{};
             n.image_fit = 2;
         },
         true},
        {"hover colour", [](MountedNode<Msg>& n) { n.hover_background = RED; }, false},
        {"blend", [](MountedNode<Msg>& n) { n.blend = pv::BlendMode{}; }, false},
        {"sticky", [](MountedNode<Msg>& n) { n.sticky = std::array<std::optional<float>, 4>{}; },
         false},
    };
    for (const Case& k : cases) {
        Frame f = list();
        k.set(f.m.nodes[2]);
        EXPECT_EQ(hash(f) != h0, k.changes) << k.name;
    }
}

// root -> [A boundary, O over-layer]: the stretch after A starts at O, which belongs to the over
// pass alone and must not reach the main scene (where blur and filters would reach it too).
TEST(RepaintCache, AnOverLayerRightAfterABoundaryStaysOutOfTheMainScene) {
    for (const bool with_boundary : {true, false}) {
        SCOPED_TRACE(with_boundary);
        Frame f;
        f.add({0, 0, 40, 40}, 3);
        auto& a = f.add({0, 0, 20, 20}, 2);
        a.background = GREEN;
        if (with_boundary) a.repaint_boundary = 7;
        auto& o = f.add({20, 20, 20, 20}, 3);
        o.over_layer = true;
        o.background = RED;
        cache::RepaintCache c;
        pv::Scene s;
        cache::paint_cached(s, f.m, f.layout, typesetter(), std::nullopt, std::nullopt, c);
        const Canvas out = raster(s, 40, 40);
        // O covers 20..40 and paints only in the over pass, so (30, 30) stays clear whether A is
        // cached or painted directly.
        EXPECT_EQ(out.at(5, 5), GREEN_PX);
        EXPECT_EQ(out.at(30, 30), CLEAR_PX);
    }
}
