#pragma once
// Touchpad pinch and rotation as the zoom and gesture handlers see them.
#include <cstdint>
#include <utility>

#include "orvane_ui/control_flow.hpp"
#include "platform_window/window.hpp"

namespace orvane_ui::eventloop::input {

// Phase 0 started, 1 changed, 2 ended (cancelled too).
std::uint8_t gesture_phase(platform::window::GesturePhase p);
// (phase, factor): 1.0 at start and end, 1 + delta in between (1.0 for a delta that is not
// finite).
std::pair<std::uint8_t, float> pinch_factor(platform::window::GesturePhase p, double delta);
// (phase, radians): 0 at start and end.
std::pair<std::uint8_t, float> rotation_angle(platform::window::GesturePhase p, float degrees);
// Ctrl+wheel: 1.1 to the power of -dy.
float wheel_zoom_factor(float dy);

}  // namespace orvane_ui::eventloop::input
