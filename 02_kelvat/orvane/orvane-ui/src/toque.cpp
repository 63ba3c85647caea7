/*
 * Decides whether a tap is a double tap by comparing the time since the last tap with DOBLE_TOQUE
 * and the distance with DOBLE_TOQUE_RADIO. It also defers a held tap's release until its deadline.
 */
#include "orvane_ui/toque.hpp"

#include <cmath>

namespace orvane_ui {

bool lejos(double x0, double y0, double x, double y, double radio) {
    return std::hypot(x - x0, y - y0) > radio;
}

bool double_tap_qualifies(const std::optional<LastTap>& last, Instant now, double x, double y) {
    if (!last) return false;
    const auto pasado = now > last->time ? now - last->time : Instant::duration::zero();
    if (pasado > DOBLE_TOQUE) return false;
    return !lejos(last->x, last->y, x, y, DOBLE_TOQUE_RADIO);
}

bool HeldTap::release(Instant now) {
    if (deadline && now < *deadline) {
        released = true;
        return false;
    }
    return true;
}

}  // namespace orvane_ui
