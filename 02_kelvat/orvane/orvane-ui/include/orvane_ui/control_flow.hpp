#pragma once
// The event loop's wait, from the runtime's deadlines.
#include <chrono>
#include <initializer_list>
#include <optional>

#include "platform_window/window.hpp"

namespace orvane_ui::eventloop {

// Poll when asked; otherwise wait until the earliest deadline given, or for the next event.
platform::window::ControlFlow wait_flow(
    bool poll,
    std::initializer_list<std::optional<std::chrono::steady_clock::time_point>> deadlines);

}  // namespace orvane_ui::eventloop
