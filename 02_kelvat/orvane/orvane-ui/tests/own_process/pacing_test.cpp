// The frame pipeline on a real SDL window under a private X server, drawn by the Vulkan device
// in use (lavapipe where there is no GPU): the colour matrix of an effect list and the overlay
// view reach the screen; a press ripple presents at most one frame per display interval and
// stops when it ends; and a window where nothing moves costs no CPU at all.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "orvane_ui/runtime.hpp"
#include "prueba/caja.hpp"
#include "support/xvfb.hpp"

using orvane_compositor::View;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

using prueba::caja;

std::mutex MU;
std::vector<Clock::time_point> VIEWS;  // when each full frame asked for the view

// Red becomes green through the effect's matrix; the right half has a ripple.
struct AppPacing : orvane_ui::AppDefaults<int, int> {
    static constexpr std::string_view TITULO = "prueba · ritmo";
    static constexpr std::uint32_t ANCHO = 160;
    static constexpr std::uint32_t ALTO = 80;
    static int init(const orvane_ui::Handle<int>&) { return 0; }
    static View<int> view(const int&) {
        {
            std::lock_guard l(MU);
            VIEWS.push_back(Clock::now());
        }
        const std::array<float, 20> swap_red_green{0, 1, 0, 0, 0, 1, 0, 0, 0, 0,
                                                   0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
        std::vector<View<int>> children;
        children.push_back(
            View<int>{}
                .style(caja(80, 80))
                .background({1, 0, 0, 1})
                .effect(orvane_compositor::ShadowLayer::color_matrix(swap_red_green)));
        children.push_back(View<int>{}
                               .style(caja(80, 80))
                               .background({0, 0, 0, 1})
                               .ripple({{1, 1, 1, 1}, 1, 600ms}));
        return View<int>{}.style(caja(160, 80)).children(std::move(children));
    }
    static std::optional<View<int>> view_overlay(const int&) {
        std::vector<View<int>> children;
        platform::flex::Style s = caja(10, 10);
        s.position = platform::flex::Position::Absolute;
        s.inset.left = platform::flex::Dimension::points(145);
        s.inset.top = platform::flex::Dimension::points(5);
        children.push_back(View<int>{}.style(s).background({1, 0, 1, 1}));
        return View<int>{}.style(caja(160, 80)).children(std::move(children));
    }
    static int update(int m, int, const orvane_ui::Handle<int>&) { return m; }
    static std::optional<int> on_key(const int&, const orvane_entrada::KeyEvent&) {
        return std::nullopt;
    }
};

std::uint32_t wait_until_true(const platform::gpu::test_support::Xvfb& x, int px, int py,
                              std::uint32_t color, platform::window::EventLoop& loop,
                              orvane_ui::Runtime<AppPacing>& rt) {
    return platform::gpu::test_support::esperar_pixel(x, px, py, color, [&] { loop.pump(rt); });
}

// User and system CPU time, in clock ticks, of every thread of the process but the calling
// one (which measures).
long others_ticks() {
    const std::string own = std::to_string(gettid());
    long total = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        if (e.path().filename() == own) continue;
        std::ifstream f(e.path() / "stat");
        std::string l;
        std::getline(f, l);
        const auto c = l.rfind(')');
        if (c == std::string::npos) continue;  // the thread ended meanwhile
        std::istringstream is(l.substr(c + 2));
        std::vector<std::string> v;
        for (std::string x; is >> x;) v.push_back(x);
        if (v.size() > 12) total += std::stol(v[11]) + std::stol(v[12]);
    }
    return total;
}

std::size_t views_now() {
    std::lock_guard l(MU);
    return VIEWS.size();
}

void push_event(SDL_Event e) {
    SDL_PushEvent(&e);
}

}  // namespace

