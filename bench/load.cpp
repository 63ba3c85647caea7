// Loading the window's model from a community whose book holds 10,000 entered minutes, next
// to the audit of the same book alone in the same run. Loading audits the book once and adds
// only reading and decoding the store and building the rows, so it must cost at most 1.25
// times the audit. The second load has a witness head covering the whole book, so that every
// row also gets its receipt token.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dastrel_core/verify.hpp"
#include "libro_grande.hpp"
#include "velmora_app_orvane/modelo.hpp"
#include "velmora_muestra/muestra.hpp"
#include "velmora_store/almacen.hpp"

namespace {

namespace fs = std::filesystem;
namespace modelo = velmora_app_orvane::modelo;

using bench_util::ASIENTOS;
constexpr double TOPE = 1.25;

// Written once, before any timing.
const bench_util::LibroGrande& almacenes() {
    static const bench_util::LibroGrande a;
    return a;
}

void BM_Auditoria(benchmark::State& state) {
    const auto& a = almacenes();
    auto libro = velmora_store::Almacen{a.sin_testigo}.libro();
    if (!a.listo || !libro) return state.SkipWithError("no hay almacén de prueba");
    for (auto _ : state) {
        auto res = dastrel_core::verify::verificar_registro(libro->log(), "asamblea", {});
        if (!res || res->actos != ASIENTOS) state.SkipWithError("el libro no pasa la auditoría");
        benchmark::DoNotOptimize(res);
    }
}

void cargar(benchmark::State& state, const fs::path& dir, bool con_recibos) {
    if (!almacenes().listo) return state.SkipWithError("no hay almacén de prueba");
    for (auto _ : state) {
        auto m = modelo::cargar_en(dir, modelo::PESTANA_LIBRO, std::nullopt);
        if (!m.libro_verde || m.actas.size() != ASIENTOS ||
            m.actas.back().token.has_value() != con_recibos)
            state.SkipWithError("la carga no muestra el libro entero");
        benchmark::DoNotOptimize(m);
    }
}

void BM_Carga(benchmark::State& state) {
    cargar(state, almacenes().sin_testigo, false);
}

void BM_CargaConRecibos(benchmark::State& state) {
    cargar(state, almacenes().con_testigo, true);
}

BENCHMARK(BM_Auditoria)->Unit(benchmark::kMillisecond)->Repetitions(11)->ReportAggregatesOnly(true);
BENCHMARK(BM_Carga)->Unit(benchmark::kMillisecond)->Repetitions(11)->ReportAggregatesOnly(true);
BENCHMARK(BM_CargaConRecibos)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(11)
    ->ReportAggregatesOnly(true);

// Keeps the median wall time of each benchmark, in milliseconds.
class Medianas : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.aggregate_name == "median" && !r.error_occurred)
                ms[r.run_name.function_name] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ms;
};

}  // namespace

int main(int argc, char** argv) {
    const auto& a = almacenes();
    if (!a.listo) {
        std::fprintf(stderr, "bench_load: no pude escribir el almacén de muestra\n");
        return 1;
    }
    // Repetitions of the three take turns, so that a busy moment of the machine does not fall
    // on one of them alone.
    std::vector<char*> args(argv, argv + argc);
    std::string turnos = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, turnos.data());
    int n = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    Medianas informe;
    benchmark::RunSpecifiedBenchmarks(&informe);
    benchmark::Shutdown();
    if (!informe.ms.count("BM_Auditoria")) return 0;  // filtered out: nothing to compare
    const double auditoria = informe.ms["BM_Auditoria"];
    std::printf("auditoría del libro de %llu actas (mediana): %.1f ms\n",
                static_cast<unsigned long long>(ASIENTOS), auditoria);
    bool bien = true;
    for (const char* nombre : {"BM_Carga", "BM_CargaConRecibos"}) {
        if (!informe.ms.count(nombre)) continue;
        const double carga = informe.ms[nombre];
        const double razon = carga / auditoria;
        std::printf("%s (mediana): %.1f ms, %.3f veces la auditoría (máximo %.2f)\n", nombre, carga,
                    razon, TOPE);
        bien = bien && razon <= TOPE;
    }
    return bien ? 0 : 1;
}
