// The program's start-up on the sample store, from spawning the process to its first present,
// next to a bare SDL2 + Vulkan program that presents one cleared frame, both on one private X
// server in the same run. Runs of the two take turns so that load coming and going on the
// machine falls on both alike; their medians are compared, and the program must stay within
// twice the reference. The time each process spent on the CPU up to its first present is
// printed beside the wall time, and the program's own marks show where its time went.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/xvfb.hpp"
#include "velmora_muestra/muestra.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

constexpr int RONDAS = 7;
constexpr double TOPE = 2.0;
constexpr auto PLAZO = std::chrono::seconds(30);
constexpr const char* MARCA = "[orvane-timing] ";

struct Arranque {
    double ms = 0;      // spawn to the first present's mark, wall clock
    double cpu_ms = 0;  // CPU time of the process's threads by then
    // Each of the program's marks, in milliseconds after the spawn.
    std::vector<std::pair<std::string, double>> marcas;
};

std::map<std::string, std::vector<Arranque>>& arranques() {
    static std::map<std::string, std::vector<Arranque>> a;
    return a;
}

fs::path raiz;

// CPU time of the whole process so far, threads that have already ended included (the
// kernel adds theirs to the process's account), in milliseconds; clock ticks are its grain.
double cpu_ms_de(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string linea;
    if (!std::getline(f, linea)) return 0;
    // The fields after the command's name, which ends at the last parenthesis.
    std::istringstream campos(linea.substr(linea.rfind(')') + 2));
    std::vector<std::string> v{std::istream_iterator<std::string>(campos), {}};
    if (v.size() < 13) return 0;
    const double ticks = std::stod(v[11]) + std::stod(v[12]);  // utime, stime
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

long long epoch_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// SIGTERM, and SIGKILL for a process that has not ended 5 s later.
void terminar(pid_t pid) {
    kill(pid, SIGTERM);
    int estado = 0;
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, &estado, WNOHANG) == pid) return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &estado, 0);
}

