// The slow-callback watch: its per-thread records and warning texts.
#include "orvane_ui/vigia.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "orvane_hal/aviso.hpp"
#include "orvane_ui/switch_rules.hpp"

namespace orvane_ui::eventloop::vigia {

namespace {

// Each thread keeps its own record of slow sites.
thread_local Vigia VIGIA;
// Set while a registration borrows VIGIA, so that re-entry can be caught.
thread_local bool WATCH_BORROWED = false;
// True until take_first_view is first called on this thread.
thread_local bool PRIMER_VIEW = true;

std::string fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// The thread's record, borrowed for one registration.
template <class F>
std::optional<std::string> with_watch(F f) {
    // If a registration starts while another is in progress on the same thread, the process aborts
    // after a warning.
    if (WATCH_BORROWED) {
        orvane_hal::aviso::escribir("vigia: registro anidado en el mismo hilo");
        std::abort();
    }
    WATCH_BORROWED = true;
    auto r = f(VIGIA);
    WATCH_BORROWED = false;
    return r;
}

}  // namespace

std::optional<std::string> Vigia::registrar(const std::string& site, double ms, double threshold) {
    // A threshold that is not positive, or is NaN, turns the watch off. Calls under the threshold
    // are not counted.
    if (!(threshold > 0) || ms < threshold) return std::nullopt;
    Worst& p = sites_[site];
    const bool first = p.count == 0;
    ++p.count;
    if (first) {
        p.worst = ms;
        return "orvane: update bloqueó el hilo de UI " + fmt("%.0f", ms) + " ms (" + site +
               ") — el trabajo pesado va a un worker (ver COMPUTO-FUERA-DEL-HILO-UI.md)";
    }
    // After the first warning a site speaks only on a new worst. Example: threshold 100 and times
    // 150, 120, 200 warn on 150, stay silent on 120, and warn on 200 as the worst of 3.
    if (ms <= p.worst) return std::nullopt;
    p.worst = ms;
    return "orvane: update bloqueó el hilo de UI " + fmt("%.0f", ms) + " ms (" + site +
           ") — peor de " + std::to_string(p.count) + " veces en este sitio";
}

std::optional<std::string> Vigia::registrar_vista(const std::string& name, double ms,
                                                  double threshold) {
    if (!(threshold > 0) || ms < threshold) return std::nullopt;
    // Views share sites_ with registrar, so a view name and a site string that match share one
    // record.
    Worst& p = sites_[name];
    const bool first = p.count == 0;
    ++p.count;
    // Example: 25 ms gives a ceiling of 40 fps.
    const double fps = 1000.0 / std::max(ms, 1e-9);
    if (first) {
        p.worst = ms;
        return "orvane: " + name + " tardó " + fmt("%.1f", ms) +
               " ms y corre en CADA cuadro — si la ventana repinta en continuo, eso es un techo "
               "de " +
               fmt("%.0f", fps) +
               " fps; el trabajo pesado se precomputa en `update` o va a un worker (ver "
               "COMPUTO-FUERA-DEL-HILO-UI.md)";
    }
    if (ms <= p.worst) return std::nullopt;
    p.worst = ms;
    return "orvane: " + name + " tardó " + fmt("%.1f", ms) + " ms (techo " + fmt("%.0f", fps) +
           " fps) — peor de " + std::to_string(p.count) + " cuadros";
}

std::string_view nombre_corto(std::string_view path) {
    constexpr std::string_view MARK = "orvane-ui/";
    const auto i = path.rfind(MARK);
    // Example: "/x/orvane-ui/src/vigia.cpp" gives "src/vigia.cpp". The last mark wins, and a path
    // without the mark is kept whole.
    return i == std::string_view::npos ? path : path.substr(i + MARK.size());
}

std::string site_of(const std::source_location& donde) {
    // Builds a site key of the form file:line, for example "src/vigia.cpp:42".
    return std::string(nombre_corto(donde.file_name())) + ":" + std::to_string(donde.line());
}

void avisar(const std::string& site, double ms, double threshold) {
    if (auto t = with_watch([&](Vigia& v) { return v.registrar(site, ms, threshold); }))
        orvane_hal::aviso::escribir(*t);
}

void avisar_vista(const std::string& name, double ms, double threshold) {
    if (auto t = with_watch([&](Vigia& v) { return v.registrar_vista(name, ms, threshold); }))
        orvane_hal::aviso::escribir(*t);
}

void avisar_vista_primera(const std::string& name, double ms) {
    // Written unconditionally; the caller decides when a first view deserves it.
    orvane_hal::aviso::escribir("orvane: el primer " + name + " tardó " + fmt("%.1f", ms) +
                                " ms — incluye cachés frías (fuentes), así que todavía no dice "
                                "nada sobre el régimen. Si se repite, se avisa de nuevo");
}

bool take_first_view() {
    // True on the first call per thread, false afterwards.
    return std::exchange(PRIMER_VIEW, false);
}

void warn_slow_init(double ms) {
    orvane_hal::aviso::escribir(
        "orvane: init tardó " + fmt("%.0f", ms) +
        " ms antes del primer cuadro — corre DENTRO de `resumed`, con la ventana ya creada, así "
        "que eso es la ventana congelada (ver COMPUTO-FUERA-DEL-HILO-UI.md)");
}

double umbral_ms() {
    // A captureless lambda binds the 100 ms default and converts to the function pointer read
    // expects. The variable is read once, on the first call.
    static const double CELL = rule::read<double>(
        "ORVANE_UI_SLOW_MS",
        [](std::string_view var, const char* v) { return rule::milliseconds(var, v, 100.0); });
    return CELL;
}

double umbral_view_ms() {
    static const double CELL =
        rule::read<double>("ORVANE_UI_SLOW_VIEW_MS", [](std::string_view var, const char* v) {
            // The default is one 60 Hz frame, 1000/60 ≈ 16.67 ms.
            return rule::milliseconds(var, v, 1000.0 / 60.0);
        });
    return CELL;
}

}  // namespace orvane_ui::eventloop::vigia
