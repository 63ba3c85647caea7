/*
 * Keeps the newest ARRASTRE_MUESTRAS drag samples and turns those inside ARRASTRE_VENTANA before
 * now into a velocity: the summed deltas divided by the seconds since the earliest such sample.
 */
#include "orvane_ui/arrastre.hpp"

#include <algorithm>
#include <optional>

namespace orvane_ui {

void push_drag_sample(std::vector<DragSample>& samples, DragSample s) {
    samples.push_back(s);
    if (samples.size() > ARRASTRE_MUESTRAS)
        samples.erase(samples.begin(),
                      samples.begin() + std::ptrdiff_t(samples.size() - ARRASTRE_MUESTRAS));
}

std::pair<float, float> compute_drag_velocity(const std::vector<DragSample>& samples, Instant now) {
    if (samples.empty()) return {0.0f, 0.0f};
    // Guards now - ARRASTRE_VENTANA against underflow near the clock's minimum; in that case every
    // sample counts.
    const bool representable =
        now.time_since_epoch() >= Instant::duration::min() + ARRASTRE_VENTANA;
    const Instant desde = representable ? now - ARRASTRE_VENTANA : Instant::min();
    double sx = 0, sy = 0;
    std::optional<Instant> primera;
    for (const DragSample& s : samples) {
        if (s.time < desde) continue;
        if (!primera || s.time < *primera) primera = s.time;
        sx += s.dx;
        sy += s.dy;
    }
    if (!primera) return {0.0f, 0.0f};
    const float span = std::chrono::duration<float>(now - *primera).count();
    // A span this short gives zero rather than dividing by it.
    if (span < ARRASTRE_SPAN_MINIMO) return {0.0f, 0.0f};
    return {float(sx) / span, float(sy) / span};
}

}  // namespace orvane_ui
