/*
 * Tap geometry and timing. A double tap needs a previous tap within DOUBLE_TAP_WINDOW and no
 * farther away than DOUBLE_TAP_RADIUS. A held tap released before its deadline is recorded instead
 * of finishing.
 */
#include "orvane_ui/taps.hpp"

#include <cmath>

namespace orvane_ui {

bool farther_than(double x0, double y0, double x, double y, double radius) {
    return std::hypot(x - x0, y - y0) > radius;
}

bool double_tap_qualifies(const std::optional<LastTap>& last, Instant now, double x, double y) {
    if (!last) return false;
    const auto past = now > last->time ? now - last->time : Instant::duration::zero();
    if (past > DOUBLE_TAP_WINDOW) return false;
    return !farther_than(last->x, last->y, x, y, DOUBLE_TAP_RADIUS);
}

bool HeldTap::release(Instant now) {
    if (deadline && now < *deadline) {
        released = true;
        return false;
    }
    return true;
}

}  // namespace orvane_ui
