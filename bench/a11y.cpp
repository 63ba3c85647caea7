// What the accessibility bridge costs a frame while no screen reader listens: a full frame of
// a 400-node view with semantics (labelled buttons and tabs) with the null adapter and with
// the AT-SPI2 bridge, next to the same frame with the tree built (an assistive technology
// listening), and the bridge's offer alone. On the fake window and GPU back ends.
//
// The bridge's per-frame cost with nobody listening must stay below a thousandth of a frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench_util.hpp"
#include "pila_ui.hpp"
#include "platform_a11y/atspi.hpp"

namespace {

using orvane_compositor::View;
namespace flex = platform::flex;
using bench_util::caja;

// Rows of tabs and labelled buttons, each button a role container around a clickable text.
struct AppSemantica : orvane_ui::AppDefaults<int, int> {
    static constexpr std::string_view TITULO = "banco a11y";
    static constexpr std::uint32_t ANCHO = 1040;
    static constexpr std::uint32_t ALTO = 680;
    static int init(const orvane_ui::Handle<int>&) { return 0; }
    static View<int> view(const int& m) {
        std::vector<View<int>> filas;
        for (int f = 0; f < 25; ++f) {
            std::vector<View<int>> celdas;
            for (int c = 0; c < 7; ++c) {
                std::vector<View<int>> dentro;
                dentro.push_back(View<int>{}
                                     .style(caja(60, 18))
                                     .text("acción " + std::to_string(c), 11, {1, 1, 1, 1})
                                     .on_click(c));
                celdas.push_back(View<int>{}
                                     .style(caja(70, 24))
                                     .role(0)
                                     .aria_label("acción " + std::to_string(f * 7 + c))
                                     .background({0.2f, 0.3f, 0.5f, 1})
                                     .children(std::move(dentro)));
            }
            celdas.push_back(View<int>{}
                                 .style(caja(60, 24))
                                 .role(7)
                                 .aria_pressed(f == m % 25)
                                 .aria_label("pestaña " + std::to_string(f)));
            flex::Style s = caja(1040, 26);
            s.gap = {flex::Dimension::points(2), flex::Dimension::points(0)};
            filas.push_back(View<int>{}.style(s).children(std::move(celdas)));
        }
        flex::Style raiz = caja(1040, 680);
        raiz.flex_direction = flex::FlexDirection::Column;
        return View<int>{}.style(raiz).children(std::move(filas));
    }
    static int update(int m, int msg, const orvane_ui::Handle<int>&) { return m + msg + 1; }
    static std::optional<int> on_key(const int&, const orvane_entrada::KeyEvent&) {
        return std::nullopt;
    }
};

struct Pila : bench_util::PilaUi<AppSemantica> {
    explicit Pila(orvane_ui::A11yFactory fabrica)
        : PilaUi(orvane_ui::RuntimeOptions{std::move(fabrica)}) {}
    void marco() {
        rt->dispatch_model(1);
        loop->pump(*rt);
    }
};

void BM_MarcoAdaptadorNulo(benchmark::State& state) {
    Pila p(orvane_ui::null_adapter);
    for (auto _ : state) p.marco();
}
BENCHMARK(BM_MarcoAdaptadorNulo)->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_MarcoPuenteSinLector(benchmark::State& state) {
    Pila p(orvane_ui::atspi_adapter);
    if (p.rt->state()->a11y->active()) state.SkipWithError("hay un lector de pantalla activo");
    for (auto _ : state) p.marco();
}
BENCHMARK(BM_MarcoPuenteSinLector)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// What the bridge skips: the same frame with the tree built for a listening client.
void BM_MarcoConArbol(benchmark::State& state) {
    auto puente = std::make_shared<platform::a11y::TestBridge>();
    Pila p([puente](platform::a11y::EventSink s) {
        return std::make_unique<platform::a11y::TestAdapter>(puente, std::move(s));
    });
    puente->request_initial_tree();
    p.loop->pump(*p.rt);
    for (auto _ : state) p.marco();
    state.counters["arboles"] = double(puente->updates().size());
}
BENCHMARK(BM_MarcoConArbol)->Unit(benchmark::kMicrosecond)->Repetitions(5);

// The bridge's whole per-frame work with nobody listening: the offer of the tree.
void BM_OfertaSinLector(benchmark::State& state) {
    auto puente = platform::a11y::atspi::bridge([](platform::a11y::Event) {});
    int construidos = 0;
    const auto construir = [&] {
        ++construidos;
        return platform::a11y::TreeUpdate{};
    };
    for (auto _ : state) {
        puente->update_if_active(construir);
        benchmark::ClobberMemory();
    }
    if (construidos != 0) state.SkipWithError("el puente construyó el árbol sin lector");
}
BENCHMARK(BM_OfertaSinLector)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    // No session bus: no desktop can switch a screen reader on during the measurement.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    benchmark::Initialize(&argc, argv);
    bench_util::RoundReporter reporter(bench_util::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double nulo = reporter.median("BM_MarcoAdaptadorNulo");
    const double puente = reporter.median("BM_MarcoPuenteSinLector");
    const double arbol = reporter.median("BM_MarcoConArbol");
    const double oferta = reporter.median("BM_OfertaSinLector");
    const double parte = nulo > 0 ? oferta / nulo : 1;
    std::printf("marco, adaptador nulo (mediana):        %10.1f µs\n", nulo);
    std::printf("marco, puente sin lector (mediana):     %10.1f µs\n", puente);
    std::printf("marco, árbol construido (mediana):      %10.1f µs\n", arbol);
    std::printf("oferta del puente sin lector (mediana): %10.4f µs\n", oferta);
    std::printf("parte del marco: %.6f (límite 0.001) %s\n", parte,
                parte <= 0.001 ? "cumple" : "NO CUMPLE");
    benchmark::Shutdown();
    return parte <= 0.001 ? 0 : 1;
}
