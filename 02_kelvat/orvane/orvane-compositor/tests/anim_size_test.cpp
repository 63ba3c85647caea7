// Size animations: fixed widths and heights moved towards new values before layout.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "anim_support.hpp"
#include "common.hpp"
#include "orvane_compositor/anim.hpp"

namespace {

using namespace orvane_compositor;
using namespace std::chrono_literals;
namespace an = orvane_compositor::anim;
using platform::flex::Dimension;

V sized(std::uint64_t key, Style style) {
    return V{}.style(style).size_anim(SizeAnimSpec{key, linear, Duration{100ms}});
}

// A root holding one animated child of the given style.
V tree(Style child) {
    std::vector<V> kids;
    kids.push_back(sized(1, child));
    return box(500, 500).children(std::move(kids));
}

std::pair<float, float> child_size(V& root) {
    const Style& s = root.fields().children[0].fields().style;
    return {s.size.width.value, s.size.height.value};
}

TEST(SizeAnim, FirstFrameIsNotAnimatedLaterChangesAre) {
    an::SizeAnimRegistry reg;
    struct Step {
        Duration at;
        float w, h;  // the view's own size this frame
        float shown_w, shown_h;
        bool moving;
    };
    const Step steps[] = {
        {0ms, 100, 50, 100, 50, false},  // first sight
        {10ms, 200, 50, 100, 50, true},  // retarget: starts from what is shown
        {60ms, 200, 50, 150, 50, true},   {110ms, 200, 50, 200, 50, false},  // done
        {120ms, 200, 50, 200, 50, false},
    };
    for (const Step& st : steps) {
        V root = tree(prueba::caja(st.w, st.h));
        EXPECT_EQ(an::reconcile_size_anim(root, reg, T0 + st.at), st.moving) << st.at.count();
        EXPECT_EQ(child_size(root), std::pair(st.shown_w, st.shown_h)) << st.at.count();
        EXPECT_EQ(reg.is_animating(1, T0 + st.at), st.moving);
    }
    EXPECT_FALSE(reg.is_animating(99, T0));
}

TEST(SizeAnim, OnlyTimedSpecsOnFixedPointSizesTakePart) {
    an::SizeAnimRegistry reg;
    Style pct = prueba::caja(100, 50);
    pct.size.width = Dimension::percent(0.5f);
    Style automatic;
    for (const Style& s : {pct, automatic}) {
        V root = tree(s);
        EXPECT_FALSE(an::reconcile_size_anim(root, reg, T0));
        EXPECT_EQ(reg.size(), 0u);
        EXPECT_EQ(root.fields().children[0].fields().style.size, s.size);
    }
    // Without a duration the size animation does nothing.
    std::vector<V> kids;
    kids.push_back(box(10, 10).size_anim(SizeAnimSpec{1, linear, std::nullopt}));
    V root = box(500, 500).children(std::move(kids));
    an::reconcile_size_anim(root, reg, T0);
    EXPECT_EQ(reg.size(), 0u);
}

TEST(SizeAnim, KeysMissingFromAFrameAreForgotten) {
    an::SizeAnimRegistry reg;
    V a = tree(prueba::caja(100, 50));
    an::reconcile_size_anim(a, reg, T0);
    ASSERT_EQ(reg.size(), 1u);
    V plain = box(500, 500);
    an::reconcile_size_anim(plain, reg, T0 + 10ms);
    EXPECT_EQ(reg.size(), 0u);
    // Back again: a first sight, not animated from the old size.
    V b = tree(prueba::caja(300, 50));
    EXPECT_FALSE(an::reconcile_size_anim(b, reg, T0 + 20ms));
    EXPECT_EQ(child_size(b), std::pair(300.0f, 50.0f));
}

TEST(SizeAnim, NanWidthAlwaysRetargets) {
    an::SizeAnimRegistry reg;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    V a = tree(prueba::caja(nan, 50));
    an::reconcile_size_anim(a, reg, T0);
    EXPECT_EQ(reg.entry(1)->duration, Duration{100ms});  // a new entry counts as differing
    EXPECT_EQ(reg.entry(1)->start, T0);
}

}  // namespace
