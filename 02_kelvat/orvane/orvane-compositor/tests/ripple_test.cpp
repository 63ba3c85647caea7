// Press ripples: growth, fade, clipping and pruning, driven with chosen instants.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "anim_support.hpp"
#include "orvane_compositor/ripple.hpp"
#include "paint_support.hpp"

namespace {

using namespace paint_support;
using namespace std::chrono_literals;
namespace rp = orvane_compositor::ripple;

Frame button(LayoutRect r, std::optional<Duration> d = Duration{100ms}) {
    Frame f;
    f.add({0, 0, 200, 200}, 2);
    f.add(r, 2).ripple = RippleSpec{BLUE, 8, d};
    return f;
}

TEST(Ripple, SplashProgressIsLinearAndZeroDurationIsDoneAtOnce) {
    rp::Splash s{8, 0, 0, BLUE, 100ms, T0};
    EXPECT_FLOAT_EQ(s.raw(T0 + 25ms), 0.25f);
    EXPECT_EQ(s.raw(T0 + 1s), 1.0f);
    EXPECT_FALSE(s.done(T0 + 99ms));
    EXPECT_TRUE(s.done(T0 + 100ms));
    rp::Splash z{8, 0, 0, BLUE, 0ms, T0};
    EXPECT_EQ(z.raw(T0), 1.0f);
    EXPECT_TRUE(z.done(T0));

    rp::RippleRegistry reg;
    reg.trigger(8, 1, 1, BLUE, Duration{0}, T0);
    const Frame f = button({10, 10, 40, 40});
    pv::Scene scene;
    EXPECT_FALSE(reg.paint(scene, f.m, f.layout, T0));
    EXPECT_TRUE(reg.splashes().empty());
    EXPECT_EQ(raster(scene, 60, 60).at(12, 12), CLEAR_PX);
}

// Paints the registry's splashes for `f` at `now` and returns the canvas.
Canvas shot(rp::RippleRegistry& reg, const Frame& f, rp::Instant now, bool* live = nullptr) {
    pv::Scene scene;
    const bool r = reg.paint(scene, f.m, f.layout, now);
    if (live) *live = r;
    return raster(scene, 100, 100);
}

TEST(Ripple, GrowsEasedFromThePressPointAndFadesLinearly) {
    // A press at the top-left corner of a 60 × 80 node: the reach is the diagonal, 100.
    const Frame f = button({0, 0, 60, 80});
    rp::RippleRegistry reg;
    reg.trigger(8, 0, 0, BLUE, 100ms, T0);
    bool live = false;
    // Halfway: radius 0.875 · 100 = 87.5 and half the colour's alpha.
    const Canvas c = shot(reg, f, T0 + 50ms, &live);
    EXPECT_TRUE(live);
    EXPECT_TRUE(near(c.at(50, 60), {0, 0, 128, 128}, 4));  // 78 from the corner: inside
    EXPECT_EQ(c.at(58, 78), CLEAR_PX);                     // 97 from the corner: outside
    EXPECT_EQ(c.at(70, 10), CLEAR_PX);                     // outside the node: clipped
    // A press in the centre ends at half the diagonal: just short of the corners earlier on.
    rp::RippleRegistry centre;
    centre.trigger(8, 30, 40, BLUE, 100ms, T0);
    const Canvas d = shot(centre, f, T0 + 50ms);
    EXPECT_TRUE(near(d.at(30, 40), {0, 0, 128, 128}, 4));
    EXPECT_EQ(d.at(1, 1), CLEAR_PX);  // 49 from the centre, radius 43.75
}

TEST(Ripple, FollowsItsNodeByKeyAndSkipsNodesItCannotDraw) {
    rp::RippleRegistry reg;
    reg.trigger(8, 5, 5, BLUE, 100ms, T0);
    bool live = false;
    // The node moved: the circle is recomputed from its current rectangle.
    const Canvas moved = shot(reg, button({40, 40, 20, 20}), T0 + 50ms, &live);
    EXPECT_TRUE(near(moved.at(46, 46), {0, 0, 128, 128}, 4));
    EXPECT_EQ(moved.at(10, 10), CLEAR_PX);
    // Without its spec's duration, a zero width, or no layout: nothing drawn, still running.
    std::vector<Frame> frames;
    frames.push_back(button({0, 0, 60, 60}, std::nullopt));
    frames.push_back(button({0, 0, 0, 60}));
    frames.emplace_back().add_unlaid(1).ripple = RippleSpec{BLUE, 8, Duration{100ms}};
    for (const Frame& f : frames) {
        pv::Scene scene;
        EXPECT_TRUE(reg.paint(scene, f.m, f.layout, T0 + 60ms));
        EXPECT_TRUE(scene.encoding().is_empty());
    }
    // It still ends at its time.
    pv::Scene scene;
    EXPECT_FALSE(reg.paint(scene, frames[2].m, frames[2].layout, T0 + 100ms));
    EXPECT_TRUE(reg.splashes().empty());
}

TEST(Ripple, ClippedToTheNodesRoundedCorners) {
    Frame f = button({0, 0, 60, 60});
    f.m.nodes[1].radius = 30;  // a circle
    rp::RippleRegistry reg;
    reg.trigger(8, 30, 30, BLUE, 1000ms, T0);
    const Canvas c = shot(reg, f, T0 + 900ms);
    EXPECT_GT(c.at(30, 30)[3], 0);
    EXPECT_EQ(c.at(1, 1), CLEAR_PX);  // the square's corner lies outside the rounding
}

TEST(Ripple, NoSplashesDrawNothing) {
    rp::RippleRegistry reg;
    const Frame f = button({0, 0, 60, 60});
    pv::Scene scene;
    EXPECT_FALSE(reg.paint(scene, f.m, f.layout, T0));
    EXPECT_TRUE(scene.encoding().is_empty());
}

}  // namespace
