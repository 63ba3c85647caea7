// Three frames of a 1040 × 680 window with a 600-node view, on the fake window and GPU back
// ends, so that only the runtime's own work and the CPU raster are measured: a redraw of the
// unchanged window (the last scene presented again), an animated frame (a press ripple running:
// view, recycled mount, layout, paint with the splash, raster, present), and a full frame after
// an update. Rounds take turns; their medians are printed side by side.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench_util.hpp"
#include "pila_ui.hpp"

namespace {

using orvane_compositor::View;
namespace flex = platform::flex;
using bench_util::caja;

struct AppBanco : orvane_ui::AppDefaults<int, int> {
    static constexpr std::string_view TITULO = "banco";
    static constexpr std::uint32_t ANCHO = 1040;
    static constexpr std::uint32_t ALTO = 680;
    static int init(const orvane_ui::Handle<int>&) { return 0; }
    static View<int> view(const int& m) {
        std::vector<View<int>> filas;
        for (int f = 0; f < 30; ++f) {
            std::vector<View<int>> celdas;
            for (int c = 0; c < 19; ++c)
                celdas.push_back(
                    View<int>{}
                        .style(caja(50, 20))
                        .background({0.1f * float(c % 10), 0.3f, 0.5f, 1})
                        .radius(4)
                        .ripple(
                            {{1, 1, 1, 0.3f}, std::uint64_t(f * 100 + c), std::chrono::hours(1)})
                        .on_click(c));
            celdas.push_back(
                View<int>{}.style(caja(40, 20)).text(std::to_string(m + f), 12, {1, 1, 1, 1}));
            flex::Style s = caja(1040, 22);
            s.gap = {flex::Dimension::points(2), flex::Dimension::points(0)};
            filas.push_back(View<int>{}.style(s).children(std::move(celdas)));
        }
        flex::Style raiz = caja(1040, 680);
        raiz.flex_direction = flex::FlexDirection::Column;
        return View<int>{}
            .style(raiz)
            .background({0.1f, 0.1f, 0.12f, 1})
            .children(std::move(filas));
    }
    static int update(int m, int msg, const orvane_ui::Handle<int>&) { return m + msg; }
    static std::optional<int> on_key(const int&, const orvane_entrada::KeyEvent&) {
        return std::nullopt;
    }
};

using Pila = bench_util::PilaUi<AppBanco>;

void sin_cambios(benchmark::State& state) {
    Pila p;
    for (auto _ : state) {
        p.rt->state()->window->request_redraw();
        p.loop->pump(*p.rt);
    }
}

// A splash that outlives the run keeps every frame animated.
void animado(benchmark::State& state) {
    Pila p;
    p.ventanas->push_window_event(p.ventanas->windows.at(0)->id(),
                                  platform::window::ev::CursorMoved{25, 10});
    p.ventanas->push_window_event(
        p.ventanas->windows.at(0)->id(),
        platform::window::ev::MouseInput{platform::window::ElementState::Pressed,
                                         platform::window::MouseButton::Left});
    p.loop->pump(*p.rt);
    for (auto _ : state) {
        p.rt->state()->window->request_redraw();
        p.loop->pump(*p.rt);
    }
    if (!p.rt->state()->ripple) state.SkipWithError("no splash ran");
}

void tras_update(benchmark::State& state) {
    Pila p;
    for (auto _ : state) {
        p.rt->dispatch_model(1);
        p.loop->pump(*p.rt);
    }
}

constexpr int ROUNDS = 7;

}  // namespace

int main(int argc, char** argv) {
    for (int round = 0; round < ROUNDS; ++round) {
        benchmark::RegisterBenchmark("ui_frame/sin_cambios", sin_cambios)
            ->MinTime(0.1)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("ui_frame/animado", animado)
            ->MinTime(0.1)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("ui_frame/tras_update", tras_update)
            ->MinTime(0.1)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    bench_util::RoundReporter reporter(bench_util::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double quieto = reporter.median("ui_frame/sin_cambios");
    const double anim = reporter.median("ui_frame/animado");
    const double completo = reporter.median("ui_frame/tras_update");
    std::printf("\n%-40s %12s\n", "1040 x 680, 600 nodos", "mediana (µs)");
    std::printf("%-40s %12.1f\n", "sin cambios (escena presentada otra vez)", quieto);
    std::printf("%-40s %12.1f\n", "animado (ripple en curso)", anim);
    std::printf("%-40s %12.1f\n", "completo tras un update", completo);
    benchmark::Shutdown();
    return quieto > 0 && anim > 0 && completo > 0 ? 0 : 1;
}
