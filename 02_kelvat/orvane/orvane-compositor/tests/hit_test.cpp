/*
 * Hit-testing tests over hand-built node lists where each node gets a rectangle and a subtree_end.
 * hit_test_pred, hit_test_cursor, hit_test_focusable, the scroll-chain helpers and focus_order are
 * queried at chosen points. The cases fix half-open edges, clipping, sibling and over-layer order,
 * and singular, rotated and percentage-shifted nodes. They also cover nodes without rectangles,
 * remainder passing along a scroll chain and focus cycling.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common.hpp"
#include "orvane_compositor/hit.hpp"
#include "orvane_compositor/paint.hpp"

using namespace orvane_compositor;
using namespace orvane_compositor::render;
using hit::HitPred;

namespace {

// A hand-made frame: each node gets layout node = its index and the given rectangle.
struct Scene {
    std::vector<MountedNode<Msg>> nodes;
    orvane_layout::ComputedLayout layout;

    // The layout node is the node's index, so every node added here finds its rectangle. end is
    // one past the node's last descendant: a node whose end covers later indices is their
    // ancestor.
    MountedNode<Msg>& add(LayoutRect r, std::size_t end) {
        auto& n = nodes.emplace_back();
        n.layout_node = nodes.size() - 1;
        n.subtree_end = end;
        layout.insert(n.layout_node, r);
        return n;
    }
};

std::optional<std::size_t> click_at(const Scene& s, float x, float y) {
    return hit::hit_test_pred(s.nodes, s.layout, x, y, HitPred::Click);
}

}  // namespace

TEST(Hit, HalfOpenEdges) {
    Scene s;
    s.add({10, 20, 30, 40}, 1).on_click = Msg{};
    // The rectangle {10, 20, 30, 40} is hit for x in [10, 40) and y in [20, 60), so the edges at
    // 40 and 60 miss, as does a NaN coordinate.
    EXPECT_EQ(click_at(s, 10, 20), std::optional<std::size_t>(0));
    EXPECT_EQ(click_at(s, 39.9f, 59.9f), std::optional<std::size_t>(0));
    EXPECT_FALSE(click_at(s, 40, 30));
    EXPECT_FALSE(click_at(s, 20, 60));
    EXPECT_FALSE(click_at(s, std::nanf(""), 30));
}

TEST(Hit, ChildOutsideParentUnlessClipped) {
    for (bool clip : {false, true}) {
        Scene s;
        // The child spans x 60..80, outside its 0..50 parent; it is hit only while the parent does
        // not clip.
        s.add({0, 0, 50, 50}, 2).clip = clip;
        s.add({60, 0, 20, 20}, 2).on_click = Msg{};
        EXPECT_EQ(click_at(s, 65, 5).has_value(), !clip) << clip;
    }
}

TEST(Hit, LaterSiblingWinsAndOverLayerBeatsEverything) {
    Scene s;
    s.add({0, 0, 100, 100}, 4);
    s.add({0, 0, 50, 50}, 3).over_layer = true;  // a popup
    s.nodes[1].on_click = Msg{1, ""};
    s.add({10, 10, 10, 10}, 3);                        // inside the over-layer, no handler
    s.add({0, 0, 100, 100}, 4).on_click = Msg{3, ""};  // large, later, outside the popup
    // Node 1 is an over-layer whose subtree ends at 3, so node 2 is inside it. At (5, 5) it wins
    // over the later node 3 that also covers the point; at (70, 70), outside it, node 3 is found.
    EXPECT_EQ(click_at(s, 5, 5), std::optional<std::size_t>(1));
    EXPECT_EQ(click_at(s, 70, 70), std::optional<std::size_t>(3));

    Scene t;
    t.add({0, 0, 100, 100}, 3);
    t.add({0, 0, 60, 60}, 2).on_click = Msg{};
    t.add({20, 20, 60, 60}, 3).on_click = Msg{};
    // Nodes 1 and 2 are siblings that both cover (30, 30); the later one, 2, wins.
    EXPECT_EQ(click_at(t, 30, 30), std::optional<std::size_t>(2));
}

TEST(Hit, SingularTransformHidesSubtree) {
    Scene s;
    auto& n = s.add({0, 0, 100, 100}, 2);
    n.on_click = Msg{};
    // A zero x scale makes the transform singular, so neither the node nor its child can be hit
    // anywhere.
    n.transform = Affine::scale(0, 1);
    s.add({0, 0, 10, 10}, 2).on_click = Msg{};
    EXPECT_FALSE(click_at(s, 50, 50));
    EXPECT_FALSE(click_at(s, 5, 5));
}

TEST(Hit, RotatedNodeHitAtItsFootprintAndChildrenFollow) {
    Scene s;
    // 100×20 bar centred at (100, 100), rotated a quarter turn: it now stands upright.
    auto& bar = s.add({50, 90, 100, 20}, 2);
    bar.on_click = Msg{1, ""};
    // The quarter turn is about the bar's centre (100, 100), so the bar now covers x 90..110 and y
    // 50..150; (100, 70) is 30 above the centre.
    bar.transform = Affine::rotate(std::numbers::pi / 2);
    s.add({50, 90, 10, 20}, 2).on_click = Msg{2, ""};                // the bar's left end
    EXPECT_EQ(click_at(s, 100, 70), std::optional<std::size_t>(0));  // above the centre
    EXPECT_FALSE(click_at(s, 60, 100));                              // the unrotated left end
    // The left end turned to the top (screen rotation is clockwise): near (100, 55).
    EXPECT_EQ(click_at(s, 100, 55), std::optional<std::size_t>(1));
}

TEST(Hit, TranslatePctAndStickyIgnored) {
    Scene s;
    auto& n = s.add({0, 0, 40, 40}, 1);
    n.on_click = Msg{};
    // Half of the 40 px width moves the hit area to x 20..60, so (50, 10) hits and (10, 10)
    // misses; the sticky offset changes nothing.
    n.translate_pct = std::pair{0.5, 0.0};  // drawn 20 px to the right
    n.sticky = std::array<std::optional<float>, 4>{10.0f, {}, {}, {}};
    EXPECT_EQ(click_at(s, 50, 10), std::optional<std::size_t>(0));
    EXPECT_FALSE(click_at(s, 10, 10));
    Scene t;
    auto& m = t.add({0, 0, 40, 40}, 1);
    m.on_click = Msg{};
    m.sticky = std::array<std::optional<float>, 4>{10.0f, {}, {}, {}};
    // A sticky node on its own is still hit at its layout rectangle.
    EXPECT_EQ(click_at(t, 5, 5), std::optional<std::size_t>(0));  // its layout position
}

TEST(Hit, NodeWithoutRectangleNeverMatchesButChildrenDo) {
    Scene s;
    auto& ghost = s.nodes.emplace_back();
    ghost.layout_node = 1000;
    ghost.subtree_end = 2;
    ghost.on_click = Msg{};
    s.add({0, 0, 10, 10}, 2).cursor = 4;
    s.nodes[1].layout_node = 1;
    s.layout.insert(1, {0, 0, 10, 10});
    // Node 0 has layout node 1000, which has no rectangle, so its click handler never matches. Its
    // child is still searched and supplies cursor 4.
    EXPECT_FALSE(click_at(s, 5, 5));
    EXPECT_EQ(hit::hit_test_cursor(s.nodes, s.layout, 5, 5), std::optional<std::uint8_t>(4));
}

TEST(Hit, PredicatesCursorAndFocus) {
    Scene s;
    s.add({0, 0, 100, 100}, 3).cursor = 1;
    s.nodes[0].focus_id = 10;
    s.nodes[0].hover_background = Color{};
    s.add({0, 0, 50, 50}, 3).on_scroll =
        std::make_shared<const std::function<std::optional<Msg>(float, float)>>(
            [](float, float) { return std::optional<Msg>(); });
    s.add({0, 0, 20, 20}, 3).ripple = RippleSpec{Color{}, 1, std::nullopt};
    // Only node 0 has a hover background, so Hover finds it even though deeper nodes cover (5, 5).
    EXPECT_EQ(hit::hit_test_pred(s.nodes, s.layout, 5, 5, HitPred::Hover),
              std::optional<std::size_t>(0));
    // A ripple with no duration does not count for the Ripple predicate.
    EXPECT_FALSE(hit::hit_test_pred(s.nodes, s.layout, 5, 5, HitPred::Ripple));  // no duration
    s.nodes[2].ripple->duration = std::chrono::milliseconds(300);
    EXPECT_EQ(hit::hit_test_pred(s.nodes, s.layout, 5, 5, HitPred::Ripple),
              std::optional<std::size_t>(2));
    EXPECT_EQ(hit::hit_test_focusable(s.nodes, s.layout, 5, 5), std::optional<std::uint64_t>(10));
    EXPECT_EQ(hit::hit_test_cursor(s.nodes, s.layout, 5, 5), std::optional<std::uint8_t>(1));
}

TEST(Hit, ScrollChainRemainders) {
    struct Case {
        float rest_y;
        std::vector<int> msgs;  // ids produced, inner (1) then outer (2)
        float outer_offered;    // NAN: outer not called
    };
    // The inner handler returns rest_y, and the outer handler is offered that rest clamped to the
    // 12 scrolled. 5 passes as 5 and 20 becomes 12. -3 clamps to 0, so the outer handler is never
    // called.
    const Case cases[] = {{5, {1, 2}, 5}, {20, {1, 2}, 12}, {-3, {1}, NAN}};
    for (const auto& c : cases) {
        Scene s;
        auto offered = std::make_shared<float>(NAN);
        s.add({0, 0, 100, 100}, 2).on_scroll =
            std::make_shared<const std::function<std::optional<Msg>(float, float)>>(
                [offered](float, float dy) {
                    *offered = dy;
                    return std::optional<Msg>(Msg{2, ""});
                });
        const float rest = c.rest_y;
        s.add({0, 0, 50, 50}, 2).on_scroll_consume =
            std::make_shared<const std::function<ScrollRest<Msg>(float, float)>>(
                [rest](float, float) {
                    return ScrollRest<Msg>{Msg{1, ""}, 0.0f, rest};
                });
        const auto chain = hit::hit_test_scroll_chain(s.nodes, s.layout, 10, 10);
        // The chain lists the innermost scroll handler first, then its ancestors.
        ASSERT_EQ(chain, (std::vector<std::size_t>{1, 0}));
        const auto msgs = hit::consume_scroll_chain(s.nodes, chain, 0, 12);
        std::vector<int> ids;
        for (const auto& m : msgs) ids.push_back(m.id);
        EXPECT_EQ(ids, c.msgs) << c.rest_y;
        if (std::isnan(c.outer_offered)) {
            EXPECT_TRUE(std::isnan(*offered));
        } else {
            EXPECT_EQ(*offered, c.outer_offered);
        }
    }
}

TEST(Hit, ClampRest) {
    // clamp_rest keeps the rest between 0 and the delta, on the delta's side. A rest of the
    // opposite sign, or NaN, becomes 0.
    EXPECT_EQ(hit::clamp_rest(5, 12), 5);
    EXPECT_EQ(hit::clamp_rest(20, 12), 12);
    EXPECT_EQ(hit::clamp_rest(-3, 12), 0);
    EXPECT_EQ(hit::clamp_rest(-20, -12), -12);
    EXPECT_EQ(hit::clamp_rest(3, -12), 0);
    EXPECT_EQ(hit::clamp_rest(std::nanf(""), 12), 0);
}

TEST(Hit, FocusOrderAndNext) {
    Scene s;
    s.add({0, 0, 1, 1}, 1).focus_id = 7;
    auto& hidden = s.nodes.emplace_back();
    hidden.focus_id = 8;
    hidden.layout_node = 500;  // no rectangle
    hidden.subtree_end = 2;
    s.add({0, 0, 1, 1}, 3).focus_id = 9;
    s.add({0, 0, 1, 1}, 4).focus_id = 4;
    s.nodes[2].layout_node = 2;
    s.layout.insert(2, {0, 0, 1, 1});
    s.nodes[3].layout_node = 3;
    s.layout.insert(3, {0, 0, 1, 1});
    const auto order = hit::focus_order(s.nodes, s.layout);
    // Node 8 has no rectangle and is left out; the rest keep node order, not id order.
    ASSERT_EQ(order, (std::vector<std::uint64_t>{7, 9, 4}));
    // Focus wraps at both ends. An id missing from the order, or none, starts at the first id
    // going forward and at the last going back; an empty order gives none.
    EXPECT_EQ(hit::next_focus(order, 4, false), std::optional<std::uint64_t>(7));
    EXPECT_EQ(hit::next_focus(order, 7, true), std::optional<std::uint64_t>(4));
    EXPECT_EQ(hit::next_focus(order, 9, false), std::optional<std::uint64_t>(4));
    EXPECT_EQ(hit::next_focus(order, 5, false), std::optional<std::uint64_t>(7));
    EXPECT_EQ(hit::next_focus(order, 5, true), std::optional<std::uint64_t>(4));
    EXPECT_EQ(hit::next_focus(order, std::nullopt, false), std::optional<std::uint64_t>(7));
    EXPECT_FALSE(hit::next_focus({}, 7, false));
}

TEST(Hit, ResolveNodeTransformPivotsAboutTheCentre) {
    const LayoutRect r{10, 20, 40, 60};
    // With no transform, translation or origin there is nothing to resolve.
    EXPECT_FALSE(pintado::resolve_node_transform(std::nullopt, std::nullopt, std::nullopt, r));
    const auto t =
        *pintado::resolve_node_transform(Affine::scale(2), std::nullopt, std::nullopt, r);
    const auto c = t.apply({30, 50});
    // Without an origin the scale pivots on the centre (30, 50), which stays in place.
    EXPECT_DOUBLE_EQ(c.x, 30);
    EXPECT_DOUBLE_EQ(c.y, 50);
    const auto o = *pintado::resolve_node_transform(Affine::scale(2), std::nullopt,
                                                    TransformOrigin{0, 0, 0, 0}, r);
    EXPECT_DOUBLE_EQ(o.apply({10, 20}).x, 10);
    // An origin of zeros pins the top-left (10, 20); a point 10 to its right lands at 10 + 2·10 =
    // 30.
    EXPECT_DOUBLE_EQ(o.apply({20, 20}).x, 30);
}
