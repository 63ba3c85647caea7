#pragma once
// Touchpad pinch and rotation as the zoom and gesture handlers see them, and the loop's wait
// from the runtime's deadlines.
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>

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

namespace orvane_ui::eventloop {

// Poll when asked; otherwise wait until the earliest deadline given, or for the next event.
platform::window::ControlFlow flujo_espera(
    bool sondear, std::initializer_list<std::optional<std::chrono::steady_clock::time_point>> plazos);

}  // namespace orvane_ui::eventloop
