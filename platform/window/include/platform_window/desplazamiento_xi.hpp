#pragma once
// Reading scroll valuators of the input extension; only the SDL back end and its tests include
// this.
#include <X11/extensions/XInput2.h>

#include <vector>

#include "platform_window/desplazamiento.hpp"

namespace platform::window::desplazamiento {

// The scroll valuators among a device's classes (XIQueryDevice, XI_DeviceChanged).
std::vector<Eje> ejes_de_xi(XIAnyClassInfo* const* clases, int n);
// The valuator values an event carries.
std::vector<Valor> valores_de_xi(const XIValuatorState& v);

}  // namespace platform::window::desplazamiento
