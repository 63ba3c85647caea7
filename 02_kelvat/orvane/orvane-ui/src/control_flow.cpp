// How long the event loop may sleep.
#include "orvane_ui/control_flow.hpp"

namespace orvane_ui::eventloop {

// Polling wins over any deadline; otherwise the loop sleeps until the earliest deadline given, or
// without limit when none is set.
platform::window::ControlFlow wait_flow(
    bool poll,
    std::initializer_list<std::optional<std::chrono::steady_clock::time_point>> deadlines) {
    if (poll) return platform::window::ControlFlow::poll();
    std::optional<std::chrono::steady_clock::time_point> before;
    for (const auto& p : deadlines)
        if (p && (!before || *p < *before)) before = p;
    return before ? platform::window::ControlFlow::wait_until(*before)
                  : platform::window::ControlFlow::wait();
}

}  // namespace orvane_ui::eventloop
