// Switching to the book tab of a community whose book holds 10,000 entered minutes, every
// entry with its receipt: the window's first frame of the tab (update, view, mount, layout,
// paint, raster and present of the 1040 × 680 window on the fake window and GPU back ends),
// next to a redraw of the unchanged tab. The tab must appear within 150 ms. Rounds take turns;
// their medians are printed side by side.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "bench_util.hpp"
#include "libro_grande.hpp"
#include "pila_ui.hpp"
#include "velmora_app/app.hpp"

namespace {

namespace modelo = velmora_app_orvane::modelo;
namespace msg = velmora_app_orvane::msg;
using velmora_app_orvane::Msg;

constexpr double TOPE_MS = 150.0;

// The model the program shows once the book is loaded, on the meeting tab.
std::optional<modelo::Modelo>& cargado() {
    static std::optional<modelo::Modelo> m;
    return m;
}

// The program's own application, starting from the loaded model instead of loading it.
struct AppLibro : velmora_app_orvane::app::VelmoraApp {
    static Model init(const orvane_ui::Handle<Msg>&) { return *cargado(); }
};
static_assert(orvane_ui::App<AppLibro>);

using Pila = bench_util::PilaUi<AppLibro>;

bool en_libro(Pila& p) {
    const auto& m = p.rt->state()->model;
    return m && m->pestana == modelo::PESTANA_LIBRO && p.rt->state()->render_cache;
}

void primer_cuadro(benchmark::State& state) {
    Pila p;
    for (auto _ : state) {
        state.PauseTiming();
        p.rt->dispatch_model(Msg{msg::Pestana{modelo::PESTANA_REUNION}});
        p.loop->pump(*p.rt);
        state.ResumeTiming();
        p.rt->dispatch_model(Msg{msg::Pestana{modelo::PESTANA_LIBRO}});
        p.loop->pump(*p.rt);
    }
    if (!en_libro(p)) state.SkipWithError("la pestaña del libro no se dibujó");
}

void sin_cambios(benchmark::State& state) {
    Pila p;
    p.rt->dispatch_model(Msg{msg::Pestana{modelo::PESTANA_LIBRO}});
    p.loop->pump(*p.rt);
    for (auto _ : state) {
        p.rt->state()->window->request_redraw();
        p.loop->pump(*p.rt);
    }
    if (!en_libro(p)) state.SkipWithError("la pestaña del libro no se dibujó");
}

constexpr int ROUNDS = 7;

}  // namespace

int main(int argc, char** argv) {
    static const bench_util::LibroGrande almacen;
    if (!almacen.listo) {
        std::fprintf(stderr, "bench_libro: no pude escribir el almacén de muestra\n");
        return 1;
    }
    cargado() = modelo::cargar_en(almacen.con_testigo, modelo::PESTANA_REUNION, std::nullopt);
    const auto& m = *cargado();
    if (m.actas.size() != bench_util::ASIENTOS || !m.actas.back().token) {
        std::fprintf(stderr, "bench_libro: la carga no muestra el libro entero con recibos\n");
        return 1;
    }
    for (int round = 0; round < ROUNDS; ++round) {
        benchmark::RegisterBenchmark("libro/primer_cuadro", primer_cuadro)
            ->MinTime(0.2)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("libro/sin_cambios", sin_cambios)
            ->MinTime(0.1)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    bench_util::RoundReporter reporter(bench_util::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double primero = reporter.median("libro/primer_cuadro");
    const double quieto = reporter.median("libro/sin_cambios");
    benchmark::Shutdown();
    std::printf("\n%-52s %12s\n", "pestaña del libro, 10.000 actas, 1040 x 680", "mediana (ms)");
    std::printf("%-52s %12.2f\n", "primer cuadro al cambiar a la pestaña", primero);
    std::printf("%-52s %12.2f\n", "cuadro sin cambios", quieto);
    std::printf("%-52s %12.0f\n", "tope del primer cuadro", TOPE_MS);
    if (primero == 0 || quieto == 0) return 0;  // filtered out: nothing to compare
    return primero <= TOPE_MS ? 0 : 1;
}