// Starts `programa` with the timing marks on and reads its standard error until its first
// present; the process is then ended.
std::optional<Arranque> arrancar(const std::string& programa, std::string& error) {
    int tubo[2];
    if (pipe(tubo) != 0) {
        error = "pipe";
        return std::nullopt;
    }
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addclose(&acciones, tubo[0]);
    posix_spawn_file_actions_adddup2(&acciones, tubo[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&acciones, tubo[1]);
    posix_spawn_file_actions_addopen(&acciones, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(programa.c_str()), nullptr};
    pid_t pid = -1;
    const long long epoch0 = epoch_ms();
    const auto t0 = Reloj::now();
    const int r = posix_spawn(&pid, programa.c_str(), &acciones, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&acciones);
    close(tubo[1]);
    if (r != 0) {
        close(tubo[0]);
        error = "no pude lanzar " + programa;
        return std::nullopt;
    }
    Arranque a;
    std::string pendiente, linea;
    bool visto = false;
    while (!visto) {
        const auto resta = PLAZO - (Reloj::now() - t0);
        if (resta <= Reloj::duration::zero()) {
            error = "sin primer present en 30 s";
            break;
        }
        pollfd p{tubo[0], POLLIN, 0};
        if (poll(&p, 1,
                 int(std::chrono::duration_cast<std::chrono::milliseconds>(resta).count())) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = read(tubo[0], buf, sizeof buf);
        if (n <= 0) {
            error = "terminó antes del primer present";
            break;
        }
        const auto ahora = Reloj::now();
        pendiente.append(buf, size_t(n));
        size_t fin;
        while ((fin = pendiente.find('\n')) != std::string::npos) {
            linea = pendiente.substr(0, fin);
            pendiente.erase(0, fin + 1);
            const size_t m = linea.find(MARCA);
            if (m == std::string::npos) continue;
            const std::string resto = linea.substr(m + std::char_traits<char>::length(MARCA));
            const size_t e = resto.find(" epoch_ms=");
            if (e == std::string::npos) continue;
            const std::string etiqueta = resto.substr(0, e);
            a.marcas.emplace_back(etiqueta, double(std::stoll(resto.substr(e + 10)) - epoch0));
            if (etiqueta == "primer-present") {
                a.ms = std::chrono::duration<double, std::milli>(ahora - t0).count();
                a.cpu_ms = cpu_ms_de(pid);
                visto = true;
                break;
            }
        }
    }
    terminar(pid);
    close(tubo[0]);
    if (!visto) return std::nullopt;
    return a;
}

// Each iteration is one start-up; `cache_fria` empties the program's cache directory first.
void medir(benchmark::State& state, std::string nombre, std::string programa, bool cache_fria) {
    for (auto _ : state) {
        if (cache_fria) {
            std::error_code ec;
            fs::remove_all(raiz / "cache", ec);
        }
        std::string error;
        auto a = arrancar(programa, error);
        if (!a) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(a->ms / 1e3);
        state.counters["cpu_ms"] = a->cpu_ms;
        arranques()[nombre].push_back(std::move(*a));
    }
}

double mediana(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double mediana_de(const std::vector<Arranque>& a, double Arranque::*campo) {
    std::vector<double> v;
    for (const Arranque& x : a) v.push_back(x.*campo);
    return mediana(v);
}

// Median time of each of the program's marks after the spawn, in the order it writes them.
void imprimir_marcas(const std::vector<Arranque>& a) {
    if (a.empty()) return;
    std::printf("marcas del programa (mediana, ms desde el lanzamiento):\n");
    for (size_t i = 0; i < a.front().marcas.size(); ++i) {
        const std::string& etiqueta = a.front().marcas[i].first;
        std::vector<double> v;
        for (const Arranque& x : a)
            if (i < x.marcas.size() && x.marcas[i].first == etiqueta)
                v.push_back(x.marcas[i].second);
        std::printf("  %-24s %6.0f\n", etiqueta.c_str(), mediana(v));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string plantilla = (fs::temp_directory_path() / "velmora-bench-startup-XXXXXX").string();
    if (!::mkdtemp(plantilla.data())) return 1;
    raiz = plantilla;
    if (!velmora_muestra::escribir_muestra(raiz / "muestra")) {
        std::fprintf(stderr, "bench_startup: no pude escribir el almacén de muestra\n");
        return 1;
    }
    platform::gpu::test_support::Xvfb xvfb;  // sets DISPLAY for the children
    if (!xvfb.ok()) {
        std::fprintf(stderr, "bench_startup: no pude arrancar Xvfb\n");
        return 1;
    }
    // The children find the store, their own caches and an empty configuration under the
    // run's directory, so that nothing of the user's changes what they do.
    setenv("VELMORA_HOME", (raiz / "muestra").c_str(), 1);
    setenv("XDG_CACHE_HOME", (raiz / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (raiz / "config").c_str(), 1);
    setenv("ORVANE_TIMING", "1", 1);

    // One start-up of each, untimed: the disk cache holds the libraries afterwards and the
    // program's own caches are written as after its first run on a machine.
    for (const char* p : {VELMORA_PROGRAMA, VELMORA_REFERENCIA}) {
        std::string error;
        if (!arrancar(p, error)) {
            std::fprintf(stderr, "bench_startup: %s: %s\n", p, error.c_str());
            return 1;
        }
    }
    for (int r = 0; r < RONDAS; ++r) {
        benchmark::RegisterBenchmark("programa", medir, std::string("programa"),
                                     std::string(VELMORA_PROGRAMA), false)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("referencia", medir, std::string("referencia"),
                                     std::string(VELMORA_REFERENCIA), false)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("programa_sin_cache", medir, std::string("programa_sin_cache"),
                                     std::string(VELMORA_PROGRAMA), true)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(raiz, ec);

    auto& a = arranques();
    for (const char* n : {"programa", "programa_sin_cache", "referencia"})
        if (!a[n].empty())
            std::printf("%s: primer present a %.0f ms (mediana de %zu), %.0f ms de CPU\n", n,
                        mediana_de(a[n], &Arranque::ms), a[n].size(),
                        mediana_de(a[n], &Arranque::cpu_ms));
    imprimir_marcas(a["programa"]);
    if (a["programa"].empty() || a["referencia"].empty()) return 0;  // filtered out
    const double razon =
        mediana_de(a["programa"], &Arranque::ms) / mediana_de(a["referencia"], &Arranque::ms);
    const double razon_cpu = mediana_de(a["programa"], &Arranque::cpu_ms) /
                             mediana_de(a["referencia"], &Arranque::cpu_ms);
    std::printf(
        "el programa tarda %.2f veces la referencia hasta el primer present "
        "(máximo %.1f); en CPU, %.2f veces\n",
        razon, TOPE, razon_cpu);
    return razon <= TOPE ? 0 : 1;
}
