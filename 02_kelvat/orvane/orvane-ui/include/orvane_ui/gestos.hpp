#pragma once
// Touchpad pinch and rotation as the zoom and gesture handlers see them.
#include <cstdint>
#include <utility>

#include "orvane_ui/control_flow.hpp"
#include "platform_window/window.hpp"

namespace orvane_ui::eventloop::input {

// Phase 0 started, 1 changed, 2 ended (cancelled too).
std::uint8_t fase_gesto(platform::window::GesturePhase p);
// (phase, factor): 1.0 at start and end, 1 + delta in between (1.0 for a delta that is not
// finite).
std::pair<std::uint8_t, float> factor_pellizco(platform::window::GesturePhase p, double delta);
// (phase, radians): 0 at start and end.
std::pair<std::uint8_t, float> angulo_giro(platform::window::GesturePhase p, float grados);
// Ctrl+wheel: 1.1 to the power of -dy.
float factor_rueda(float dy);

}  // namespace orvane_ui::eventloop::input
