// Input on a real SDL window under a private X server, driven by xdotool: hover redraws on its
// own, a drag moves its box, a double click, Tab moves the focus, selected text reaches the X
// clipboard, and a secondary window appears and closes.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

#include "orvane_ui/runtime.hpp"
#include "prueba/caja.hpp"
#include "support/xvfb.hpp"

using orvane_compositor::View;
using namespace std::chrono_literals;

namespace {

using prueba::caja;

struct TestModel {
    float x = 0;  // where the drag put the yellow box
    int double_taps = 0;
};
enum class K { Drag, DoubleTap };
struct Msg {
    K k;
    float v = 0;
};

constexpr platform::vector::Color RED{1, 0, 0, 1}, GREEN{0, 1, 0, 1}, BLUE{0, 0, 1, 1},
    YELLOW{1, 1, 0, 1}, BLACK{0, 0, 0, 1};

// Row 1: hover box (red, green under the pointer), double-tap box, selectable text, two
// focusable boxes. Row 2: a yellow box dragged along the row.
struct AppReal : orvane_ui::AppDefaults<TestModel, Msg> {
    static constexpr std::string_view TITULO = "prueba · entrada real";
    static constexpr std::uint32_t ANCHO = 240;
    static constexpr std::uint32_t ALTO = 80;
    static TestModel init(const orvane_ui::Handle<Msg>&) { return {}; }
    static View<Msg> view(const TestModel& m) {
        std::vector<View<Msg>> f1, f2;
        f1.push_back(View<Msg>{}.style(caja(40, 40)).background(RED).hover_background(GREEN));
        f1.push_back(
            View<Msg>{}.style(caja(40, 40)).background(BLUE).on_double_tap(Msg{K::DoubleTap}));
        f1.push_back(View<Msg>{}
                         .style(caja(80, 40))
                         .background(BLACK)
                         .text("copiame", 14, {1, 1, 1, 1})
                         .selectable(3));
        f1.push_back(View<Msg>{}.style(caja(40, 40)).background(BLACK).focus_id(1));
        f1.push_back(View<Msg>{}.style(caja(40, 40)).background(BLACK).focus_id(2));
        auto s = caja(20, 20);
        s.margin.left = platform::flex::Dimension::points(m.x);
        f2.push_back(View<Msg>{}.style(s).background(YELLOW).on_drag([](float dx, float) {
            return std::optional<Msg>(Msg{K::Drag, dx});
        }));
        auto row = [](std::vector<View<Msg>> h) {
            return View<Msg>{}.style(caja(240, 40)).children(std::move(h));
        };
        auto r = caja(240, 80);
        r.flex_direction = platform::flex::FlexDirection::Column;
        std::vector<View<Msg>> rows;
        rows.push_back(row(std::move(f1)));
        rows.push_back(row(std::move(f2)));
        return View<Msg>{}.style(r).background(BLACK).children(std::move(rows));
    }
    static TestModel update(TestModel m, Msg msg, const orvane_ui::Handle<Msg>&) {
        if (msg.k == K::Drag) m.x += msg.v;
        if (msg.k == K::DoubleTap) ++m.double_taps;
        return m;
    }
    static std::optional<Msg> on_key(const TestModel&, const orvane_entrada::KeyEvent&) {
        return std::nullopt;
    }
};

using platform::gpu::test_support::salida;

struct Bench {
    platform::gpu::test_support::Xvfb& x;
    platform::window::EventLoop& loop;
    orvane_ui::Runtime<AppReal>& rt;
    int wx = 0, wy = 0;

    // Runs the loop until `ready` holds or the time is up.
    template <class F>
    bool until(F ready, std::chrono::milliseconds limit = platform::gpu::test_support::PLAZO) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            loop.pump(rt);
            if (ready()) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }
    // xdotool on the private server, while the loop keeps answering the X server.
    std::string xdo(const std::string& args) {
        auto f =
            std::async(std::launch::async, [a = args] { return salida("xdotool " + a + " 2>&1"); });
        while (f.wait_for(5ms) != std::future_status::ready) loop.pump(rt);
        loop.pump(rt);
        return f.get();
    }
    std::string on_thread(const std::string& cmd) {
        auto f = std::async(std::launch::async, [c = cmd] { return salida(c); });
        while (f.wait_for(5ms) != std::future_status::ready) loop.pump(rt);
        return f.get();
    }
    std::uint32_t pixel(int px, int py) {
        auto v = x.capture(wx + px, wy + py, 1, 1);
        return v.empty() ? 0xdeadbeef : v[0];
    }
    bool see(int px, int py, std::uint32_t color) {
        return until([&] { return pixel(px, py) == color; });
    }
    std::string move_to(int px, int py) {
        return xdo("mousemove " + std::to_string(wx + px) + " " + std::to_string(wy + py));
    }
};

}  // namespace

