// The performance report and the boundary report.
#include "orvane_ui/perf.hpp"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <utility>

#include "orvane_hal/aviso.hpp"
#include "orvane_ui/alloc.hpp"
#include "orvane_ui/switch_rules.hpp"
#include "orvane_ui/switches.hpp"

namespace orvane_ui::eventloop::perf {

namespace {

// Bytes set by set_tam_view, shown on every report line as View=…B.
std::atomic<std::uint64_t> TAM_VIEW{0};
// Nodes of the first censused view tree, and those of them that carry rare attributes.
struct Censo {
    std::atomic<std::uint64_t> nodos{0}, raros{0};
};
Censo CENSO;
// take_census returns true only to the first caller; the exchange leaves the flag set for every
// later call.
std::atomic<bool> CENSO_HECHO{false};

// Main thread only.
std::vector<FrameSample> BUF;
// Set while a sample is appended or reported; finding it already set in submit aborts the process.
bool BUF_IN_USE = false;
// End instant of the previous sampled frame, written through fin_previo.
std::optional<Clock::time_point> FIN_PREVIO;
// Microseconds accumulated by add_outside_time until take_outside_time reads and zeroes them.
double OTROS = 0.0;
// Counts boundary_block calls toward the hint interval.
std::uint64_t CUADROS_HINT = 0;

std::string fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}
std::string f0(double v) {
    return fmt("%.0f", v);
}

struct Stats {
    double mean = 0, p95 = 0;
};

// Mean and 95th percentile by sorting; the index is floor(0.95·n) clamped to n−1, so 20 samples
// pick index 19, the maximum. The span must not be empty: both the index and the mean would fail;
// line returns early on empty input.
template <class F>
Stats stats(std::span<const FrameSample> m, F field) {
    std::vector<double> v;
    v.reserve(m.size());
    double sum = 0;
    for (const FrameSample& s : m) {
        v.push_back(double(field(s)));
        sum += v.back();
    }
    std::sort(v.begin(), v.end());
    const double q = 0.95 * double(v.size());
    const auto idx = std::min<std::size_t>(v.size() - 1, q > 0 ? std::size_t(q) : 0);
    return {sum / double(v.size()), v[idx]};
}

std::string mean_p95(const Stats& e) {
    return f0(e.mean) + "/" + f0(e.p95);
}

// Swaps the stored reading for the current one and returns the increase, zero when the counter did
// not grow.
std::uint64_t growth(std::atomic<std::uint64_t>& previous, std::uint64_t actual) {
    const std::uint64_t before = previous.exchange(actual);
    return actual > before ? actual - before : 0;
}

}  // namespace

void set_tam_view(std::uint64_t bytes) {
    TAM_VIEW.store(bytes, std::memory_order_relaxed);
}

void set_censo(std::uint64_t nodes, std::uint64_t rare) {
    CENSO.nodos.store(nodes, std::memory_order_relaxed);
    CENSO.raros.store(rare, std::memory_order_relaxed);
}

bool take_census() {
    return !CENSO_HECHO.exchange(true);
}

std::optional<Clock::time_point>& fin_previo() {
    return FIN_PREVIO;
}

void add_outside_time(double micros) {
    OTROS += micros;
}

// Returns the accumulated outside time and resets it to zero in one step.
double take_outside_time() {
    return std::exchange(OTROS, 0.0);
}

// The timer starts only with sampling on; the destructor adds the elapsed time only when it
// started.
CronometroOtros::CronometroOtros() {
    if (enabled()) start_ = Clock::now();
}

CronometroOtros::~CronometroOtros() {
    if (start_) add_outside_time(micros(*start_, Clock::now()));
}

