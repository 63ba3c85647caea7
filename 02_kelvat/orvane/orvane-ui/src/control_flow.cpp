// How long the event loop may sleep.
#include "orvane_ui/control_flow.hpp"

namespace orvane_ui::eventloop {

platform::window::ControlFlow flujo_espera(
    bool sondear,
    std::initializer_list<std::optional<std::chrono::steady_clock::time_point>> plazos) {
    if (sondear) return platform::window::ControlFlow::poll();
    std::optional<std::chrono::steady_clock::time_point> antes;
    for (const auto& p : plazos)
        if (p && (!antes || *p < *antes)) antes = p;
    return antes ? platform::window::ControlFlow::wait_until(*antes)
                 : platform::window::ControlFlow::wait();
}

}  // namespace orvane_ui::eventloop
