// The performance report and the boundary report.
#include "orvane_ui/perf.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <utility>

#include "orvane_hal/aviso.hpp"
#include "orvane_ui/alloc.hpp"
#include "orvane_ui/interruptores.hpp"
#include "orvane_ui/switch_rules.hpp"

namespace orvane_ui::eventloop::perf {

namespace {

std::atomic<std::uint64_t> TAM_VIEW{0};
std::atomic<std::uint64_t> CENSO_NODOS{0};
std::atomic<std::uint64_t> CENSO_RAROS{0};
std::atomic<bool> CENSO_HECHO{false};

// RETENIDOS and OCLUIDOS as the previous report saw them.
std::atomic<std::uint64_t> PREVIO_RETENIDOS{0};
std::atomic<std::uint64_t> PREVIO_OCLUIDOS{0};

// Main thread only.
std::vector<Muestra> BUF;
bool BUF_EN_USO = false;
std::optional<Reloj::time_point> FIN_PREVIO;
double OTROS = 0.0;
std::uint64_t CUADROS_HINT = 0;

std::string fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}
std::string f0(double v) {
    return fmt("%.0f", v);
}

struct Estadistica {
    double media = 0, p95 = 0;
};

template <class F>
Estadistica estadistica(std::span<const Muestra> m, F campo) {
    std::vector<double> v;
    v.reserve(m.size());
    double suma = 0;
    for (const Muestra& s : m) {
        v.push_back(double(campo(s)));
        suma += v.back();
    }
    std::sort(v.begin(), v.end());
    const double q = 0.95 * double(v.size());
    const auto idx = std::min<std::size_t>(v.size() - 1, q > 0 ? std::size_t(q) : 0);
    return {suma / double(v.size()), v[idx]};
}

std::string par(const Estadistica& e) {
    return f0(e.media) + "/" + f0(e.p95);
}

std::uint64_t crecimiento(std::atomic<std::uint64_t>& previo, std::uint64_t actual) {
    const std::uint64_t antes = previo.exchange(actual);
    return actual > antes ? actual - antes : 0;
}

}  // namespace

void set_tam_view(std::uint64_t bytes) {
    TAM_VIEW.store(bytes, std::memory_order_relaxed);
}

void set_censo(std::uint64_t nodos, std::uint64_t raros) {
    CENSO_NODOS.store(nodos, std::memory_order_relaxed);
    CENSO_RAROS.store(raros, std::memory_order_relaxed);
}

bool tomar_censo() {
    return !CENSO_HECHO.exchange(true);
}

std::optional<Reloj::time_point>& fin_previo() {
    return FIN_PREVIO;
}

void sumar_otros(double micros) {
    OTROS += micros;
}

double tomar_otros() {
    return std::exchange(OTROS, 0.0);
}

CronometroOtros::CronometroOtros() {
    if (activo()) inicio_ = Reloj::now();
}

CronometroOtros::~CronometroOtros() {
    if (inicio_) sumar_otros(micros(*inicio_, Reloj::now()));
}

