// Auditing a 10,000-entry ledger against the bare strict Ed25519 verification rate of one core,
// measured in the same run. An act costs two verifications (the chain's and the officer's), and
// the checks spread over the cores, so the audit keeps pace when its entries per second reach
// cores × half the verification rate; it must reach 0.7 of that. "Cores" is what the machine
// gives with all of them busy: the same share-nothing work (libsodium's check of one
// signature over and over) timed on one thread and on every core at once. A machine whose
// cores slow down when all are busy would otherwise charge its own scaling to the audit. The
// audit held to one thread is printed beside it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.hpp"
#include "dastrel_core/lotes.hpp"
#include "dastrel_core/registro.hpp"
#include "dastrel_core/verify.hpp"
#include "platform_crypto/crypto.hpp"

namespace {

using namespace dastrel_core;

constexpr std::size_t ENTRADAS = 10000;
constexpr int RONDAS = 7;

std::array<std::uint8_t, 32> bytes32(std::uint8_t b) {
    std::array<std::uint8_t, 32> a{};
    a.fill(b);
    return a;
}

// One hand-over, one delegation, the rest acts by the delegated officer.
const fork_proof::LogFirmado& libro() {
    static const fork_proof::LogFirmado log = [] {
        Registro r = Registro::nuevo("asamblea", SemillaCadena(bytes32(1)));
        std::vector<Par> guardianes;
        for (std::uint8_t i = 0; i < 3; ++i) guardianes.push_back(Par::from_seed(bytes32(10 + i)));
        std::vector<Llave32> llaves;
        for (const auto& g : guardianes) llaves.push_back(g.public_key());
        r.gestion_genesis(llaves, 2, 0, guardianes);
        const Par oficial = Par::from_seed(bytes32(20));
        r.delegar_autorizada(
            tipos::Delegacion{oficial.public_key(), "asamblea", 0, tipos::SIN_FIN, {}}.firmar(
                std::span<const Par>(guardianes).first(2)));
        while (r.longitud() < ENTRADAS) {
            tipos::Acto a;
            a.serie = "asamblea";
            a.tipo = "acta-asamblea";
            a.contenido = platform::crypto::blake3(std::to_string(r.longitud()));
            a.fecha = 1783000000 + r.longitud();
            a.referencias = {bytes32(7)};
            r.asentar(oficial, a);
        }
        return r.log();
    }();
    return log;
}

struct Caso {
    Llave32 llave;
    Hash32 digest;
    Firma64 firma;
};

// Many different keys, digests and signatures, as an audit meets them.
const std::vector<Caso>& casos() {
    static const std::vector<Caso> v = [] {
        std::vector<Caso> out;
        for (std::uint8_t i = 0; i < 64; ++i) {
            const Par par = Par::from_seed(bytes32(100 + i));
            const Hash32 digest = platform::crypto::blake3(std::to_string(i));
            out.push_back({par.public_key(), digest, firmar_hash(par, digest)});
        }
        return out;
    }();
    return v;
}

// One thread.
void verificacion_estricta(benchmark::State& state) {
    const auto& cs = casos();
    std::size_t i = 0;
    for (auto _ : state) {
        const Caso& c = cs[i++ % cs.size()];
        benchmark::DoNotOptimize(verificar_hash(c.llave, c.digest, c.firma));
    }
}

constexpr std::size_t POR_HILO = 600;

// `hilos` threads at once, each checking one signature POR_HILO times through libsodium alone:
// they share nothing, so the time says how the machine scales.
void escala(benchmark::State& state, unsigned hilos) {
    const Caso& c = casos().front();
    for (auto _ : state) {
        std::vector<std::jthread> trabajo;
        for (unsigned h = 0; h < hilos; ++h)
            trabajo.emplace_back([&c] {
                for (std::size_t i = 0; i < POR_HILO; ++i)
                    benchmark::DoNotOptimize(platform::crypto::ed25519_verify_strict(
                        c.llave, platform::crypto::ByteView(c.digest.data(), c.digest.size()),
                        c.firma));
            });
    }
}

void auditar(benchmark::State& state, unsigned hilos) {
    const auto& log = libro();
    for (auto _ : state) {
        auto res = verify::verificar_registro(log, "asamblea", {}, hilos);
        if (!res || res->actos != ENTRADAS - 2)
            state.SkipWithError("el libro no pasa la auditoría");
        benchmark::DoNotOptimize(res);
    }
}

}  // namespace

int main(int argc, char** argv) {
    libro();  // built before any timing
    // As many threads as the audit takes when left to choose.
    const unsigned nucleos = dastrel_core::nucleos();
    // The five take turns round after round, so that load that comes and goes on the machine
    // falls on all of them alike; their medians are compared.
    for (int r = 0; r < RONDAS; ++r) {
        benchmark::RegisterBenchmark("verificacion_estricta", verificacion_estricta)->MinTime(0.1);
        benchmark::RegisterBenchmark("escala_un_hilo", escala, 1u)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("escala_todos", escala, nucleos)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("auditoria", auditar, 0u)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("auditoria_un_hilo", auditar, 1u)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    bench_util::RoundReporter informe(bench_util::Clock::Cpu);
    benchmark::RunSpecifiedBenchmarks(&informe);
    benchmark::Shutdown();

    using bench_util::Clock;
    const double verif_ns = informe.median("verificacion_estricta", Clock::Cpu);
    // The scaling runs and the audits report milliseconds.
    const double un_hilo_ms = informe.median("escala_un_hilo", Clock::Real);
    const double todos_ms = informe.median("escala_todos", Clock::Real);
    const double audit_ns = informe.median("auditoria", Clock::Real) * 1e6;
    const double uno_ns = informe.median("auditoria_un_hilo", Clock::Real) * 1e6;
    if (verif_ns == 0 || un_hilo_ms == 0 || todos_ms == 0 || audit_ns == 0)
        return 0;  // filtered out: nothing to compare
    const double efectivos = nucleos * un_hilo_ms / todos_ms;
    const double verif = 1e9 / verif_ns;
    const double audit = ENTRADAS * 1e9 / audit_ns;
    const double eficiencia = audit / (efectivos * verif / 2.0);
    std::printf("núcleos: %u, que ocupados todos rinden como %.2f\n", nucleos, efectivos);
    std::printf("verificaciones estrictas por segundo en un núcleo (mediana): %.0f\n", verif);
    std::printf("entradas auditadas por segundo (mediana): %.0f\n", audit);
    if (uno_ns > 0)
        std::printf("entradas auditadas por segundo en un solo hilo (mediana): %.0f\n",
                    ENTRADAS * 1e9 / uno_ns);
    std::printf("eficiencia de la auditoría: %.3f de núcleos × verificaciones / 2 (mínimo 0.7)\n",
                eficiencia);
    return eficiencia >= 0.7 ? 0 : 1;
}
