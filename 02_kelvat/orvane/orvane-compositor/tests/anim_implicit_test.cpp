// Implicit animations, exit ghosts and underlays, driven frame by frame with chosen instants.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "anim_support.hpp"
#include "orvane_compositor/anim.hpp"
#include "paint_support.hpp"

namespace {

using namespace paint_support;
using namespace std::chrono_literals;
namespace an = orvane_compositor::anim;

TransitionSpec spec(std::uint64_t key, Duration d) {
    TransitionSpec s;
    s.key = key;
    s.duration = d;
    s.easing = linear;
    return s;
}

TEST(AnimTime, ProgressAndEasingRules) {
    struct Case {
        Duration elapsed, duration;
        float progress;
        bool done;
    };
    const Case cases[] = {
        {0ms, 100ms, 0.0f, false},  {50ms, 100ms, 0.5f, false}, {100ms, 100ms, 1.0f, true},
        {300ms, 100ms, 1.0f, true}, {0ms, 0ms, 1.0f, true},     {1500ms, 2s, 0.75f, false},
        {-5ms, 100ms, 0.0f, false},  // an instant before the start counts as zero elapsed
    };
    for (const Case& c : cases) {
        const an::Instant now = T0 + c.elapsed;
        EXPECT_FLOAT_EQ(an::progress(T0, c.duration, now), c.progress) << c.elapsed.count();
        EXPECT_EQ(an::is_done(T0, c.duration, now), c.done) << c.elapsed.count();
    }
    // A zero duration is neither divided nor eased.
    EXPECT_EQ(an::eased([](float) { return 0.25f; }, T0, 0ms, T0), 1.0f);
    EXPECT_FLOAT_EQ(an::eased(an::ease_out_cubic, T0, 100ms, T0 + 50ms), 0.875f);
    EXPECT_FLOAT_EQ(an::ease_out_cubic(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(an::ease_out_cubic(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(an::ease_out_cubic(2.0f), 1.0f);
    EXPECT_FLOAT_EQ(an::ease_out_cubic(-1.0f), 0.0f);
}

TEST(AnimEntry, ValueInterpolatesEachValueByItsRule) {
    an::AnimEntry e;
    e.start = T0;
    e.duration = 100ms;
    e.easing = linear;
    e.from = {Affine::translate(10, 0), std::nullopt, 0.0, Color{1, 0, 0, 1}};
    e.to = {std::nullopt, 0.5f, 8.0, Color{0, 0, 1, 1}};
    const an::AnimValues v = e.value(T0 + 25ms);
    ASSERT_TRUE(v.transform);
    EXPECT_DOUBLE_EQ(v.transform->e, 7.5);  // a missing side is the identity
    EXPECT_DOUBLE_EQ(v.transform->a, 1.0);
    EXPECT_FLOAT_EQ(*v.opacity, 0.875f);  // a missing side is 1
    EXPECT_DOUBLE_EQ(v.radius, 2.0);
    EXPECT_FLOAT_EQ(v.background->r, 0.75f);
    EXPECT_FLOAT_EQ(v.background->b, 0.25f);

    // A colour that appears or disappears switches at once, to the target side.
    e.from.background.reset();
    EXPECT_EQ(e.value(T0 + 25ms).background, e.to.background);
    e.from.background = Color{1, 1, 1, 1};
    e.to.background.reset();
    EXPECT_FALSE(e.value(T0 + 25ms).background);
    // Neither side with a transform or an opacity: none.
    e.from.transform.reset();
    e.from.opacity.reset();
    e.to.opacity.reset();
    EXPECT_FALSE(e.value(T0 + 25ms).transform);
    EXPECT_FALSE(e.value(T0 + 25ms).opacity);
}

// One node frame: the node gets the given values and spec.
struct One {
    Frame f;
    MountedNode<Msg>& n;
    explicit One(const TransitionSpec& s) : n(f.add({0, 0, 10, 10}, 1)) { n.anim = s; }
};

TEST(AnimRegistry, EnterStartsAtZeroOpacityAndEnterFromThenReachesOwnValues) {
    an::AnimRegistry reg;
    TransitionSpec s = spec(7, 100ms);
    s.animate_enter = true;
    s.enter_from = Affine::translate(0, 40);
    for (auto [at, opacity, ty, moving] :
         {std::tuple{0ms, 0.0f, 40.0, true}, std::tuple{50ms, 0.5f, 20.0, true},
          std::tuple{100ms, 1.0f, 0.0, false}}) {
        One o(s);
        o.n.opacity = 1.0f;
        o.n.transform = Affine{};
        const bool r = reg.reconcile(o.f.m, T0 + at);
        EXPECT_EQ(r, moving) << at.count();
        EXPECT_FLOAT_EQ(*o.n.opacity, opacity) << at.count();
        EXPECT_DOUBLE_EQ(o.n.transform->f, ty) << at.count();
    }
}

TEST(AnimRegistry, WithoutEnterOwnValuesAtOnceAndLaterChangesAnimate) {
    an::AnimRegistry reg;
    const TransitionSpec s = spec(7, 100ms);
    One a(s);
    a.n.opacity = 1.0f;
    EXPECT_FALSE(reg.reconcile(a.f.m, T0));
    EXPECT_EQ(*a.n.opacity, 1.0f);

    One b(s);
    b.n.opacity = 0.0f;
    EXPECT_TRUE(reg.reconcile(b.f.m, T0 + 1s));
    EXPECT_EQ(*b.n.opacity, 1.0f);  // starts from what was shown
    One c(s);
    c.n.opacity = 0.0f;
    EXPECT_TRUE(reg.reconcile(c.f.m, T0 + 1s + 40ms));
    EXPECT_FLOAT_EQ(*c.n.opacity, 0.6f);

    // A new target mid-way starts from the value on screen, not from the old start or target.
    One d(s);
    d.n.opacity = 1.0f;
    EXPECT_TRUE(reg.reconcile(d.f.m, T0 + 1s + 50ms));
    EXPECT_FLOAT_EQ(*d.n.opacity, 0.5f);
    EXPECT_FLOAT_EQ(*reg.entry(7)->from.opacity, 0.5f);
    One e(s);
    e.n.opacity = 1.0f;
    reg.reconcile(e.f.m, T0 + 1s + 100ms);
    EXPECT_FLOAT_EQ(*e.n.opacity, 0.75f);
}

TEST(AnimRegistry, ZeroDurationMakesEveryChangeImmediate) {
    an::AnimRegistry reg;
    const TransitionSpec s = spec(3, 0ms);
    One a(s);
    a.n.radius = 2.0;
    reg.reconcile(a.f.m, T0);
    One b(s);
    b.n.radius = 9.0;
    b.n.background = Color{0, 1, 0, 1};
    EXPECT_FALSE(reg.reconcile(b.f.m, T0 + 1ms));
    EXPECT_EQ(b.n.radius, 9.0);
    EXPECT_EQ(b.n.background, (Color{0, 1, 0, 1}));
}

TEST(AnimRegistry, NanAlwaysRetargetsAndAKeyMissingFromAFrameIsForgotten) {
    an::AnimRegistry reg;
    TransitionSpec s = spec(5, 100ms);
    One a(s);
    a.n.radius = std::numeric_limits<double>::quiet_NaN();
    reg.reconcile(a.f.m, T0);
    const an::Instant first = reg.entry(5)->start;
    One b(s);
    b.n.radius = std::numeric_limits<double>::quiet_NaN();
    reg.reconcile(b.f.m, T0 + 10ms);
    EXPECT_EQ(reg.entry(5)->start, T0 + 10ms);
    EXPECT_NE(first, reg.entry(5)->start);

    Frame empty;
    EXPECT_FALSE(reg.reconcile(empty.m, T0 + 20ms));
    EXPECT_EQ(reg.entry_count(), 0u);
    // The key's next frame is a first sight again: entering animates.
    s.animate_enter = true;
    One c(s);
    reg.reconcile(c.f.m, T0 + 30ms);
    EXPECT_EQ(*c.n.opacity, 0.0f);
}

// A scene holding one opaque square, as a live exit would hold.
pv::Scene square(double x, double y, double size, Color c) {
    pv::Scene s;
    s.fill(pg::FillRule::NonZero, pg::Affine{}, pv::Brush{c}, std::nullopt,
           pg::Rect::from_origin_size(x, y, size, size));
    return s;
}

TEST(AnimRegistry, ExitGhostLivesItsDurationFadingAndIsReplayedOverTheFrame) {
    an::AnimRegistry reg;
    TransitionSpec s = spec(9, 100ms);
    s.animate_exit = true;
    One a(s);
    reg.reconcile(a.f.m, T0);
    ASSERT_EQ(an::AnimRegistry::live_exit_nodes(a.f.seq()),
              (std::vector<an::LiveExitNode>{{0, 1, 9}}));
    reg.store_live_exit(9, square(0, 0, 10, RED), 5, 5, s);

    Frame gone;
    EXPECT_TRUE(reg.reconcile(gone.m, T0 + 10ms));  // the ghost keeps frames coming
    ASSERT_NE(reg.ghost(9), nullptr);
    EXPECT_EQ(reg.live_exit_count(), 0u);
    EXPECT_FLOAT_EQ(reg.ghost(9)->alpha(T0 + 60ms), 0.5f);

    pv::Scene frame;
    EXPECT_TRUE(reg.replay_ghosts(frame, T0 + 60ms, 20, 20));
    EXPECT_TRUE(near(raster(frame, 20, 20).at(5, 5), {128, 0, 0, 128}, 4));  // premultiplied

    EXPECT_TRUE(reg.reconcile(gone.m, T0 + 100ms));
    EXPECT_FALSE(reg.reconcile(gone.m, T0 + 110ms));
    EXPECT_EQ(reg.ghost_count(), 0u);
    pv::Scene after;
    EXPECT_FALSE(reg.replay_ghosts(after, T0 + 110ms, 20, 20));
    EXPECT_EQ(raster(after, 20, 20).at(5, 5), CLEAR_PX);
}

// A frame with the exit-tracked node of key 9 at T0, its picture kept as a live exit; then a
// frame at T0 + 10ms without it.
TransitionSpec shown_then_gone(an::AnimRegistry& reg, Duration d) {
    TransitionSpec s = spec(9, d);
    s.animate_exit = true;
    One a(s);
    reg.reconcile(a.f.m, T0);
    reg.store_live_exit(9, square(0, 0, 10, RED), 5, 5, s);
    Frame gone;
    reg.reconcile(gone.m, T0 + 10ms);
    return s;
}

TEST(AnimRegistry, ZeroDurationGhostIsMadeAndRemovedInOneReconcile) {
    an::AnimRegistry reg;
    shown_then_gone(reg, 0ms);
    EXPECT_EQ(reg.ghost_count(), 0u);
    EXPECT_EQ(reg.live_exit_count(), 0u);
}

TEST(AnimRegistry, ReturningExitNodeLosesItsGhostAtOnce) {
    an::AnimRegistry reg;
    const TransitionSpec s = shown_then_gone(reg, 100ms);
    ASSERT_EQ(reg.ghost_count(), 1u);
    One back(s);
    reg.reconcile(back.f.m, T0 + 20ms);
    EXPECT_EQ(reg.ghost_count(), 0u);
}

TEST(AnimRegistry, GhostHoldStaysOpaqueThenVanishes) {
    an::Ghost g;
    g.start = T0;
    g.duration = 100ms;
    g.easing = linear;
    g.ghost_hold = true;
    EXPECT_EQ(g.alpha(T0), 1.0f);
    EXPECT_EQ(g.alpha(T0 + 99ms), 1.0f);
    EXPECT_EQ(g.alpha(T0 + 100ms), 0.0f);
    g.ghost_hold = false;
    EXPECT_FLOAT_EQ(g.alpha(T0 + 25ms), 0.75f);
}

TEST(AnimRegistry, GhostTransformMovesTowardsExitToAboutThePivot) {
    an::Ghost g;
    g.start = T0;
    g.duration = 100ms;
    g.easing = linear;
    g.pivot_x = 10;
    g.pivot_y = 20;
    EXPECT_FALSE(g.xf(T0));
    g.exit_to = Affine{0.0, 0.0, 0.0, 0.0, 40.0, -8.0};  // shrink to a point, moved
    const Affine m = *g.xf(T0 + 50ms);
    // M = [0.5, 0, 0, 0.5, 20, -4] about (10, 20): translation u·(e, f) + p − M·p.
    EXPECT_DOUBLE_EQ(m.a, 0.5);
    EXPECT_DOUBLE_EQ(m.d, 0.5);
    EXPECT_DOUBLE_EQ(m.e, 20.0 + 10.0 - 5.0);
    EXPECT_DOUBLE_EQ(m.f, -4.0 + 20.0 - 10.0);
    const pg::Point pivot = m.apply({10, 20});
    EXPECT_DOUBLE_EQ(pivot.x, 30.0);  // the pivot itself moves only by u·(e, f)
    EXPECT_DOUBLE_EQ(pivot.y, 16.0);
}

TEST(AnimRegistry, ContentChangeCrossFadesAndAnUnderGhostIsDrawnBeneathTheNode) {
    an::AnimRegistry reg;
    TransitionSpec s = spec(4, 100ms);
    s.content_key = 1;
    s.ghost_under = true;
    s.fade_in_on_change = true;
    One a(s);
    a.n.background = GREEN;
    EXPECT_FALSE(reg.reconcile(a.f.m, T0));
    reg.prepare_underlays(a.f.m, T0);
    EXPECT_FALSE(a.n.underlay);
    reg.store_live_exit(4, square(0, 0, 10, RED), 5, 5, s);

    s.content_key = 2;
    One b(s);
    b.n.background = BLUE;
    EXPECT_TRUE(reg.reconcile(b.f.m, T0 + 10ms));
    ASSERT_NE(reg.ghost(4), nullptr);
    EXPECT_TRUE(reg.ghost(4)->ghost_under);
    EXPECT_EQ(*b.n.opacity, 0.0f);  // the new content fades in
    EXPECT_EQ(reg.live_exit_count(), 0u);

    reg.prepare_underlays(b.f.m, T0 + 10ms);
    EXPECT_EQ(reg.underlay_keys(), std::vector<std::uint64_t>{4});
    ASSERT_TRUE(b.n.underlay);
    // Replayed beneath the node, not again over the frame.
    pv::Scene over;
    reg.replay_ghosts(over, T0 + 10ms, 20, 20);
    EXPECT_EQ(raster(over, 20, 20).at(5, 5), CLEAR_PX);
    pv::Scene under;
    under.append(*b.n.underlay);
    EXPECT_EQ(raster(under, 20, 20).at(5, 5), RED_PX);  // fully opaque as it starts

    // The same content key again starts nothing new.
    One c(s);
    c.n.background = BLUE;
    reg.reconcile(c.f.m, T0 + 50ms);
    EXPECT_FLOAT_EQ(*c.n.opacity, 0.4f);
}

// The content-key record of a key missing from a frame goes with it, also when another node of
// that frame (a spec without content key) keeps the record count equal to the key count.
TEST(AnimRegistry, AnAbsentKeyLosesItsContentRecordSoItsReturnIsAFirstSight) {
    an::AnimRegistry reg;
    auto frame = [&](std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> keys,
                     an::Instant at) {
        Frame f;
        for (const auto& [key, content] : keys) {
            TransitionSpec s = spec(key, 100ms);
            s.content_key = content;
            s.fade_in_on_change = true;
            f.add({0, 0, 10, 10}, f.m.nodes.size() + 1).anim = s;
        }
        reg.reconcile(f.m, at);
        return f;
    };
    frame({{1, 10}, {3, 30}}, T0);
    frame({{1, 10}, {2, std::nullopt}}, T0 + 10ms);
    Frame third = frame({{1, 10}, {3, 31}}, T0 + 20ms);
    // Key 3 is new again: drawn at its own values, not faded in from 0.
    EXPECT_FALSE(third.m.nodes[1].opacity.has_value());
    EXPECT_EQ(reg.ghost_count(), 0u);
}

TEST(AnimRegistry, CaptureRecordsTheSubtreeWithoutItsUnderlay) {
    an::AnimRegistry reg;
    TransitionSpec s = spec(2, 100ms);
    s.animate_exit = true;
    Frame f;
    f.add({0, 0, 20, 20}, 2).anim = s;
    f.m.nodes[0].underlay = square(0, 0, 20, BLUE);
    f.add({2, 2, 6, 6}, 2).background = RED;
    an::capture_live_exits(reg, f.m, f.layout, typesetter());
    const an::LiveExit* live = reg.live_exit(2);
    ASSERT_NE(live, nullptr);
    EXPECT_FLOAT_EQ(live->pivot_x, 10.0f);
    EXPECT_FLOAT_EQ(live->pivot_y, 10.0f);
    ASSERT_TRUE(f.m.nodes[0].underlay);  // put back
    const Canvas c = raster(live->scene, 20, 20);
    EXPECT_EQ(c.at(4, 4), RED_PX);
    EXPECT_EQ(c.at(15, 15), CLEAR_PX);
}

}  // namespace