TEST(RealInput, PointerKeysClipboardAndSecondaryWindowsOnARealWindow) {
    if (salida("command -v xdotool").empty() || salida("command -v xclip").empty())
        GTEST_SKIP() << "xdotool o xclip no instalados";
    platform::gpu::test_support::Xvfb x;
    ASSERT_TRUE(x.ok());
    auto loop = platform::window::EventLoop::create_sdl();
    ASSERT_TRUE(loop) << loop.error();
    orvane_ui::Runtime<AppReal> rt(*loop);
    loop->pump(rt);
    ASSERT_NE(rt.state(), nullptr);
    SDL_Window* w = rt.state()->window->sdl_window();
    Bench b{x, *loop, rt};
    SDL_GetWindowPosition(w, &b.wx, &b.wy);
    ASSERT_TRUE(b.see(20, 20, 0xff0000));

    // Hover: moving onto the box is enough to redraw it, with no other event.
    b.move_to(20, 20);
    EXPECT_TRUE(b.see(20, 20, 0x00ff00)) << "hover no redibujó";
    b.move_to(20, 60);
    EXPECT_TRUE(b.see(20, 20, 0xff0000));

    // Drag: the yellow box follows the pointer by the distance moved.
    EXPECT_TRUE(b.see(10, 50, 0xffff00));
    b.move_to(10, 50);
    b.xdo("mousedown 1");
    for (int px : {30, 60, 90}) b.move_to(px, 52);
    b.xdo("mouseup 1");
    EXPECT_TRUE(b.until([&] { return rt.state()->model->x == 80.0f; })) << rt.state()->model->x;
    EXPECT_TRUE(b.see(90, 50, 0xffff00));
    EXPECT_TRUE(b.see(10, 50, 0x000000));

    // Double click.
    b.move_to(60, 20);
    b.xdo("click --repeat 2 --delay 80 1");
    EXPECT_TRUE(b.until([&] { return rt.state()->model->double_taps == 1; }));

    // Tab moves the focus through the two focusable boxes.
    b.move_to(150, 60);
    b.xdo("key Tab");
    EXPECT_TRUE(b.until([&] { return rt.state()->focus == std::optional<std::uint64_t>(1); }));
    b.xdo("key Tab");
    EXPECT_TRUE(b.until([&] { return rt.state()->focus == std::optional<std::uint64_t>(2); }));

    // Selecting the text and Ctrl+C puts it on the X clipboard.
    b.move_to(81, 20);
    b.xdo("mousedown 1");
    b.until([&] { return rt.state()->selection.has_value(); });
    b.move_to(159, 20);
    b.until([] { return false; }, 100ms);
    b.xdo("mouseup 1");
    b.xdo("key ctrl+c");
    // The copy is done once the loop has handled the keys, which a loaded machine delays.
    std::string copied;
    b.until(
        [&] { return (copied = b.on_thread("xclip -o -selection clipboard 2>&1")) == "copiame"; });
    EXPECT_EQ(copied, "copiame");

    // A secondary window appears and closes.
    auto channel = std::get<orvane_ui::Handle<Msg>::Proxy>(rt.handle().kind).channel;
    channel->send({orvane_ui::user_events::OpenWindow{9, "secundaria de prueba", 80, 60}});
    auto find_node = [&] { return b.xdo("search --name 'secundaria de prueba'"); };
    std::string id;
    b.until([&] { return !(id = find_node()).empty(); });
    EXPECT_FALSE(id.empty()) << "la ventana secundaria no apareció";
    channel->send({orvane_ui::user_events::CloseWindow{9}});
    b.until([&] { return rt.secondaries().empty(); });
    EXPECT_TRUE(b.until([&] { return find_node().empty(); }));
}
