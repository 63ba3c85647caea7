// Hero flights between frames, driven with chosen instants.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "anim_support.hpp"
#include "orvane_compositor/hero.hpp"
#include "paint_support.hpp"

namespace {

using namespace paint_support;
using namespace std::chrono_literals;
namespace hr = orvane_compositor::hero;

::testing::AssertionResult near_affine(const std::optional<Affine>& got, const Affine& want) {
    // Compares all six coefficients within 1e-4 and reports the first that differs; an absent
    // transform fails at once.
    if (!got) return ::testing::AssertionFailure() << "no transform";
    const auto g = got->coeffs(), w = want.coeffs();
    for (std::size_t i = 0; i < 6; ++i)
        if (std::abs(g[i] - w[i]) > 1e-4)
            return ::testing::AssertionFailure()
                   << "coefficient " << i << ": " << g[i] << " vs " << w[i];
    return ::testing::AssertionSuccess();
}

// One frame with a single hero node of tag 3 at `r`.
struct Shot {
    Frame f;
    explicit Shot(LayoutRect r, Duration d = 100ms) {
        auto& n = f.add(r, 1);
        n.hero = HeroSpec{3, linear, d};
        // Scale 3 stands for a stale transform, so a test can tell whether the registry kept it
        // (FirstSight) or replaced or cleared it.
        n.transform = Affine::scale(3.0);  // the registry owns the transform in flight
    }
    const std::optional<Affine>& xf() const { return f.m.nodes[0].transform; }
    bool run(hr::HeroRegistry& reg, hr::Instant now) { return reg.reconcile(f.m, f.layout, now); }
};

TEST(Hero, BackTransformMapsTheNewRectangleOntoTheOld) {
    // Scale is the old size over the new, 100 / 50 = 2. The translation moves the new centre (225,
    // 25) onto the old centre (50, 50): -175 and 25.
    const Affine b = hr::back_transform({200, 0, 50, 50}, {0, 0, 100, 100});
    EXPECT_EQ(b, (Affine{2, 0, 0, 2, -175, 25}));
    // About the new centre (225, 25), the new corners land on the old ones.
    const Affine about = Affine::translate(225, 25) * b * Affine::translate(-225, -25);
    EXPECT_EQ(about.apply({200, 0}), (pg::Point{0, 0}));
    EXPECT_EQ(about.apply({250, 50}), (pg::Point{100, 100}));
    // A zero width is measured against 1e-6 instead of dividing by zero.
    EXPECT_DOUBLE_EQ(hr::back_transform({0, 0, 0, 10}, {0, 0, 10, 10}).a, 10.0 / 1e-6);
}

TEST(Hero, FirstSightAndStillNodesNeverFly) {
    hr::HeroRegistry reg;
    Shot a({0, 0, 100, 100});
    EXPECT_FALSE(a.run(reg, T0));
    EXPECT_EQ(a.xf(), Affine::scale(3.0));  // untouched
    Shot b({0, 0, 100, 100});
    EXPECT_FALSE(b.run(reg, T0 + 10ms));
    EXPECT_EQ(reg.flight_count(), 0u);
}

TEST(Hero, FlightStartsOverTheOldRectangleAndEasesToTheIdentity) {
    hr::HeroRegistry reg;
    Shot(LayoutRect{0, 0, 100, 100}).run(reg, T0);
    Shot first({200, 0, 50, 50});
    // The previous frame of tag 3 was at {0,0,100,100}, so this move starts a flight at T0 + 10ms
    // whose first frame is the full back transform.
    EXPECT_TRUE(first.run(reg, T0 + 10ms));
    EXPECT_EQ(first.xf(), (Affine{2, 0, 0, 2, -175, 25}));
    Shot half({200, 0, 50, 50});
    EXPECT_TRUE(half.run(reg, T0 + 60ms));
    // 50 of 100 ms have passed since T0 + 10ms, so linear easing goes halfway from the back
    // transform to the identity: a = 2 + (1 - 2)·0.5 = 1.5, e = -175·0.5 = -87.5, f = 25·0.5 =
    // 12.5.
    EXPECT_TRUE(near_affine(half.xf(), {1.5, 0, 0, 1.5, -87.5, 12.5}));
    Shot end({200, 0, 50, 50});
    EXPECT_FALSE(end.run(reg, T0 + 110ms));
    EXPECT_FALSE(end.xf());  // drawn without transform on the frame that ends it
    EXPECT_EQ(reg.flight_count(), 0u);
}

// Even with a zero duration the first frame after the move is drawn over the old rectangle; the
// next reconcile ends it.
TEST(Hero, ZeroDurationShowsOneFrameOverTheOldRectangle) {
    hr::HeroRegistry reg;
    Shot(LayoutRect{0, 0, 100, 100}, 0ms).run(reg, T0);
    Shot first({200, 0, 50, 50}, 0ms);
    EXPECT_TRUE(first.run(reg, T0 + 10ms));
    EXPECT_EQ(first.xf(), (Affine{2, 0, 0, 2, -175, 25}));
    Shot next({200, 0, 50, 50}, 0ms);
    EXPECT_FALSE(next.run(reg, T0 + 11ms));
    EXPECT_FALSE(next.xf());
}

TEST(Hero, MovingAgainKeepsTheRunningFlightAndLaterStartsFromTheLastRectangle) {
    hr::HeroRegistry reg;
    Shot(LayoutRect{0, 0, 100, 100}).run(reg, T0);
    Shot(LayoutRect{200, 0, 100, 100}).run(reg, T0 + 10ms);
    Shot again({400, 0, 100, 100});
    // A second move while a flight runs keeps its from rectangle {0,0,100,100}, so the transform
    // maps the newest rectangle back to it: 0 - 400 = -400.
    EXPECT_TRUE(again.run(reg, T0 + 10ms));
    EXPECT_EQ(reg.flight(3)->from, (LayoutRect{0, 0, 100, 100}));
    EXPECT_EQ(again.xf(), (Affine{1, 0, 0, 1, -400, 0}));
    // Once the flight ends, the next move starts from the rectangle last seen, not from the first
    // one.
    Shot(LayoutRect{400, 0, 100, 100}).run(reg, T0 + 200ms);  // ends
    Shot moved({500, 0, 100, 100});
    EXPECT_TRUE(moved.run(reg, T0 + 210ms));
    EXPECT_EQ(reg.flight(3)->from, (LayoutRect{400, 0, 100, 100}));
}

TEST(Hero, TagMissingFromAFrameIsForgotten) {
    hr::HeroRegistry reg;
    Shot(LayoutRect{0, 0, 100, 100}).run(reg, T0);
    Frame empty;
    EXPECT_FALSE(reg.reconcile(empty.m, empty.layout, T0 + 10ms));
    EXPECT_EQ(reg.tag_count(), 0u);
    Shot back({300, 0, 100, 100});
    EXPECT_FALSE(back.run(reg, T0 + 20ms));  // a first sight again
    // Without a duration, or without a layout, a node takes no part.
    Frame f;
    f.add({0, 0, 10, 10}, 1).hero = HeroSpec{4, linear, std::nullopt};
    // add_unlaid gives the node no layout rectangle, so like a missing duration it is never
    // registered.
    f.add_unlaid(2).hero = HeroSpec{5, linear, Duration{100ms}};
    reg.reconcile(f.m, f.layout, T0 + 30ms);
    EXPECT_EQ(reg.tag_count(), 0u);
}

}  // namespace
