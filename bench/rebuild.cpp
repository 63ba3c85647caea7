// The GPU stack rebuilt after a simulated device loss, 200 times in a row, on a real window
// under a private X server (Vulkan, lavapipe where there is no GPU): each round draws a full
// frame with text, a blur, a colour filter and an over-layer, then a frame finds the device
// lost and the runtime rebuilds device, surface, renderer and compositors. The resident set
// after the last rebuild must stay within 5 MB of the one after the first.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "orvane_ui/runtime.hpp"
#include "pila_ui.hpp"
#include "support/xvfb.hpp"

namespace {

using bench_util::caja;
using orvane_compositor::View;

constexpr int REBUILDS = 200;
constexpr double LIMITE_MB = 5.0;

// Everything a frame may bring to the device: text (the glyph atlas), a gradient, a blur, a
// colour matrix and an over-layer.
struct AppRebuild : orvane_ui::AppDefaults<int, int> {
    static constexpr std::string_view TITULO = "bench · rebuild";
    static constexpr std::uint32_t ANCHO = 480;
    static constexpr std::uint32_t ALTO = 320;
    static int init(const orvane_ui::Handle<int>&) { return 0; }
    static View<int> view(const int&) {
        const std::array<float, 20> gris{0.3f, 0.6f, 0.1f, 0, 0, 0.3f, 0.6f, 0.1f, 0, 0,
                                         0.3f, 0.6f, 0.1f, 0, 0, 0,    0,    0,    1, 0};
        std::vector<View<int>> hijos;
        for (int i = 0; i < 6; ++i)
            hijos.push_back(
                View<int>{}
                    .style(caja(460, 30))
                    .background({0.2f, 0.3f, 0.6f, 1})
                    .text("la asamblea del vastry · fila " + std::to_string(i), 14, {1, 1, 1, 1}));
        hijos.push_back(View<int>{}
                            .style(caja(200, 60))
                            .background({1, 0, 0, 1})
                            .effect(orvane_compositor::ShadowLayer::color_matrix(gris)));
        hijos.push_back(View<int>{}
                            .style(caja(200, 60))
                            .background({0, 1, 0, 1})
                            .effect(orvane_compositor::ShadowLayer::blur_effect(4)));
        return View<int>{}.style(caja(480, 320)).children(std::move(hijos));
    }
    static std::optional<View<int>> view_overlay(const int&) {
        platform::flex::Style s = caja(40, 40);
        s.position = platform::flex::Position::Absolute;
        s.inset.left = platform::flex::Dimension::points(400);
        s.inset.top = platform::flex::Dimension::points(240);
        std::vector<View<int>> hijos;
        hijos.push_back(View<int>{}.style(s).background({1, 0, 1, 1}));
        return View<int>{}.style(caja(480, 320)).children(std::move(hijos));
    }
    static int update(int m, int, const orvane_ui::Handle<int>&) { return m; }
    static std::optional<int> on_key(const int&, const orvane_entrada::KeyEvent&) {
        return std::nullopt;
    }
};

// Resident set of the process, in MB.
double rss_mb() {
    std::ifstream f("/proc/self/status");
    std::string linea;
    while (std::getline(f, linea))
        if (linea.rfind("VmRSS:", 0) == 0) return std::strtod(linea.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

struct Pila {
    platform::window::EventLoop* loop = nullptr;
    orvane_ui::Runtime<AppRebuild>* rt = nullptr;
};
Pila PILA;
std::optional<double> RSS_PRIMERO, RSS_ULTIMO;
int HECHOS = 0;

// Frames until one finds its device lost (every second acquire, by the simulation switch) and
// the runtime has rebuilt the stack after it.
bool ronda() {
    auto* st = PILA.rt->state();
    if (!st || !st->hal) return false;
    const auto* antes = st->hal->device.id();
    for (int i = 0; i < 4; ++i) {
        st->window->request_redraw();
        PILA.loop->pump(*PILA.rt);
        st = PILA.rt->state();
        if (!st || !st->hal) return false;
        // The new device is made while the old one still exists: its address differs.
        if (st->hal->device.id() != antes) return !st->rebuild_gpu;
    }
    return false;
}

void rebuild(benchmark::State& state) {
    for (auto _ : state) {
        if (!ronda()) {
            state.SkipWithError("la reconstrucción falló");
            return;
        }
        ++HECHOS;
        if (HECHOS == 1) RSS_PRIMERO = rss_mb();
    }
    RSS_ULTIMO = rss_mb();
    state.counters["rss_mb"] = *RSS_ULTIMO;
}

}  // namespace

int main(int argc, char** argv) {
    platform::gpu::test_support::Xvfb x;
    if (!x.ok()) {
        std::fprintf(stderr, "bench rebuild: no pude arrancar Xvfb\n");
        return 1;
    }
    setenv("ORVANE_SIMULATE_DEVICE_LOSS", "2", 1);
    auto loop = platform::window::EventLoop::create_sdl();
    if (!loop) {
        std::fprintf(stderr, "bench rebuild: %s\n", loop.error().c_str());
        return 1;
    }
    bool ok = false;
    {
        orvane_ui::Runtime<AppRebuild> rt(*loop);
        PILA = {&*loop, &rt};
        loop->pump(rt);  // the window, its stack and the first frame
        benchmark::RegisterBenchmark("rebuild_gpu", rebuild)
            ->Iterations(REBUILDS)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        PILA = {};
        if (RSS_PRIMERO && RSS_ULTIMO) {
            const double crecio = *RSS_ULTIMO - *RSS_PRIMERO;
            std::printf(
                "\n%d reconstrucciones del stack GPU: RSS tras la primera %.1f MB, tras "
                "la última %.1f MB, creció %.1f MB (límite %.1f MB)\n",
                HECHOS, *RSS_PRIMERO, *RSS_ULTIMO, crecio, LIMITE_MB);
            ok = HECHOS == REBUILDS && crecio <= LIMITE_MB;
        }
    }
    benchmark::Shutdown();
    if (!ok) std::printf("bench rebuild: FUERA DE LÍMITE\n");
    return ok ? 0 : 1;
}
