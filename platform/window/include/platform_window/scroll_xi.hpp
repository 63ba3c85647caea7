#pragma once
// Reading scroll valuators of the input extension; only the SDL back end and its tests include
// this.
#include <X11/extensions/XInput2.h>

#include <vector>

#include "platform_window/scroll.hpp"

namespace platform::window::scroll {

// The scroll valuators among a device's classes (XIQueryDevice, XI_DeviceChanged).
std::vector<Axis> axes_from_xi(XIAnyClassInfo* const* classes, int n);
// The valuator values an event carries.
std::vector<ValuatorValue> values_from_xi(const XIValuatorState& v);

}  // namespace platform::window::scroll
