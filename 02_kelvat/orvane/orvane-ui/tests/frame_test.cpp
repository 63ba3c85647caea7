// The frame pipeline driven through handle_redraw on the fake window and GPU back ends: memo
// splicing, enter and exit animations, hero flights, and hover where a moving node is drawn.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "frame_common.hpp"

namespace {

// ---- memo ------------------------------------------------------------------------------

int MEMO_CALLS = 0;
struct AppMemo : Base<AppMemo> {
    static View<int> view(const int& m) {
        std::vector<View<int>> children;
        children.push_back(View<int>{}.style(caja(20, 20)).background({1, 0, 0, 1}));
        children.push_back(View<int>{}.style(caja(100, 50)).memo(7, std::uint64_t(m / 10), [] {
            ++MEMO_CALLS;
            std::vector<View<int>> inside;
            inside.push_back(View<int>{}.style(caja(30, 30)).background({0, 0, 1, 1}));
            return View<int>{}.style(caja(100, 50)).children(std::move(inside));
        }));
        return View<int>{}.style(caja(200, 100)).children(std::move(children));
    }
};

TEST(Memo, TheBuilderIsCalledAndItsContentSplicedAfterThePlaceholder) {
    MEMO_CALLS = 0;
    prueba::Bench<AppMemo> b;
    b.pump();
    EXPECT_EQ(MEMO_CALLS, 1);
    ASSERT_EQ(b.nodes().size(), 5u);  // root, box, placeholder, then the content and its child
    EXPECT_EQ(b.nodes()[2].memo_key, std::optional<std::uint64_t>(7));
    EXPECT_EQ(b.nodes()[2].subtree_end, 5u);
    EXPECT_EQ(b.nodes()[4].background, (std::optional<oc::Color>(oc::Color{0, 0, 1, 1})));
    // The content is drawn where the placeholder lies (right of the 20 px box).
    EXPECT_EQ(draw_on_cpu(b.state().scene).at(30, 10), (Rgba{0, 0, 255, 255}));

    // Same dependency hash after an update: reused, not built again.
    b.rt->dispatch_model(3);
    b.pump();
    EXPECT_EQ(MEMO_CALLS, 1);
    EXPECT_EQ(b.nodes().size(), 5u);
    b.rt->dispatch_model(15);  // another hash
    b.pump();
    EXPECT_EQ(MEMO_CALLS, 2);
    EXPECT_EQ(b.nodes().size(), 5u);
}

// ---- implicit and exit animations --------------------------------------------------------

struct AppInput : Base<AppInput> {
    static View<int> view(const int& m) {
        std::vector<View<int>> children;
        if (m == 0) {
            oc::TransitionSpec s;
            s.key = 1;
            s.animate_enter = true;
            s.animate_exit = true;
            s.duration = 400ms;  // long enough for several frames on a loaded machine
            children.push_back(View<int>{}.style(caja(50, 50)).background({0, 1, 0, 1}).anim(s));
        }
        return View<int>{}.style(caja(200, 100)).children(std::move(children));
    }
};

TEST(Animations, AnEnterAnimationRisesFrameByFrameAndThenTheLoopRests) {
    prueba::Bench<AppInput> b;
    b.pump();
    ASSERT_TRUE(b.state().animating);
    ASSERT_TRUE(b.nodes()[1].opacity.has_value());
    std::vector<float> opacities{*b.nodes()[1].opacity};
    EXPECT_LT(opacities[0], 0.2f);
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (b.state().animating && std::chrono::steady_clock::now() < end) {
        const int presents = b.gpu->presents;
        b.pump();
        if (b.gpu->presents != presents) opacities.push_back(b.nodes()[1].opacity.value_or(1));
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_FALSE(b.state().animating);
    ASSERT_GE(opacities.size(), 3u);
    // Rising until it is whole; near the end the curve can round to 1 a frame before the
    // animation is over, so the last frames may both show it whole.
    for (std::size_t i = 1; i < opacities.size(); ++i) {
        if (opacities[i - 1] < 1.0f)
            EXPECT_GT(opacities[i], opacities[i - 1]) << "frame " << i;
        else
            EXPECT_EQ(opacities[i], 1.0f) << "frame " << i;
    }
    EXPECT_FLOAT_EQ(opacities.back(), 1.0f);
    // Nothing moves: no frame is due and the fast path serves the next redraw.
    EXPECT_FALSE(b.state().next_frame);
    const auto retained = orvane_ui::eventloop::perf::RETENIDOS.load();
    b.redraw();
    EXPECT_EQ(orvane_ui::eventloop::perf::RETENIDOS.load(), retained + 1);
}

TEST(Animations, AnExitLeavesAGhostThatFadesOverTheFrame) {
    prueba::Bench<AppInput> b;
    b.pump();
    animate(b, 10s);
    ASSERT_FALSE(b.state().animating);
    b.rt->dispatch_model(1);  // the node leaves
    b.pump();
    EXPECT_EQ(b.nodes().size(), 1u);
    EXPECT_TRUE(b.state().animating);
    EXPECT_EQ(b.state().animations.ghost_count(), 1u);
    const Rgba ghost = draw_on_cpu(b.state().scene).at(25, 25);
    EXPECT_EQ(ghost[1], 255);  // the green square, replayed
    animate(b, 10s);
    EXPECT_EQ(b.state().animations.ghost_count(), 0u);
    EXPECT_FALSE(b.state().animating);
    EXPECT_EQ(draw_on_cpu(b.state().scene).at(25, 25)[3], 0);
}

// ---- hero ----------------------------------------------------------------------------------

struct AppHero : Base<AppHero> {
    static View<int> view(const int& m) {
        std::vector<View<int>> children;
        children.push_back(View<int>{}
                               .style(m == 0 ? placed(0, 0, 40, 40) : placed(150, 50, 20, 20))
                               .background({1, 1, 0, 1})
                               .hero({9, oc::anim::ease_out_cubic, 100ms}));
        return View<int>{}.style(caja(200, 100)).children(std::move(children));
    }
};

TEST(Heroes, AMovedNodeFliesFromItsOldRectangle) {
    prueba::Bench<AppHero> b;
    b.pump();
    EXPECT_FALSE(b.state().animating);  // a first sight does not fly
    b.rt->dispatch_model(1);
    b.pump();
    EXPECT_TRUE(b.state().animating);
    ASSERT_TRUE(b.nodes()[1].transform.has_value());
    // The first frame of the flight covers the old rectangle.
    EXPECT_EQ(draw_on_cpu(b.state().scene).at(20, 20), (Rgba{255, 255, 0, 255}));
    animate(b, 10s);
    EXPECT_FALSE(b.state().animating);
    EXPECT_FALSE(b.nodes()[1].transform.has_value());
    const Canvas end = draw_on_cpu(b.state().scene);
    EXPECT_EQ(end.at(160, 60), (Rgba{255, 255, 0, 255}));
    EXPECT_EQ(end.at(20, 20)[3], 0);
}

// A box that goes to the pointer's corner, under a hero flight or an implicit animation of its
// transform, is painted in its hover colour only once it is drawn under the pointer.
template <bool Hero>
struct AppFly : Base<AppFly<Hero>> {
    static View<int> view(const int& m) {
        auto v = View<int>{}.background({1, 1, 0, 1}).hover_background({1, 0, 0, 1});
        if (Hero) {
            v = std::move(v)
                    .style(m == 0 ? placed(0, 0, 40, 40) : placed(150, 50, 40, 40))
                    .hero({9, oc::anim::ease_out_cubic, 100ms});
        } else {
            oc::TransitionSpec t;
            t.key = 9;
            t.duration = 100ms;
            v = std::move(v)
                    .style(placed(0, 0, 40, 40))
                    .transform(m == 0 ? oc::Affine{} : oc::Affine::translate(150, 50))
                    .anim(t);
        }
        std::vector<View<int>> children;
        children.push_back(std::move(v));
        return View<int>{}.style(caja(200, 100)).children(std::move(children));
    }
};

template <class App>
void hover_where_drawn() {
    prueba::Bench<App> b;
    b.pump();
    auto t = std::chrono::steady_clock::now();
    b.state().clock = [&t] { return t; };
    b.event(win::ev::CursorMoved{170, 70});  // where the box goes, far from where it is
    b.pump();
    b.rt->dispatch_model(1);
    b.pump();
    ASSERT_TRUE(b.state().animating);
    const Rgba yellow{255, 255, 0, 255}, red{255, 0, 0, 255};
    // The first frame draws the box over its old place, away from the pointer: not hovered.
    EXPECT_EQ(draw_on_cpu(b.state().scene).at(20, 20), yellow);
    t += 150ms;
    b.redraw();
    EXPECT_FALSE(b.state().animating);
    EXPECT_EQ(draw_on_cpu(b.state().scene).at(170, 70), red);
}

TEST(Hover, AMovingNodeIsHoveredOnlyWhereTheFrameDrawsIt) {
    {
        SCOPED_TRACE("vuelo de héroe");
        hover_where_drawn<AppFly<true>>();
    }
    {
        SCOPED_TRACE("animación implícita");
        hover_where_drawn<AppFly<false>>();
    }
}

}  // namespace
