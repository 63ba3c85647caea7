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

#include "prueba/caja.hpp"
#include "orvane_ui/runtime.hpp"
#include "support/xvfb.hpp"

using orvane_compositor::View;
using namespace std::chrono_literals;

namespace {

using prueba::caja;

struct Modelo {
    float x = 0;  // where the drag put the yellow box
    int dobles = 0;
};
enum class K { Arrastre, Doble };
struct Msg {
    K k;
    float v = 0;
};

constexpr platform::vector::Color ROJO{1, 0, 0, 1}, VERDE{0, 1, 0, 1}, AZUL{0, 0, 1, 1},
    AMARILLO{1, 1, 0, 1}, NEGRO{0, 0, 0, 1};

// Row 1: hover box (red, green under the pointer), double-tap box, selectable text, two
// focusable boxes. Row 2: a yellow box dragged along the row.
struct AppReal : orvane_ui::AppDefaults<Modelo, Msg> {
    static constexpr std::string_view TITULO = "prueba · entrada real";
    static constexpr std::uint32_t ANCHO = 240;
    static constexpr std::uint32_t ALTO = 80;
    static Modelo init(const orvane_ui::Handle<Msg>&) { return {}; }
    static View<Msg> view(const Modelo& m) {
        std::vector<View<Msg>> f1, f2;
        f1.push_back(View<Msg>{}.style(caja(40, 40)).background(ROJO).hover_background(VERDE));
        f1.push_back(View<Msg>{}.style(caja(40, 40)).background(AZUL).on_double_tap(Msg{K::Doble}));
        f1.push_back(View<Msg>{}
                         .style(caja(80, 40))
                         .background(NEGRO)
                         .text("copiame", 14, {1, 1, 1, 1})
                         .selectable(3));
        f1.push_back(View<Msg>{}.style(caja(40, 40)).background(NEGRO).focus_id(1));
        f1.push_back(View<Msg>{}.style(caja(40, 40)).background(NEGRO).focus_id(2));
        auto s = caja(20, 20);
        s.margin.left = platform::flex::Dimension::points(m.x);
        f2.push_back(View<Msg>{}.style(s).background(AMARILLO).on_drag([](float dx, float) {
            return std::optional<Msg>(Msg{K::Arrastre, dx});
        }));
        auto fila = [](std::vector<View<Msg>> h) {
            return View<Msg>{}.style(caja(240, 40)).children(std::move(h));
        };
        auto r = caja(240, 80);
        r.flex_direction = platform::flex::FlexDirection::Column;
        std::vector<View<Msg>> filas;
        filas.push_back(fila(std::move(f1)));
        filas.push_back(fila(std::move(f2)));
        return View<Msg>{}.style(r).background(NEGRO).children(std::move(filas));
    }
    static Modelo update(Modelo m, Msg msg, const orvane_ui::Handle<Msg>&) {
        if (msg.k == K::Arrastre) m.x += msg.v;
        if (msg.k == K::Doble) ++m.dobles;
        return m;
    }
    static std::optional<Msg> on_key(const Modelo&, const orvane_entrada::KeyEvent&) {
        return std::nullopt;
    }
};

using platform::gpu::test_support::salida;

struct Banco {
    platform::gpu::test_support::Xvfb& x;
    platform::window::EventLoop& loop;
    orvane_ui::Runtime<AppReal>& rt;
    int wx = 0, wy = 0;

    // Runs the loop until `listo` holds or the time is up.
    template <class F>
    bool hasta(F listo, std::chrono::milliseconds limite = platform::gpu::test_support::PLAZO) {
        const auto fin = std::chrono::steady_clock::now() + limite;
        while (std::chrono::steady_clock::now() < fin) {
            loop.pump(rt);
            if (listo()) return true;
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
    std::string en_hilo(const std::string& cmd) {
        auto f = std::async(std::launch::async, [c = cmd] { return salida(c); });
        while (f.wait_for(5ms) != std::future_status::ready) loop.pump(rt);
        return f.get();
    }
    std::uint32_t pixel(int px, int py) {
        auto v = x.capture(wx + px, wy + py, 1, 1);
        return v.empty() ? 0xdeadbeef : v[0];
    }
    bool ver(int px, int py, std::uint32_t color) {
        return hasta([&] { return pixel(px, py) == color; });
    }
    std::string mover(int px, int py) {
        return xdo("mousemove " + std::to_string(wx + px) + " " + std::to_string(wy + py));
    }
};

}  // namespace

TEST(EntradaReal, PointerKeysClipboardAndSecondaryWindowsOnARealWindow) {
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
    Banco b{x, *loop, rt};
    SDL_GetWindowPosition(w, &b.wx, &b.wy);
    ASSERT_TRUE(b.ver(20, 20, 0xff0000));

    // Hover: moving onto the box is enough to redraw it, with no other event.
    b.mover(20, 20);
    EXPECT_TRUE(b.ver(20, 20, 0x00ff00)) << "hover no redibujó";
    b.mover(20, 60);
    EXPECT_TRUE(b.ver(20, 20, 0xff0000));

    // Drag: the yellow box follows the pointer by the distance moved.
    EXPECT_TRUE(b.ver(10, 50, 0xffff00));
    b.mover(10, 50);
    b.xdo("mousedown 1");
    for (int px : {30, 60, 90}) b.mover(px, 52);
    b.xdo("mouseup 1");
    EXPECT_TRUE(b.hasta([&] { return rt.state()->model->x == 80.0f; })) << rt.state()->model->x;
    EXPECT_TRUE(b.ver(90, 50, 0xffff00));
    EXPECT_TRUE(b.ver(10, 50, 0x000000));

    // Double click.
    b.mover(60, 20);
    b.xdo("click --repeat 2 --delay 80 1");
    EXPECT_TRUE(b.hasta([&] { return rt.state()->model->dobles == 1; }));

    // Tab moves the focus through the two focusable boxes.
    b.mover(150, 60);
    b.xdo("key Tab");
    EXPECT_TRUE(b.hasta([&] { return rt.state()->foco == std::optional<std::uint64_t>(1); }));
    b.xdo("key Tab");
    EXPECT_TRUE(b.hasta([&] { return rt.state()->foco == std::optional<std::uint64_t>(2); }));

    // Selecting the text and Ctrl+C puts it on the X clipboard.
    b.mover(81, 20);
    b.xdo("mousedown 1");
    b.hasta([&] { return rt.state()->selection.has_value(); });
    b.mover(159, 20);
    b.hasta([] { return false; }, 100ms);
    b.xdo("mouseup 1");
    b.xdo("key ctrl+c");
    // The copy is done once the loop has handled the keys, which a loaded machine delays.
    std::string copiado;
    b.hasta(
        [&] { return (copiado = b.en_hilo("xclip -o -selection clipboard 2>&1")) == "copiame"; });
    EXPECT_EQ(copiado, "copiame");

    // A secondary window appears and closes.
    auto canal = std::get<orvane_ui::Handle<Msg>::Proxy>(rt.handle().kind).canal;
    canal->send({orvane_ui::ue::OpenWindow{9, "secundaria de prueba", 80, 60}});
    auto buscar = [&] { return b.xdo("search --name 'secundaria de prueba'"); };
    std::string id;
    b.hasta([&] { return !(id = buscar()).empty(); });
    EXPECT_FALSE(id.empty()) << "la ventana secundaria no apareció";
    canal->send({orvane_ui::ue::CloseWindow{9}});
    b.hasta([&] { return rt.secondaries().empty(); });
    EXPECT_TRUE(b.hasta([&] { return buscar().empty(); }));
}