std::optional<std::string> line(std::span<const FrameSample> m, std::uint64_t retained,
                                std::uint64_t occluded) {
    if (m.empty()) return std::nullopt;
    const std::size_t n = m.size();
    const std::string ns = std::to_string(n);
    std::uint64_t nodes = 0;
    std::size_t lr = 0, mr = 0, lc = 0, skipped = 0, over_hits = 0;
    for (const FrameSample& s : m) {
        nodes = std::max(nodes, s.nodes);
        lr += s.layout_reused;
        mr += s.mount_recycled;
        lc += s.layout_recycled;
        skipped += s.skipped;
        over_hits += s.over_cache_hit;
    }
    const auto total = stats(m, [](const FrameSample& s) { return s.total; });
    const auto entre = stats(m, [](const FrameSample& s) { return s.entre; });
    const auto eventos = stats(m, [](const FrameSample& s) { return s.eventos; });
    const auto acquire = stats(m, [](const FrameSample& s) { return s.acquire; });
    // idle is time between frames not spent on events, clamped at zero. wall sums the means of
    // between, acquire and total; a wall of 16667 µs gives 60.0 fps.
    const double idle = std::max(entre.mean - eventos.mean, 0.0);
    const double wall = entre.mean + acquire.mean + total.mean;
    const double fps = wall > 0 ? 1'000'000.0 / wall : 0.0;

    std::string rare;
    const std::uint64_t cn = CENSO.nodos.load(), cr = CENSO.raros.load();
    // The rare share is shown only after a census stored a non-zero node count.
    if (cn > 0)
        rare = " rare=" + std::to_string(cr) + "/" + std::to_string(cn) + "(" +
               f0(double(cr) * 100.0 / double(cn)) + "%)";

    std::string l = "[orvane-perf] n=" + ns + " nodes=" + std::to_string(nodes) +
                    " View=" + std::to_string(TAM_VIEW.load()) + "B" + rare;
    l += " | total " + mean_p95(total);
    l += " | view " + mean_p95(stats(m, [](const FrameSample& s) { return s.view; }));
    l += " mount " + mean_p95(stats(m, [](const FrameSample& s) { return s.mount; }));
    l += " layout " + mean_p95(stats(m, [](const FrameSample& s) { return s.layout; }));
    l += " paint " + mean_p95(stats(m, [](const FrameSample& s) { return s.paint; }));
    l += " raster " + mean_p95(stats(m, [](const FrameSample& s) { return s.raster; }));
    l += " gpu " + mean_p95(stats(m, [](const FrameSample& s) { return s.gpu; }));
    l += " present " + mean_p95(stats(m, [](const FrameSample& s) { return s.present; }));
    l += " µs (media/p95) | pared " + f0(wall) + " = entre " + mean_p95(entre) + " (eventos " +
         f0(eventos.mean) + " + ocio " + f0(idle) + ") + acquire " + mean_p95(acquire) +
         " + total " + f0(total.mean) + " ⇒ " + fmt("%.1f", fps) + " fps";
    l += " | layout-reuso " + std::to_string(lr) + "/" + ns + " mount-reciclo " +
         std::to_string(mr) + "/" + ns + " layout-reciclo " + std::to_string(lc) + "/" + ns;
    // Skip, retain and occlusion counts are appended only when any of them is non-zero.
    if (skipped > 0 || retained > 0 || occluded > 0)
        l += " | salteados " + std::to_string(skipped) + "/" + ns + " retenidos " +
             std::to_string(retained) + " tapados " + std::to_string(occluded);
    const FrameSample& a = m.front();
    const FrameSample& z = m.back();
    // Boundary hits and misses are cumulative, so the window's counts are last minus first; they
    // appear only when the combined total changed.
    if (z.cache_hits + z.cache_misses != a.cache_hits + a.cache_misses)
        l += " | boundary " + std::to_string(z.cache_hits - a.cache_hits) + " hits / " +
             std::to_string(z.cache_misses - a.cache_misses) + " miss";
    const double op = stats(m, [](const FrameSample& s) { return s.over_paint; }).mean;
    const double ot = stats(m, [](const FrameSample& s) { return s.over_tex; }).mean;
    const double orr = stats(m, [](const FrameSample& s) { return s.over_raster; }).mean;
    const double sb = stats(m, [](const FrameSample& s) { return s.submit; }).mean;
    if (op + ot + orr + sb > 0)
        l += " | over-paint " + f0(op) + " over-tex " + f0(ot) + " over-raster " + f0(orr) +
             " over-cache " + std::to_string(over_hits) + "/" + ns + " submit " + f0(sb);
    // A zero allocation count is taken to mean allocation counting is not built in.
    if (alloc::ASIGNACIONES.load() == 0) {
        l += " | alloc n/a (cmake -DORVANE_PERF_ALLOC=ON)";
    } else {
        auto mean = [&](auto field) { return stats(m, field).mean; };
        const auto tot = stats(m, [](const FrameSample& s) { return s.allocations[0]; });
        const double kb = mean([](const FrameSample& s) { return s.bytes[0]; }) / 1024.0;
        l += " | alloc " + mean_p95(tot) + " (" + f0(kb) + " KB) [";
        const char* names[4] = {"view", "mount", "layout", "paint"};
        double phase_a = 0, phase_b = 0;
        for (int k = 1; k <= 4; ++k) {
            const double na = mean([k](const FrameSample& s) { return s.allocations[k]; });
            const double nb = mean([k](const FrameSample& s) { return s.bytes[k]; });
            phase_a += na;
            phase_b += nb;
            l += std::string(names[k - 1]) + " " + f0(na) + "·" + f0(nb / 1024.0) + "K ";
        }
        // resto is the whole-frame figure minus the four phases, clamped at zero.
        l += "resto " + f0(std::max(tot.mean - phase_a, 0.0)) + "·" +
             f0(std::max(kb - phase_b / 1024.0, 0.0)) + "K]";
    }
    return l;
}