std::optional<std::string> linea(std::span<const Muestra> m, std::uint64_t retenidos,
                                 std::uint64_t ocluidos) {
    if (m.empty()) return std::nullopt;
    const std::size_t n = m.size();
    const std::string ns = std::to_string(n);
    std::uint64_t nodes = 0;
    std::size_t lr = 0, mr = 0, lc = 0, salteados = 0, over_hits = 0;
    for (const Muestra& s : m) {
        nodes = std::max(nodes, s.nodes);
        lr += s.layout_reused;
        mr += s.mount_recycled;
        lc += s.layout_recycled;
        salteados += s.skipped;
        over_hits += s.over_cache_hit;
    }
    const auto total = estadistica(m, [](const Muestra& s) { return s.total; });
    const auto entre = estadistica(m, [](const Muestra& s) { return s.entre; });
    const auto eventos = estadistica(m, [](const Muestra& s) { return s.eventos; });
    const auto acquire = estadistica(m, [](const Muestra& s) { return s.acquire; });
    const double ocio = std::max(entre.media - eventos.media, 0.0);
    const double pared = entre.media + acquire.media + total.media;
    const double fps = pared > 0 ? 1'000'000.0 / pared : 0.0;

    std::string rare;
    const std::uint64_t cn = CENSO_NODOS.load(), cr = CENSO_RAROS.load();
    if (cn > 0)
        rare = " rare=" + std::to_string(cr) + "/" + std::to_string(cn) + "(" +
               f0(double(cr) * 100.0 / double(cn)) + "%)";

    std::string l = "[orvane-perf] n=" + ns + " nodes=" + std::to_string(nodes) +
                    " View=" + std::to_string(TAM_VIEW.load()) + "B" + rare;
    l += " | total " + par(total);
    l += " | view " + par(estadistica(m, [](const Muestra& s) { return s.view; }));
    l += " mount " + par(estadistica(m, [](const Muestra& s) { return s.mount; }));
    l += " layout " + par(estadistica(m, [](const Muestra& s) { return s.layout; }));
    l += " paint " + par(estadistica(m, [](const Muestra& s) { return s.paint; }));
    l += " raster " + par(estadistica(m, [](const Muestra& s) { return s.raster; }));
    l += " gpu " + par(estadistica(m, [](const Muestra& s) { return s.gpu; }));
    l += " present " + par(estadistica(m, [](const Muestra& s) { return s.present; }));
    l += " µs (media/p95) | pared " + f0(pared) + " = entre " + par(entre) + " (eventos " +
         f0(eventos.media) + " + ocio " + f0(ocio) + ") + acquire " + par(acquire) + " + total " +
         f0(total.media) + " ⇒ " + fmt("%.1f", fps) + " fps";
    l += " | layout-reuso " + std::to_string(lr) + "/" + ns + " mount-reciclo " +
         std::to_string(mr) + "/" + ns + " layout-reciclo " + std::to_string(lc) + "/" + ns;
    if (salteados > 0 || retenidos > 0 || ocluidos > 0)
        l += " | salteados " + std::to_string(salteados) + "/" + ns + " retenidos " +
             std::to_string(retenidos) + " tapados " + std::to_string(ocluidos);
    const Muestra& a = m.front();
    const Muestra& z = m.back();
    if (z.cache_hits + z.cache_misses != a.cache_hits + a.cache_misses)
        l += " | boundary " + std::to_string(z.cache_hits - a.cache_hits) + " hits / " +
             std::to_string(z.cache_misses - a.cache_misses) + " miss";
    const double op = estadistica(m, [](const Muestra& s) { return s.over_paint; }).media;
    const double ot = estadistica(m, [](const Muestra& s) { return s.over_tex; }).media;
    const double orr = estadistica(m, [](const Muestra& s) { return s.over_raster; }).media;
    const double sb = estadistica(m, [](const Muestra& s) { return s.submit; }).media;
    if (op + ot + orr + sb > 0)
        l += " | over-paint " + f0(op) + " over-tex " + f0(ot) + " over-raster " + f0(orr) +
             " over-cache " + std::to_string(over_hits) + "/" + ns + " submit " + f0(sb);
    if (alloc::ASIGNACIONES.load() == 0) {
        l += " | alloc n/a (cmake -DORVANE_PERF_ALLOC=ON)";
    } else {
        auto media = [&](auto campo) { return estadistica(m, campo).media; };
        const auto tot = estadistica(m, [](const Muestra& s) { return s.asignaciones[0]; });
        const double kb = media([](const Muestra& s) { return s.bytes[0]; }) / 1024.0;
        l += " | alloc " + par(tot) + " (" + f0(kb) + " KB) [";
        const char* nombres[4] = {"view", "mount", "layout", "paint"};
        double fase_a = 0, fase_b = 0;
        for (int k = 1; k <= 4; ++k) {
            const double na = media([k](const Muestra& s) { return s.asignaciones[k]; });
            const double nb = media([k](const Muestra& s) { return s.bytes[k]; });
            fase_a += na;
            fase_b += nb;
            l += std::string(nombres[k - 1]) + " " + f0(na) + "·" + f0(nb / 1024.0) + "K ";
        }
        l += "resto " + f0(std::max(tot.media - fase_a, 0.0)) + "·" +
             f0(std::max(kb - fase_b / 1024.0, 0.0)) + "K]";
    }
    return l;
}

void report(std::span<const Muestra> muestras) {
    const std::uint64_t k = crecimiento(PREVIO_RETENIDOS, RETENIDOS.load());
    const std::uint64_t c = crecimiento(PREVIO_OCLUIDOS, OCLUIDOS.load());
    if (auto l = linea(muestras, k, c)) orvane_hal::aviso::escribir(*l);
}

void submit(const Muestra& m) {
    const auto n = interval();
    if (!n) return;
    if (BUF_EN_USO) {
        orvane_hal::aviso::escribir("perf: buffer de muestras reentrado");
        std::abort();
    }
    BUF_EN_USO = true;
    BUF.push_back(m);
    if (BUF.size() >= *n) {
        report(BUF);
        BUF.clear();
    }
    BUF_EN_USO = false;
}

std::optional<std::string> bloque_boundaries(
    const std::vector<orvane_compositor::sugerencia::SugerenciaBoundary>& s) {
    const auto m = boundary_hint();
    if (!m) return std::nullopt;
    if (++CUADROS_HINT < *m) return std::nullopt;
    CUADROS_HINT = 0;
    if (s.empty()) return std::nullopt;
    std::uint64_t nodos = 0;
    for (const auto& x : s) nodos += x.count;
    std::string out = "[orvane] " + std::to_string(s.size()) + " subárbol(es) quieto(s), " +
                      std::to_string(nodos) +
                      " nodos que se repintan de gusto — poneles .repaint_boundary(clave):\n";
    for (const auto& x : s) out += orvane_compositor::sugerencia::describir(x) + "\n";
    return out;
}

void reportar_boundaries(const std::vector<orvane_compositor::sugerencia::SugerenciaBoundary>& s) {
    if (auto b = bloque_boundaries(s)) {
        std::cout << *b;
        std::cout.flush();
    }
}

std::optional<std::uint64_t> interval() {
    static const auto CELL = regla::leer<std::optional<std::uint64_t>>(
        "ORVANE_PERF",
        [](std::string_view var, const char* v) { return regla::intervalo(var, v, 60); });
    return CELL;
}

std::optional<std::uint64_t> boundary_hint() {
    static const auto CELL = regla::leer<std::optional<std::uint64_t>>(
        "ORVANE_BOUNDARY_HINT",
        [](std::string_view var, const char* v) { return regla::intervalo(var, v, 120); });
    return CELL;
}

}  // namespace orvane_ui::eventloop::perf
