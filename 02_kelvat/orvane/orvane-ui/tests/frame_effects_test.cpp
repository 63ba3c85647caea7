// The frame pipeline driven through handle_redraw on the fake window and GPU back ends: press
// ripples, the filter effects, the overlay view, the selection, and the click handler in window
// terms.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "frame_common.hpp"
#include "orvane_ui/perf.hpp"

namespace {

// ---- ripples ------------------------------------------------------------------------------

struct AppRipple : Base<AppRipple> {
    static View<int> view(const int&) {
        std::vector<View<int>> children;
        children.push_back(View<int>{}
                               .style(caja(100, 50))
                               .background({0, 0, 0, 1})
                               .ripple({{1, 1, 1, 1}, 4, 400ms})
                               .on_click(1));
        return View<int>{}.style(caja(200, 100)).children(std::move(children));
    }
};

TEST(Ripples, APressPresentsFramesPacedByTheDisplayIntervalUntilTheSplashEnds) {
    prueba::Bench<AppRipple> b;
    b.pump();
    ASSERT_FALSE(b.state().ripple);
    b.event(win::ev::CursorMoved{50, 25});
    b.event(win::ev::MouseInput{win::ElementState::Pressed, win::MouseButton::Left});
    b.pump();
    EXPECT_TRUE(b.state().ripple);
    std::this_thread::sleep_for(40ms);
    const auto frames = animate(b, 10s);
    EXPECT_FALSE(b.state().ripple);
    EXPECT_GT(FIRST_SPLASH, 0);  // the splash showed at the press point
    ASSERT_GE(frames.size(), 3u);
    // One frame per display interval at most. Each time is taken when its frame is done, so
    // one gap can come out a little short of the interval when the frame before it ran long;
    // two frames in one interval would be a couple of milliseconds apart, and on average the
    // frames keep the interval.
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_GE(frames[i] - frames[i - 1], 10ms);
    EXPECT_GE((frames.back() - frames.front()) / (frames.size() - 1), 15ms);
    EXPECT_LE(frames.size(), 400u / 16 + 2);
    // Done: no further frame is asked for.
    const int presents = b.gpu->presents;
    for (int i = 0; i < 5; ++i) b.pump();
    EXPECT_EQ(b.gpu->presents, presents);
    EXPECT_EQ(b.state().window->redraw_requested(), false);
}

// A press's splash: after the screen-click check, which ends the press without one; a splash
// drops the frame's tree, and the click is still found on it.
struct AppSplash : Base<AppSplash> {
    static View<int> view(const int&) {
        std::vector<View<int>> children;
        children.push_back(
            View<int>{}
                .style(caja(100, 50))
                .ripple({{1, 1, 1, 1}, 4, 400ms})
                .on_click_screen([](float, float, float, float) { return std::optional<int>(7); }));
        children.push_back(
            View<int>{}.style(caja(100, 50)).ripple({{1, 1, 1, 1}, 5, 400ms}).on_click(8));
        return View<int>{}.style(caja(200, 100)).children(std::move(children));
    }
};

TEST(Ripples, AScreenClickPressHasNoSplashAndASplashDropsTheTreeButKeepsTheClick) {
    struct Case {
        double x;
        bool splash;
        int model;
    } cases[] = {{50, false, 7}, {150, true, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        prueba::Bench<AppSplash> b;
        b.pump();
        b.event(win::ev::CursorMoved{c.x, 25});
        b.pump();
        ASSERT_TRUE(b.state().render_cache.has_value());
        // The press alone, without the frame the loop would draw after it.
        b.rt->window_event(*b.loop, b.id(),
                           win::ev::MouseInput{win::ElementState::Pressed, win::MouseButton::Left});
        EXPECT_EQ(b.state().ripple, c.splash);
        if (c.splash) {
            EXPECT_FALSE(b.state().render_cache.has_value());
        }
        b.event(win::ev::MouseInput{win::ElementState::Released, win::MouseButton::Left});
        b.pump();
        EXPECT_EQ(*b.state().model, c.model);
    }
}

// While a long press is pending every frame is a full one; once the release drops it, an
// unchanged window presents its last scene again.
struct AppLongPress : Base<AppLongPress> {
    static View<int> view(const int&) {
        std::vector<View<int>> children;
        children.push_back(View<int>{}.style(caja(100, 50)).on_long_press(5));
        return View<int>{}.style(caja(200, 100)).children(std::move(children));
    }
};

TEST(FastPathFrames, APendingLongPressKeepsFramesFull) {
    prueba::Bench<AppLongPress> b;
    b.pump();
    b.event(win::ev::CursorMoved{50, 25});
    b.event(win::ev::MouseInput{win::ElementState::Pressed, win::MouseButton::Left});
    b.pump();
    ASSERT_TRUE(b.state().long_press.has_value());
    ASSERT_TRUE(b.state().render_cache.has_value());
    const auto retained = [] { return orvane_ui::eventloop::perf::RETENIDOS.load(); };
    auto before = retained();
    b.redraw();
    EXPECT_EQ(retained(), before);
    b.event(win::ev::MouseInput{win::ElementState::Released, win::MouseButton::Left});
    b.pump();
    ASSERT_FALSE(b.state().long_press.has_value());
    before = retained();
    b.redraw();
    EXPECT_EQ(retained(), before + 1);
    EXPECT_EQ(*b.state().model, 0);
}

// ---- filter effects ------------------------------------------------------------------------

struct AppFilters : Base<AppFilters> {
    static View<int> view(const int&) {
        std::array<float, 20> grey{};
        for (int f = 0; f < 3; ++f)
            for (int k = 0; k < 3; ++k) grey[std::size_t(f * 5 + k)] = 0.33f;
        grey[18] = 1;
        std::vector<View<int>> inside;
        inside.push_back(View<int>{}.style(caja(10, 10)).effect(oc::ShadowLayer::blur_effect(9)));
        std::vector<View<int>> children;
        children.push_back(View<int>{}
                               .style(caja(60, 40))
                               .background({1, 0, 0, 1})
                               .effect(oc::ShadowLayer::blur_effect(2))
                               .effect(oc::ShadowLayer::color_matrix(grey))
                               .children(std::move(inside)));
        children.push_back(View<int>{}
                               .style(caja(30, 30))
                               .shadows({oc::ShadowLayer{
                                   2, {0, 0, 0, 1}, 3, 0, 0, 0, {}}}));  // painted, not a GPU pass
        return View<int>{}.style(caja(200, 100)).children(std::move(children));
    }
};

TEST(Filters, BlurAndColourMatrixRunInListOrderOverTheOutermostNode) {
    prueba::Bench<AppFilters> b;
    b.pump();
    const auto& nodes = b.nodes();
    const auto effects =
        orvane_ui::eventloop::filter_effects(oc::node_seq(nodes), b.state().render_cache->layout);
    ASSERT_EQ(effects.size(), 2u);  // the nested blur and the outer shadow are not collected
    EXPECT_FALSE(effects[0].matrix);
    EXPECT_EQ(effects[0].sigma, 2.0f);
    ASSERT_TRUE(effects[1].matrix);
    EXPECT_FLOAT_EQ((*effects[1].matrix)[0], 0.33f);
    EXPECT_EQ(effects[1].rect.width, 60.0f);
    // Two passes each, on the frame's encoder, which is then submitted; the next redraw is a
    // full frame again.
    EXPECT_EQ(b.state().gpu_work, orvane_ui::GpuWork::Yes);
    EXPECT_GE(b.gpu->draws, 4);
    EXPECT_GE(b.gpu->submits, 1);
}

// ---- overlay --------------------------------------------------------------------------------

struct AppOverlay : Base<AppOverlay> {
    static View<int> view(const int&) {
        return View<int>{}.style(caja(200, 100)).background({0, 0, 1, 1});
    }
    static std::optional<View<int>> view_overlay(const int& m) {
        if (m != 0) return std::nullopt;
        std::vector<View<int>> children;
        children.push_back(View<int>{}.style(placed(150, 60, 30, 30)).background({1, 0, 1, 1}));
        return View<int>{}.style(caja(200, 100)).children(std::move(children));
    }
};

TEST(Overlay, TheOverlayViewIsDrawnOverTheFrameAndKeepsTheFastPathOff) {
    prueba::Bench<AppOverlay> b;
    b.pump();
    const Canvas c = draw_on_cpu(b.state().scene);
    EXPECT_EQ(c.at(160, 70), (Rgba{255, 0, 255, 255}));
    EXPECT_EQ(c.at(10, 10), (Rgba{0, 0, 255, 255}));
    ASSERT_TRUE(b.state().render_cache->overlay.has_value());
    EXPECT_EQ(b.state().render_cache->overlay->mounted.nodes.size(), 2u);
    EXPECT_TRUE(b.state().overlay_on);
    const auto retained = orvane_ui::eventloop::perf::RETENIDOS.load();
    b.redraw();
    EXPECT_EQ(orvane_ui::eventloop::perf::RETENIDOS.load(), retained);
    b.rt->dispatch_model(1);  // no overlay any more
    b.pump();
    EXPECT_FALSE(b.state().overlay_on);
    EXPECT_EQ(draw_on_cpu(b.state().scene).at(160, 70), (Rgba{0, 0, 255, 255}));
}

// ---- selection ------------------------------------------------------------------------------

struct AppText : Base<AppText> {
    static View<int> view(const int&) {
        std::vector<View<int>> children;
        children.push_back(
            View<int>{}.style(caja(180, 30)).text("seleccionado", 20, {0, 0, 0, 1}).selectable(5));
        return View<int>{}
            .style(caja(200, 100))
            .background({1, 1, 1, 1})
            .children(std::move(children));
    }
};

TEST(SelectionHighlight, TheSelectedRangeIsHighlighted) {
    prueba::Bench<AppText> b;
    b.pump();
    const Canvas without = draw_on_cpu(b.state().scene);
    b.state().selection = orvane_ui::TextSelection{0, 12, 5, false};
    b.rt->dispatch_model(0);
    b.pump();
    const Canvas with = draw_on_cpu(b.state().scene);
    int bluish = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 180; ++x)
            if (with.at(x, y) != without.at(x, y) && with.at(x, y)[2] > with.at(x, y)[0]) ++bluish;
    EXPECT_GT(bluish, 200);
    b.state().selection = orvane_ui::TextSelection{0, 12, 6, false};  // no such node
    b.rt->dispatch_model(0);
    b.pump();
    EXPECT_EQ(draw_on_cpu(b.state().scene).px, without.px);
}

// ---- click handler in window coordinates ---------------------------------------------------

struct AppScreen : Base<AppScreen> {
    static View<int> view(const int&) {
        std::vector<View<int>> children;
        children.push_back(View<int>{}
                               .style(placed(40, 20, 60, 30))
                               .key(3)
                               .on_click_screen([](float x, float y, float w, float h) {
                                   return std::optional<int>(int(x) * 1000000 + int(y) * 10000 +
                                                             int(w) * 100 + int(h));
                               }));
        return View<int>{}.style(caja(200, 100)).children(std::move(children));
    }
};

TEST(Click, TheScreenClickHandlerGetsTheNodeRectangle) {
    prueba::Bench<AppScreen> b;
    b.pump();
    EXPECT_EQ(b.nodes()[1].key, std::optional<std::uint64_t>(3));
    b.click(50, 30);
    b.pump();
    EXPECT_EQ(*b.state().model, 40 * 1000000 + 20 * 10000 + 60 * 100 + 30);
}

}  // namespace
