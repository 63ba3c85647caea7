#include "orvane_ui/rueda.hpp"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "orvane_entrada/entrada.hpp"
#include "orvane_ui/interruptores.hpp"
#include "ziren_config/watcher.hpp"

namespace orvane_ui::rueda {

namespace {

std::string_view recortar(std::string_view s) {
    constexpr std::string_view BLANCOS = " \t\n\r\f\v";
    const auto a = s.find_first_not_of(BLANCOS);
    if (a == std::string_view::npos) return {};
    const auto b = s.find_last_not_of(BLANCOS);
    return s.substr(a, b - a + 1);
}

bool igual_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Kept alive for the rest of the process; never stopped.
std::unique_ptr<ziren_config::ConfigWatcher>& watcher() {
    static auto* w = new std::unique_ptr<ziren_config::ConfigWatcher>();
    return *w;
}

}  // namespace

bool sesion_aplica_desde(std::optional<std::string_view> valor) {
    if (!valor || !eventloop::texto_valido(*valor)) return false;
    std::string_view resto = *valor;
    for (;;) {
        const auto p = resto.find(':');
        if (igual_ascii(recortar(resto.substr(0, p)), "ostik")) return true;
        if (p == std::string_view::npos) return false;
        resto = resto.substr(p + 1);
    }
}

bool la_sesion_ya_aplica_la_rueda() {
    const char* v = std::getenv("XDG_CURRENT_DESKTOP");
    return sesion_aplica_desde(v ? std::optional<std::string_view>(v) : std::nullopt);
}

std::pair<bool, bool> de_config(const ziren_config::ZirenConfig& config) {
    return {config.entrada.raton_natural(), config.entrada.touchpad_natural()};
}

void sembrar_politica_rueda() {
    static std::once_flag UNA_VEZ;
    std::call_once(UNA_VEZ, [] {
        if (la_sesion_ya_aplica_la_rueda()) {
            orvane_entrada::fijar_politica_rueda(false, false);
            return;
        }
        {
            const auto [raton, touchpad] = de_config(ziren_config::ZirenConfig::load());
            orvane_entrada::fijar_politica_rueda(raton, touchpad);
        }
        auto w = ziren_config::ConfigWatcher::spawn([](ziren_config::ZirenConfig c) {
            const auto [raton, touchpad] = de_config(c);
            orvane_entrada::fijar_politica_rueda(raton, touchpad);
        });
        if (w) watcher() = std::make_unique<ziren_config::ConfigWatcher>(std::move(*w));
    });
}

}  // namespace orvane_ui::rueda
