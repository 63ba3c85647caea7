/*
 * Turns the scroll valuators of input devices into wheel events. ejes records, per source device,
 * which valuators scroll, their direction and their increment. movimiento compares each new
 * absolute value with the last one kept for that valuator and converts the difference into wheel
 * steps. A source whose steps once come out fractional is marked precise, and from then on its
 * wheel events are given in pixels.
 */
#include "platform_window/desplazamiento_xi.hpp"

#include <algorithm>
#include <cmath>

namespace platform::window::desplazamiento {

void Desplazamiento::ejes(int fuente, std::vector<Eje> ejes) {
    auto& d = dispositivos_[fuente];
    // Axes with a zero or non-finite increment are dropped, so the division in movimiento never
    // uses them.
    std::erase_if(ejes,
                  [](const Eje& e) { return !std::isfinite(e.incremento) || e.incremento == 0; });
    // Values of valuators that are no longer scroll valuators are no baseline.
    std::erase_if(d.ultimo, [&](const auto& u) {
        return std::none_of(ejes.begin(), ejes.end(),
                            [&](const Eje& e) { return e.numero == u.first; });
    });
    d.ejes = std::move(ejes);
}

std::optional<ev::MouseWheel> Desplazamiento::movimiento(int fuente,
                                                         std::span<const Valor> valores) {
    // Set even for an unknown source, so rueda_duplicada always reflects the latest device.
    activa_ = fuente;
    const auto it = dispositivos_.find(fuente);
    if (it == dispositivos_.end()) return std::nullopt;
    Dispositivo& d = it->second;
    double dx = 0, dy = 0;
    bool movio = false;
    for (const Valor& v : valores) {
        if (!std::isfinite(v.valor)) continue;
        for (const Eje& e : d.ejes) {
            if (e.numero != v.numero) continue;
            const auto previo = d.ultimo.find(e.numero);
            const std::optional<double> antes =
                previo == d.ultimo.end() ? std::nullopt : std::optional(previo->second);
            d.ultimo[e.numero] = v.valor;
            // The first value of a valuator only sets the baseline and moves nothing.
            if (!antes) break;
            // E.g. previous 240, new 300, increment 120 gives 0.5 steps: fractional, so the device
            // becomes precise, and a vertical axis adds -0.5 to dy.
            const double pasos = (v.valor - *antes) / e.incremento;
            if (pasos == 0) break;
            movio = true;
            if (std::abs(pasos - std::round(pasos)) > 1e-6) d.preciso = true;
            // Down is positive for the valuator; the window's wheel counts up as positive.
            (e.vertical ? dy : dx) += e.vertical ? -pasos : pasos;
            break;
        }
    }
    if (!movio) return std::nullopt;
    if (!d.preciso) return ev::MouseWheel{dx, dy, false};
    return ev::MouseWheel{dx * PIXELES_POR_PASO, dy * PIXELES_POR_PASO, true};
}

void Desplazamiento::olvidar_posiciones() {
    for (auto& [_, d] : dispositivos_) d.ultimo.clear();
}

// True when the last moving source has scroll axes, whose movement movimiento already counts.
bool Desplazamiento::rueda_duplicada() const {
    if (!activa_) return false;
    const auto it = dispositivos_.find(*activa_);
    return it != dispositivos_.end() && !it->second.ejes.empty();
}

std::vector<Eje> ejes_de_xi(XIAnyClassInfo* const* clases, int n) {
    std::vector<Eje> ejes;
    for (int i = 0; i < n; ++i) {
        if (!clases[i] || clases[i]->type != XIScrollClass) continue;
        const auto* s = reinterpret_cast<const XIScrollClassInfo*>(clases[i]);
        ejes.push_back({s->number, s->scroll_type == XIScrollTypeVertical, s->increment});
    }
    return ejes;
}

std::vector<Valor> valores_de_xi(const XIValuatorState& v) {
    std::vector<Valor> valores;
    const double* dato = v.values;
    // values holds one entry per set mask bit, in bit order, so the pointer advances only on set
    // bits.
    for (int i = 0; i < v.mask_len * 8; ++i)
        if (XIMaskIsSet(v.mask, i)) valores.push_back({i, *dato++});
    return valores;
}

}  // namespace platform::window::desplazamiento
