/*
 * Turns platform gesture and wheel input into the phase codes and values the gesture handlers
 * take, with 0 for started, 1 for changed and 2 for anything else.
 */
#include "orvane_ui/gestures.hpp"

#include <cmath>

namespace orvane_ui::eventloop::input {

using platform::window::GesturePhase;

std::uint8_t gesture_phase(GesturePhase p) {
    switch (p) {
        case GesturePhase::Started:
            return 0;
        case GesturePhase::Changed:
            return 1;
        default:
            return 2;
    }
}

std::pair<std::uint8_t, float> pinch_factor(GesturePhase p, double delta) {
    const std::uint8_t f = gesture_phase(p);
    // Only a changed phase carries a value. Start, end and non-finite deltas give the neutral
    // factor 1, or angle 0.
    if (f != 1) return {f, 1.0f};
    const float d = float(delta);
    return {f, std::isfinite(d) ? 1.0f + d : 1.0f};
}

std::pair<std::uint8_t, float> rotation_angle(GesturePhase p, float degrees) {
    const std::uint8_t f = gesture_phase(p);
    if (f != 1) return {f, 0.0f};
    constexpr float RAD = float(3.14159265358979323846 / 180.0);
    return {f, std::isfinite(degrees) ? degrees * RAD : 0.0f};
}

// Each wheel unit scales by 1.1, with the sign inverted: dy 2 gives 1.1^-2 ≈ 0.826.
float wheel_zoom_factor(float dy) {
    return std::pow(1.1f, -dy);
}

}  // namespace orvane_ui::eventloop::input
