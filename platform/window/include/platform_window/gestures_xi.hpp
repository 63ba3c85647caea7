#pragma once
// Reading XI 2.4 pinch events; only the SDL back end and its tests include this.
#include <X11/extensions/XInput2.h>

#include <optional>

#include "platform_window/gestures.hpp"

namespace platform::window::gestures {

// The sample of a pinch event of the input extension; none for any other event type.
std::optional<PinchSample> sample_from_xi(const XIGesturePinchEvent& e);

}  // namespace platform::window::gestures
