// The runtime on a real SDL window under a private X server, drawn by the Vulkan device in
// use (lavapipe where there is no GPU), and the entry's refusal without a display.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "orvane_ui/runtime.hpp"
#include "prueba/caja.hpp"
#include "support/xvfb.hpp"

using orvane_compositor::View;

namespace {

using prueba::caja;

// Model and message are both int: a 120x80 red root holds a 60x40 child that is green while the
// model is 0 and blue otherwise, and a click on the child sends 1. The test treats screen point
// (30, 20) as inside the child and (100, 70) as only in the root.
struct AppColor : orvane_ui::AppDefaults<int, int> {
    static constexpr std::string_view TITULO = "prueba · ventana";
    static constexpr std::uint32_t ANCHO = 120;
    static constexpr std::uint32_t ALTO = 80;
    static int init(const orvane_ui::Handle<int>&) { return 0; }
    static View<int> view(const int& m) {
        std::vector<View<int>> children;
        children.push_back(View<int>{}
                               .style(caja(60, 40))
                               .background(m == 0 ? platform::vector::Color{0, 1, 0, 1}
                                                  : platform::vector::Color{0, 0, 1, 1})
                               .on_click(1));
        return View<int>{}
            .style(caja(120, 80))
            .background({1, 0, 0, 1})
            .children(std::move(children));
    }
    // The model becomes the message itself, so one click on the child sets it to 1 and turns the
    // child blue.
    static int update(int, int msg, const orvane_ui::Handle<int>&) { return msg; }
    static std::optional<int> on_key(const int&, const orvane_entrada::KeyEvent&) {
        return std::nullopt;
    }
};

// Each retry of esperar_pixel pumps the loop once, so the runtime keeps taking events and drawing
// while the screen pixel at (px, py) is awaited. Callers compare the returned value with the
// colour, so a mismatch shows what was read.
uint32_t wait_until_true(const platform::gpu::test_support::Xvfb& x, int px, int py, uint32_t color,
                         platform::window::EventLoop& loop, orvane_ui::Runtime<AppColor>& rt) {
    return platform::gpu::test_support::esperar_pixel(x, px, py, color, [&] { loop.pump(rt); });
}

// Queues a motion to (x, y) ahead of a left press and release at the same window-relative point,
// so the cursor is already there when the button goes down and both halves of the click land on
// one node.
void push_mouse(Uint32 window, int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = window;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
    for (Uint32 t : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
        SDL_Event b{};
        b.type = t;
        b.button.windowID = window;
        b.button.button = SDL_BUTTON_LEFT;
        b.button.x = x;
        b.button.y = y;
        SDL_PushEvent(&b);
    }
}

}  // namespace

// The threadsafe style runs each death-test statement in a freshly started copy of the test
// binary, so the environment changes inside EXPECT_EXIT stay in the child. The child must exit
// with code 3 and print the quoted message on stderr.
TEST(Startup, WithoutADisplayTheLoopIsRefusedWithExitCode3) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With the X11 driver asked for, and with SDL left to choose, which would otherwise fall
    // back to a driver that shows nothing.
    for (const char* driver : {"x11", ""}) {
        EXPECT_EXIT(
            {
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                if (*driver)
                    setenv("SDL_VIDEODRIVER", driver, 1);
                else
                    unsetenv("SDL_VIDEODRIVER");
                setenv("XDG_CURRENT_DESKTOP", "ostik", 1);  // leave the configuration alone
                orvane_ui::run<AppColor>();
            },
            testing::ExitedWithCode(3),
            "orvane-ui · no pude crear el event loop \\(.*\\): no hay compositor/display "
            "accesible\\. Salgo sin panichear\\.")
            << "SDL_VIDEODRIVER=" << driver;
    }
}

TEST(RealWindow, DrawsTheViewAClickChangesItAndClosingEndsTheLoop) {
    platform::gpu::test_support::Xvfb x;
    ASSERT_TRUE(x.ok());
    // Clears any outside backend setting, so the runtime's own choice of device draws the window.
    unsetenv("ORVANE_WGPU_BACKEND");
    auto loop = platform::window::EventLoop::create_sdl();
    ASSERT_TRUE(loop) << loop.error();
    auto second = platform::window::EventLoop::create_sdl();
    ASSERT_FALSE(second);  // one loop per process

    orvane_ui::Runtime<AppColor> rt(*loop);
    // One pump resumes the runtime, so state() and its window exist from here on.
    loop->pump(rt);
    ASSERT_NE(rt.state(), nullptr);
    SDL_Window* w = rt.state()->window->sdl_window();
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(w), "prueba · ventana");
    // Pixels are read from the X screen, so the window origin is added to the window-relative
    // points (30, 20) and (100, 70).
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(w, &wx, &wy);
    EXPECT_EQ(wait_until_true(x, wx + 30, wy + 20, 0x00ff00, *loop, rt), 0x00ff00u);
    EXPECT_EQ(wait_until_true(x, wx + 100, wy + 70, 0xff0000, *loop, rt), 0xff0000u);

    // push_mouse takes window-relative coordinates, unlike the screen coordinates given to
    // wait_until_true.
    push_mouse(SDL_GetWindowID(w), 30, 20);
    EXPECT_EQ(wait_until_true(x, wx + 30, wy + 20, 0x0000ff, *loop, rt), 0x0000ffu);
    EXPECT_EQ(*rt.state()->model, 1);

    // A synthetic close on the main window: run must return, and return true, once it is handled.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(w);
    SDL_PushEvent(&close);
    EXPECT_TRUE(loop->run(rt));
}
