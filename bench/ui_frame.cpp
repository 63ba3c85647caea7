// A redraw of an unchanged 1040 × 680 window (the last scene presented again) next to a full
// frame after an update (view, mount, layout, paint, raster, present) of a 600-node view, on
// the fake window and GPU back ends, so that only the runtime's own work and the CPU raster
// are measured.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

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
                celdas.push_back(View<int>{}
                                     .style(caja(50, 20))
                                     .background({0.1f * float(c % 10), 0.3f, 0.5f, 1})
                                     .radius(4)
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

void BM_RedibujoSinCambios(benchmark::State& state) {
    Pila p;
    for (auto _ : state) {
        p.rt->state()->window->request_redraw();
        p.loop->pump(*p.rt);
    }
    state.counters["retenidos"] = double(orvane_ui::eventloop::perf::RETENIDOS.load());
}
BENCHMARK(BM_RedibujoSinCambios)->Unit(benchmark::kMicrosecond);

void BM_FrameTrasUpdate(benchmark::State& state) {
    Pila p;
    for (auto _ : state) {
        p.rt->entregar(1);
        p.loop->pump(*p.rt);
    }
}
BENCHMARK(BM_FrameTrasUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
