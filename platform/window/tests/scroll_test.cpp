// Precise scrolling from the scroll valuators of the X input extension. Xvfb's pointers have no
// scroll valuators, so the devices and their events are built here as a server sends them.
#include <gtest/gtest.h>

#include "platform_window/scroll_xi.hpp"

using namespace platform::window;
using scroll::ScrollDevices;

namespace {

// A touchpad's classes as the server describes them: two motion valuators, then horizontal
// scrolling on valuator 2 and vertical on 3, 15 units a step.
struct Classes {
    XIScrollClassInfo h{XIScrollClass, 11, 2, XIScrollTypeHorizontal, 15.0, 0};
    XIScrollClassInfo v{XIScrollClass, 11, 3, XIScrollTypeVertical, 15.0, 0};
    XIValuatorClassInfo x{XIValuatorClass, 11, 0, 0, 0, 0, 0, 0, 0};
    XIAnyClassInfo* list[3] = {reinterpret_cast<XIAnyClassInfo*>(&x),
                               reinterpret_cast<XIAnyClassInfo*>(&h),
                               reinterpret_cast<XIAnyClassInfo*>(&v)};
};

// The valuator part of a motion event carrying these (number, value) pairs.
struct Valuators {
    unsigned char mask[1] = {0};
    double values[4] = {};
    XIValuatorState state{};
    Valuators(std::initializer_list<std::pair<int, double>> pairs) {
        int i = 0;
        for (auto [n, v] : pairs) {
            XISetMask(mask, n);
            values[i++] = v;
        }
        state.mask_len = 1;
        state.mask = mask;
        state.values = values;
    }
};

ScrollDevices with_touchpad() {
    ScrollDevices d;
    Classes c;
    d.set_axes(11, scroll::axes_from_xi(c.list, 3));
    return d;
}

}  // namespace

TEST(ScrollDevices, TheScrollClassesOfADeviceAreItsAxes) {
    Classes c;
    const auto axes = scroll::axes_from_xi(c.list, 3);
    ASSERT_EQ(axes.size(), 2u);
    EXPECT_EQ(axes[0].number, 2);
    EXPECT_FALSE(axes[0].vertical);
    EXPECT_EQ(axes[1].number, 3);
    EXPECT_TRUE(axes[1].vertical);
    EXPECT_EQ(axes[1].increment, 15.0);
}

TEST(ScrollDevices, MotionEventsBecomeWheelEvents) {
    // Valuator values of consecutive motion events of the touchpad (device 11), and the wheel
    // event each gives: up is positive, fractions of a step are pixels (20 a step).
    struct Case {
        std::initializer_list<std::pair<int, double>> values;
        std::optional<ev::MouseWheel> wheel;
    };
    const Case cases[] = {
        {{{0, 100}, {1, 50}, {3, 1000}}, std::nullopt},  // where counting starts
        {{{3, 1007.5}}, ev::MouseWheel{0, -10, true}},   // half a step down
        {{{3, 1000}}, ev::MouseWheel{0, 10, true}},      // and back up
        {{{0, 120}, {1, 60}}, std::nullopt},             // the pointer moves, nothing scrolls
        {{{2, 30}}, std::nullopt},                       // the horizontal axis starts counting
        {{{2, 60}, {3, 985}}, ev::MouseWheel{40, 20, true}},
    };
    ScrollDevices d = with_touchpad();
    int i = 0;
    for (const auto& c : cases) {
        Valuators v(c.values);
        const auto r = d.motion(11, scroll::values_from_xi(v.state));
        ASSERT_EQ(r.has_value(), c.wheel.has_value()) << i;
        if (r) {
            EXPECT_DOUBLE_EQ(r->dx, c.wheel->dx) << i;
            EXPECT_DOUBLE_EQ(r->dy, c.wheel->dy) << i;
            EXPECT_EQ(r->pixels, c.wheel->pixels) << i;
        }
        ++i;
    }
}

TEST(ScrollDevices, AWheelThatMovesByWholeClicksScrollsInLines) {
    ScrollDevices d;
    d.set_axes(9, {{2, true, 120.0}});
    for (double v : {0.0, 120.0, 360.0}) {
        Valuators vals({{2, v}});
        const auto r = d.motion(9, scroll::values_from_xi(vals.state));
        if (v == 0) {
            EXPECT_FALSE(r);
            continue;
        }
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->pixels);
        EXPECT_DOUBLE_EQ(r->dy, v == 120 ? -1 : -2);
    }
}

TEST(ScrollDevices, LeavingTheWindowForgetsWhereTheValuatorsWere) {
    ScrollDevices d = with_touchpad();
    Valuators a({{3, 0}}), b({{3, 600}}), c({{3, 615}});
    (void)d.motion(11, scroll::values_from_xi(a.state));
    d.forget_positions();
    // 600 was scrolled elsewhere: the next value only starts counting again.
    EXPECT_FALSE(d.motion(11, scroll::values_from_xi(b.state)));
    const auto r = d.motion(11, scroll::values_from_xi(c.state));
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->dy, -1);
}

TEST(ScrollDevices, LegacyWheelEventsCountOnlyForDevicesWithoutScrollValuators) {
    ScrollDevices d = with_touchpad();
    d.set_axes(6, {});                     // a mouse without scroll valuators
    EXPECT_FALSE(d.wheel_is_duplicate());  // nothing drives the pointer yet
    Valuators v({{0, 1}});
    (void)d.motion(11, scroll::values_from_xi(v.state));
    EXPECT_TRUE(d.wheel_is_duplicate());
    d.set_active(6);
    EXPECT_FALSE(d.wheel_is_duplicate());
    // A device whose classes are not known yet counts as one without valuators.
    d.set_active(42);
    EXPECT_FALSE(d.wheel_is_duplicate());
}

TEST(ScrollDevices, AxesWithoutAnIncrementAreIgnored) {
    ScrollDevices d;
    d.set_axes(5, {{3, true, 0.0}});
    Valuators a({{3, 0}}), b({{3, 10}});
    EXPECT_FALSE(d.motion(5, scroll::values_from_xi(a.state)));
    EXPECT_FALSE(d.motion(5, scroll::values_from_xi(b.state)));
    EXPECT_FALSE(d.wheel_is_duplicate());
}
