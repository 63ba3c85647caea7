// The secret tally of a point that holds many envelopes of one voter, as a damaged or hostile
// assembly file may: 40 and 4,000 commitments, each with its opening, the openings listed in
// the reverse order (so a tally that searched the openings for each commitment would walk
// nearly all of them), and the same with openings whose salts open nothing. Beside them, the
// window's whole load of a store whose sealed point holds those 40 or 4,000 envelopes. The
// tally is linear in the ballots, so 4,000 must cost at most TOPE times 100 × the cost of 40,
// for each of the three. Rounds take turns; their medians are compared.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.hpp"
#include "velmora_app_orvane/modelo.hpp"
#include "velmora_core/asamblea.hpp"
#include "velmora_muestra/muestra.hpp"
#include "velmora_store/almacen.hpp"

namespace {

namespace fs = std::filesystem;
namespace modelo = velmora_app_orvane::modelo;
using velmora_core::voto::Apertura;
using velmora_core::voto::Compromiso;
using velmora_core::voto::Secreta;
using velmora_core::voto::Sentido;
using velmora_core::voto::Votacion;

constexpr int POCOS = 40;
constexpr int MUCHOS = 4000;
constexpr double TOPE = 2.0;
constexpr int RONDAS = 5;

velmora_core::Hash32 sal(int i, std::uint8_t marca) {
    velmora_core::Hash32 s{};
    s[0] = marca;
    s[1] = static_cast<std::uint8_t>(i);
    s[2] = static_cast<std::uint8_t>(i >> 8);
    return s;
}

// `n` envelopes of `par` on `propuesta`, the openings in the reverse order; with `abren` false
// every opening carries a salt that opens nothing.
Secreta sobres(const keloma_core::identity::Keypair& par, const velmora_core::Hash32& propuesta,
               int n, bool abren) {
    Secreta s;
    for (int i = 0; i < n; ++i) {
        const auto sentido = static_cast<Sentido>(i % 3);
        s.compromisos.push_back(Compromiso::depositar(par, propuesta, sentido, sal(i, 1)));
    }
    for (int i = n - 1; i >= 0; --i)
        s.aperturas.push_back(
            Apertura{par.identity_id(), static_cast<Sentido>(i % 3), sal(i, abren ? 1 : 2)});
    return s;
}

// The sample store with `n` envelopes of ana on its sealed point "2", ana and beto present.
struct Almacenes {
    fs::path raiz;
    fs::path dir[2];
    bool listo = false;
    Almacenes() {
        std::string plantilla = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
        if (!::mkdtemp(plantilla.data())) return;
        raiz = plantilla;
        const int cuantos[2] = {POCOS, MUCHOS};
        for (int k = 0; k < 2; ++k) {
            dir[k] = raiz / std::to_string(cuantos[k]);
            if (!velmora_muestra::escribir_muestra(dir[k])) return;
            velmora_store::Almacen a{dir[k]};
            auto id = a.actual();
            if (!id) return;
            auto asamblea = a.asamblea(*id);
            auto ana = a.keypair("ana");
            auto beto = a.keypair("beto");
            if (!asamblea || !ana || !beto || asamblea->deliberaciones.size() < 2) return;
            asamblea->asiste(*ana);
            asamblea->asiste(*beto);
            auto& d = asamblea->deliberaciones[1];
            d.votacion = Votacion{sobres(*ana, d.propuesta, cuantos[k], true)};
            if (!a.guardar_asamblea(*asamblea)) return;
        }
        listo = true;
    }
    ~Almacenes() {
        std::error_code ec;
        if (!raiz.empty()) fs::remove_all(raiz, ec);
    }
};

const Almacenes& almacenes() {
    static const Almacenes a;
    return a;
}

const keloma_core::identity::Keypair& votante() {
    static const auto par =
        keloma_core::identity::Keypair::from_seed(velmora_muestra::semilla_fija("ana"));
    return par;
}

const velmora_core::Hash32 PROPUESTA{7};

void escrutar(benchmark::State& state, int n, bool abren) {
    const Votacion v{sobres(votante(), PROPUESTA, n, abren)};
    const std::vector<keloma_core::identity::IdentityId> presentes{votante().identity_id()};
    // One of each choice counts when the envelopes open; none does when they do not.
    const std::uint32_t contados = abren ? 1 : 0;
    for (auto _ : state) {
        const auto e = v.escrutar(PROPUESTA, presentes);
        if (e.a_favor + e.en_contra + e.abstenciones != contados ||
            e.sin_contar != static_cast<std::uint32_t>(n) - contados)
            state.SkipWithError("el escrutinio no da lo esperado");
        benchmark::DoNotOptimize(e);
    }
}

void cargar(benchmark::State& state, int k) {
    const auto& a = almacenes();
    if (!a.listo) return state.SkipWithError("no hay almacén de prueba");
    const int n = k == 0 ? POCOS : MUCHOS;
    for (auto _ : state) {
        auto m = modelo::cargar_en(a.dir[k], modelo::PESTANA_REUNION, "ana");
        if (m.puntos.size() < 2 || m.puntos[1].no_cuentan != static_cast<std::uint32_t>(n) - 1)
            state.SkipWithError("la carga no escruta los sobres");
        benchmark::DoNotOptimize(m);
    }
}

std::string nombre(const char* que, int n) {
    return std::string(que) + "/" + std::to_string(n);
}

}  // namespace

int main(int argc, char** argv) {
    if (!almacenes().listo) {
        std::fprintf(stderr, "bench_escrutinio: no pude escribir el almacén de muestra\n");
        return 1;
    }
    for (int r = 0; r < RONDAS; ++r) {
        for (const int n : {POCOS, MUCHOS}) {
            benchmark::RegisterBenchmark(nombre("escrutar_abiertos", n).c_str(), escrutar, n, true)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(nombre("escrutar_mal_abiertos", n).c_str(), escrutar, n,
                                         false)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(nombre("cargar", n).c_str(), cargar, n == POCOS ? 0 : 1)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::Initialize(&argc, argv);
    bench_util::RoundReporter informe(bench_util::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&informe);
    benchmark::Shutdown();

    bool bien = true;
    for (const char* que : {"escrutar_abiertos", "escrutar_mal_abiertos", "cargar"}) {
        const double pocos = informe.median(nombre(que, POCOS));
        const double muchos = informe.median(nombre(que, MUCHOS));
        if (pocos == 0 || muchos == 0) continue;  // filtered out: nothing to compare
        const double razon = muchos / (100.0 * pocos);
        std::printf("%s (mediana): %d sobres %.3f ms, %d sobres %.3f ms, %.2f veces 100 × %d "
                    "(máximo %.1f)\n",
                    que, POCOS, pocos, MUCHOS, muchos, razon, POCOS, TOPE);
        bien = bien && razon <= TOPE;
    }
    return bien ? 0 : 1;
}