report::Previo report::PREVIO;

void report(std::span<const FrameSample> samples) {
    // Retained and occluded figures are growth since the previous report, not running totals.
    const std::uint64_t k = growth(report::PREVIO.retenidos, RETENIDOS.load());
    const std::uint64_t c = growth(report::PREVIO.ocluidos, OCLUIDOS.load());
    if (auto l = line(samples, k, c)) orvane_hal::aviso::escribir(*l);
}

// Without an interval samples are dropped; otherwise they are buffered and reported once n
// accumulate, so an interval of 60 prints one line per 60 frames.
void submit(const FrameSample& m) {
    const auto n = interval();
    if (!n) return;
    if (BUF_IN_USE) {
        orvane_hal::aviso::escribir("perf: buffer de muestras reentrado");
        std::abort();
    }
    BUF_IN_USE = true;
    BUF.push_back(m);
    if (BUF.size() >= *n) {
        report(BUF);
        BUF.clear();
    }
    BUF_IN_USE = false;
}

std::optional<std::string> boundary_block(
    const std::vector<orvane_compositor::sugerencia::SugerenciaBoundary>& s) {
    const auto m = boundary_hint();
    if (!m) return std::nullopt;
    // Every call counts; only the m-th resets the counter and goes on, and an empty suggestion
    // list then still yields nothing.
    if (++CUADROS_HINT < *m) return std::nullopt;
    CUADROS_HINT = 0;
    if (s.empty()) return std::nullopt;
    std::uint64_t nodes = 0;
    for (const auto& x : s) nodes += x.count;
    std::string out = "[orvane] " + std::to_string(s.size()) + " subárbol(es) quieto(s), " +
                      std::to_string(nodes) +
                      " nodos que se repintan de gusto — poneles .repaint_boundary(clave):\n";
    for (const auto& x : s) out += orvane_compositor::sugerencia::describir(x) + "\n";
    return out;
}

void reportar_boundaries(const std::vector<orvane_compositor::sugerencia::SugerenciaBoundary>& s) {
    if (auto b = boundary_block(s)) {
        std::cout << *b;
        std::cout.flush();
    }
}

// The switch is read once on first call and cached for the process lifetime; rule::interval
// receives 60 for it.
std::optional<std::uint64_t> interval() {
    static const auto CELL = rule::read<std::optional<std::uint64_t>>(
        "ORVANE_PERF",
        [](std::string_view var, const char* v) { return rule::interval(var, v, 60); });
    return CELL;
}

std::optional<std::uint64_t> boundary_hint() {
    static const auto CELL = rule::read<std::optional<std::uint64_t>>(
        "ORVANE_BOUNDARY_HINT",
        [](std::string_view var, const char* v) { return rule::interval(var, v, 120); });
    return CELL;
}

}  // namespace orvane_ui::eventloop::perf
