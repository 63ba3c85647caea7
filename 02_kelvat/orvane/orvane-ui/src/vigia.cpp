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

thread_local Vigia VIGIA;
thread_local bool VIGIA_PRESTADA = false;
thread_local bool PRIMER_VIEW = true;

std::string fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// The thread's record, borrowed for one registration.
template <class F>
std::optional<std::string> con_vigia(F f) {
    if (VIGIA_PRESTADA) {
        orvane_hal::aviso::escribir("vigia: registro anidado en el mismo hilo");
        std::abort();
    }
    VIGIA_PRESTADA = true;
    auto r = f(VIGIA);
    VIGIA_PRESTADA = false;
    return r;
}

}  // namespace

std::optional<std::string> Vigia::registrar(const std::string& sitio, double ms, double umbral) {
    if (!(umbral > 0) || ms < umbral) return std::nullopt;
    Peor& p = sitios_[sitio];
    const bool primera = p.count == 0;
    ++p.count;
    if (primera) {
        p.worst = ms;
        return "orvane: update bloqueó el hilo de UI " + fmt("%.0f", ms) + " ms (" + sitio +
               ") — el trabajo pesado va a un worker (ver COMPUTO-FUERA-DEL-HILO-UI.md)";
    }
    if (ms <= p.worst) return std::nullopt;
    p.worst = ms;
    return "orvane: update bloqueó el hilo de UI " + fmt("%.0f", ms) + " ms (" + sitio +
           ") — peor de " + std::to_string(p.count) + " veces en este sitio";
}

std::optional<std::string> Vigia::registrar_vista(const std::string& nombre, double ms,
                                                  double umbral) {
    if (!(umbral > 0) || ms < umbral) return std::nullopt;
    Peor& p = sitios_[nombre];
    const bool primera = p.count == 0;
    ++p.count;
    const double fps = 1000.0 / std::max(ms, 1e-9);
    if (primera) {
        p.worst = ms;
        return "orvane: " + nombre + " tardó " + fmt("%.1f", ms) +
               " ms y corre en CADA cuadro — si la ventana repinta en continuo, eso es un techo "
               "de " +
               fmt("%.0f", fps) +
               " fps; el trabajo pesado se precomputa en `update` o va a un worker (ver "
               "COMPUTO-FUERA-DEL-HILO-UI.md)";
    }
    if (ms <= p.worst) return std::nullopt;
    p.worst = ms;
    return "orvane: " + nombre + " tardó " + fmt("%.1f", ms) + " ms (techo " + fmt("%.0f", fps) +
           " fps) — peor de " + std::to_string(p.count) + " cuadros";
}

std::string_view nombre_corto(std::string_view path) {
    constexpr std::string_view MARCA = "orvane-ui/";
    const auto i = path.rfind(MARCA);
    return i == std::string_view::npos ? path : path.substr(i + MARCA.size());
}

std::string sitio_de(const std::source_location& donde) {
    return std::string(nombre_corto(donde.file_name())) + ":" + std::to_string(donde.line());
}

void avisar(const std::string& sitio, double ms, double umbral) {
    if (auto t = con_vigia([&](Vigia& v) { return v.registrar(sitio, ms, umbral); }))
        orvane_hal::aviso::escribir(*t);
}

void avisar_vista(const std::string& nombre, double ms, double umbral) {
    if (auto t = con_vigia([&](Vigia& v) { return v.registrar_vista(nombre, ms, umbral); }))
        orvane_hal::aviso::escribir(*t);
}

void avisar_vista_primera(const std::string& nombre, double ms) {
    orvane_hal::aviso::escribir("orvane: el primer " + nombre + " tardó " + fmt("%.1f", ms) +
                                " ms — incluye cachés frías (fuentes), así que todavía no dice "
                                "nada sobre el régimen. Si se repite, se avisa de nuevo");
}

bool tomar_primer_view() {
    return std::exchange(PRIMER_VIEW, false);
}

void avisar_init(double ms) {
    orvane_hal::aviso::escribir(
        "orvane: init tardó " + fmt("%.0f", ms) +
        " ms antes del primer cuadro — corre DENTRO de `resumed`, con la ventana ya creada, así "
        "que eso es la ventana congelada (ver COMPUTO-FUERA-DEL-HILO-UI.md)");
}

double umbral_ms() {
    static const double CELL = regla::leer<double>(
        "ORVANE_UI_SLOW_MS",
        [](std::string_view var, const char* v) { return regla::milisegundos(var, v, 100.0); });
    return CELL;
}

double umbral_view_ms() {
    static const double CELL =
        regla::leer<double>("ORVANE_UI_SLOW_VIEW_MS", [](std::string_view var, const char* v) {
            return regla::milisegundos(var, v, 1000.0 / 60.0);
        });
    return CELL;
}

}  // namespace orvane_ui::eventloop::vigia
