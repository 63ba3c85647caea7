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

#include "prueba/caja.hpp"
#include "orvane_ui/runtime.hpp"
#include "support/xvfb.hpp"

using orvane_compositor::View;
using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

namespace {

using prueba::caja;

std::mutex MU;
std::vector<Reloj::time_point> VISTAS;  // when each full frame asked for the view

// Red becomes green through the effect's matrix; the right half has a ripple.
struct AppRitmo : orvane_ui::AppDefaults<int, int> {
    static constexpr std::string_view TITULO = "prueba · ritmo";
    static constexpr std::uint32_t ANCHO = 160;
    static constexpr std::uint32_t ALTO = 80;
    static int init(const orvane_ui::Handle<int>&) { return 0; }
    static View<int> view(const int&) {
        {
            std::lock_guard l(MU);
            VISTAS.push_back(Reloj::now());
        }
        const std::array<float, 20> intercambio{0, 1, 0, 0, 0, 1, 0, 0, 0, 0,
                                                0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
        std::vector<View<int>> hijos;
        hijos.push_back(View<int>{}
                            .style(caja(80, 80))
                            .background({1, 0, 0, 1})
                            .effect(orvane_compositor::ShadowLayer::color_matrix(intercambio)));
        hijos.push_back(View<int>{}
                            .style(caja(80, 80))
                            .background({0, 0, 0, 1})
                            .ripple({{1, 1, 1, 1}, 1, 600ms}));
        return View<int>{}.style(caja(160, 80)).children(std::move(hijos));
    }
    static std::optional<View<int>> view_overlay(const int&) {
        std::vector<View<int>> hijos;
        platform::flex::Style s = caja(10, 10);
        s.position = platform::flex::Position::Absolute;
        s.inset.left = platform::flex::Dimension::points(145);
        s.inset.top = platform::flex::Dimension::points(5);
        hijos.push_back(View<int>{}.style(s).background({1, 0, 1, 1}));
        return View<int>{}.style(caja(160, 80)).children(std::move(hijos));
    }
    static int update(int m, int, const orvane_ui::Handle<int>&) { return m; }
    static std::optional<int> on_key(const int&, const orvane_entrada::KeyEvent&) {
        return std::nullopt;
    }
};

std::uint32_t esperar(const platform::gpu::test_support::Xvfb& x, int px, int py, std::uint32_t color,
                      platform::window::EventLoop& loop, orvane_ui::Runtime<AppRitmo>& rt) {
    return platform::gpu::test_support::esperar_pixel(x, px, py, color, [&] { loop.pump(rt); });
}

// User and system CPU time, in clock ticks, of every thread of the process but the calling
// one (which measures).
long ticks_de_los_demas() {
    const std::string propio = std::to_string(gettid());
    long total = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        if (e.path().filename() == propio) continue;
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

std::size_t vistas_ahora() {
    std::lock_guard l(MU);
    return VISTAS.size();
}

void empujar(SDL_Event e) {
    SDL_PushEvent(&e);
}

}  // namespace

TEST(VentanaReal, EffectsAndOverlayReachTheScreenRipplesArePacedAndIdleCostsNothing) {
    platform::gpu::test_support::Xvfb x;
    ASSERT_TRUE(x.ok());
    unsetenv("ORVANE_WGPU_BACKEND");
    auto loop = platform::window::EventLoop::create_sdl();
    ASSERT_TRUE(loop) << loop.error();
    orvane_ui::Runtime<AppRitmo> rt(*loop);
    loop->pump(rt);
    ASSERT_NE(rt.state(), nullptr);
    SDL_Window* w = rt.state()->window->sdl_window();
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(w, &wx, &wy);
    EXPECT_EQ(esperar(x, wx + 40, wy + 40, 0x00ff00, *loop, rt), 0x00ff00u);   // red, filtered
    EXPECT_EQ(esperar(x, wx + 150, wy + 10, 0xff00ff, *loop, rt), 0xff00ffu);  // the overlay
    EXPECT_EQ(esperar(x, wx + 120, wy + 60, 0x000000, *loop, rt), 0x000000u);

    const Uint32 id = SDL_GetWindowID(w);
    std::atomic<long> ocio{-1};
    std::atomic<std::size_t> vistas_en_ocio{0};
    Reloj::time_point presion;
    // The loop runs on this thread as the program runs it; another thread presses, waits for
    // the ripple to end, measures ten quiet seconds and closes the window.
    std::thread guion([&] {
        std::this_thread::sleep_for(500ms);
        SDL_Event m{};
        m.type = SDL_MOUSEMOTION;
        m.motion.windowID = id;
        m.motion.x = 120;
        m.motion.y = 40;
        empujar(m);
        SDL_Event b{};
        b.type = SDL_MOUSEBUTTONDOWN;
        b.button.windowID = id;
        b.button.button = SDL_BUTTON_LEFT;
        b.button.x = 120;
        b.button.y = 40;
        presion = Reloj::now();
        empujar(b);
        b.type = SDL_MOUSEBUTTONUP;
        empujar(b);
        // Measure only once the ripple's frames have stopped for a whole second: on a loaded
        // machine its last frames come late, and they are not idle work.
        const auto hasta = Reloj::now() + platform::gpu::test_support::PLAZO;
        std::size_t n = 0;
        do {
            n = vistas_ahora();
            std::this_thread::sleep_for(1s);
        } while (Reloj::now() < hasta && vistas_ahora() != n);
        const long antes = ticks_de_los_demas();
        std::this_thread::sleep_for(10s);
        ocio = ticks_de_los_demas() - antes;
        vistas_en_ocio = vistas_ahora() - n;
        SDL_Event cerrar{};
        cerrar.type = SDL_WINDOWEVENT;
        cerrar.window.event = SDL_WINDOWEVENT_CLOSE;
        cerrar.window.windowID = id;
        empujar(cerrar);
    });
    {
        std::lock_guard l(MU);
        VISTAS.clear();
    }
    EXPECT_TRUE(loop->run(rt));
    guion.join();

    std::vector<Reloj::time_point> vistas;
    {
        std::lock_guard l(MU);
        vistas = VISTAS;
    }
    // The ripple's frames: more than the press's own, never two within one display interval,
    // and none once the 600 ms splash is over. When the splash starts is when the loop handles
    // the press, which a loaded machine delays: its end is measured from the first frame after
    // the press, and the frame that clears it may come one frame interval later. A loaded
    // machine's frames can take most of the splash, so it may have only one frame of its own.
    // A frame's time is taken when it asks for the view, after whatever ran before it: one
    // gap can come out a little short of the interval, but never two frames in one interval,
    // and on average they keep it.
    ASSERT_GE(vistas.size(), 2u);
    for (std::size_t i = 1; i < vistas.size(); ++i)
        EXPECT_GE(vistas[i] - vistas[i - 1], 10ms) << "frame " << i;
    EXPECT_GE((vistas.back() - vistas.front()) / (vistas.size() - 1), 15ms);
    EXPECT_LE(vistas.size(), 600u / 16 + 3);
    const auto primera = std::find_if(vistas.begin(), vistas.end(),
                                      [&](Reloj::time_point t) { return t >= presion; });
    ASSERT_NE(primera, vistas.end()) << "no frame after the press";
    Reloj::duration hueco_max = 16ms;
    for (auto v = primera; v + 1 != vistas.end(); ++v) hueco_max = std::max(hueco_max, v[1] - v[0]);
    const auto cabrian = std::size_t(1 + 600ms / hueco_max);
    EXPECT_GE(std::size_t(vistas.end() - primera), std::clamp<std::size_t>(cabrian, 2, 3))
        << "longest frame interval " << std::chrono::duration<double, std::milli>(hueco_max).count()
        << " ms";
    EXPECT_LE(vistas.back() - *primera, 600ms + 2 * hueco_max);
    EXPECT_EQ(vistas_en_ocio.load(), 0u) << "frames over ten idle seconds";
    EXPECT_EQ(ocio.load(), 0) << "CPU ticks over ten idle seconds";
}