TEST(RealWindow, EffectsAndOverlayReachTheScreenRipplesArePacedAndIdleCostsNothing) {
    platform::gpu::test_support::Xvfb x;
    ASSERT_TRUE(x.ok());
    unsetenv("ORVANE_WGPU_BACKEND");
    auto loop = platform::window::EventLoop::create_sdl();
    ASSERT_TRUE(loop) << loop.error();
    orvane_ui::Runtime<AppPacing> rt(*loop);
    loop->pump(rt);
    ASSERT_NE(rt.state(), nullptr);
    SDL_Window* w = rt.state()->window->sdl_window();
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(w, &wx, &wy);
    EXPECT_EQ(wait_until_true(x, wx + 40, wy + 40, 0x00ff00, *loop, rt),
              0x00ff00u);  // red, filtered
    EXPECT_EQ(wait_until_true(x, wx + 150, wy + 10, 0xff00ff, *loop, rt),
              0xff00ffu);  // the overlay
    EXPECT_EQ(wait_until_true(x, wx + 120, wy + 60, 0x000000, *loop, rt), 0x000000u);

    const Uint32 id = SDL_GetWindowID(w);
    std::atomic<long> idle{-1};
    std::atomic<std::size_t> views_when_idle{0};
    Clock::time_point pressure;
    // The loop runs on this thread as the program runs it; another thread presses, waits for
    // the ripple to end, measures ten quiet seconds and closes the window.
    std::thread script([&] {
        std::this_thread::sleep_for(500ms);
        SDL_Event m{};
        m.type = SDL_MOUSEMOTION;
        m.motion.windowID = id;
        m.motion.x = 120;
        m.motion.y = 40;
        push_event(m);
        SDL_Event b{};
        b.type = SDL_MOUSEBUTTONDOWN;
        b.button.windowID = id;
        b.button.button = SDL_BUTTON_LEFT;
        b.button.x = 120;
        b.button.y = 40;
        pressure = Clock::now();
        push_event(b);
        b.type = SDL_MOUSEBUTTONUP;
        push_event(b);
        // Measure only once the ripple's frames have stopped for a whole second: on a loaded
        // machine its last frames come late, and they are not idle work.
        const auto until = Clock::now() + platform::gpu::test_support::PLAZO;
        std::size_t n = 0;
        do {
            n = views_now();
            std::this_thread::sleep_for(1s);
        } while (Clock::now() < until && views_now() != n);
        const long before = others_ticks();
        std::this_thread::sleep_for(10s);
        idle = others_ticks() - before;
        views_when_idle = views_now() - n;
        SDL_Event close{};
        close.type = SDL_WINDOWEVENT;
        close.window.event = SDL_WINDOWEVENT_CLOSE;
        close.window.windowID = id;
        push_event(close);
    });
    {
        std::lock_guard l(MU);
        VIEWS.clear();
    }
    EXPECT_TRUE(loop->run(rt));
    script.join();

    std::vector<Clock::time_point> views;
    {
        std::lock_guard l(MU);
        views = VIEWS;
    }
    // The ripple's frames: more than the press's own, never two within one display interval,
    // and none once the 600 ms splash is over. When the splash starts is when the loop handles
    // the press, which a loaded machine delays: its end is measured from the first frame after
    // the press, and the frame that clears it may come one frame interval later. A loaded
    // machine's frames can take most of the splash, so it may have only one frame of its own.
    // A frame's time is taken when it asks for the view, after whatever ran before it: one
    // gap can come out a little short of the interval, but never two frames in one interval,
    // and on average they keep it.
    ASSERT_GE(views.size(), 2u);
    for (std::size_t i = 1; i < views.size(); ++i)
        EXPECT_GE(views[i] - views[i - 1], 10ms) << "frame " << i;
    EXPECT_GE((views.back() - views.front()) / (views.size() - 1), 15ms);
    EXPECT_LE(views.size(), 600u / 16 + 3);
    const auto first = std::find_if(views.begin(), views.end(),
                                    [&](Clock::time_point t) { return t >= pressure; });
    ASSERT_NE(first, views.end()) << "no frame after the press";
    Clock::duration max_gap = 16ms;
    for (auto v = first; v + 1 != views.end(); ++v) max_gap = std::max(max_gap, v[1] - v[0]);
    const auto would_fit = std::size_t(1 + 600ms / max_gap);
    EXPECT_GE(std::size_t(views.end() - first), std::clamp<std::size_t>(would_fit, 2, 3))
        << "longest frame interval " << std::chrono::duration<double, std::milli>(max_gap).count()
        << " ms";
    EXPECT_LE(views.back() - *first, 600ms + 2 * max_gap);
    EXPECT_EQ(views_when_idle.load(), 0u) << "frames over ten idle seconds";
    EXPECT_EQ(idle.load(), 0) << "CPU ticks over ten idle seconds";
}
