#pragma once
// Reading XI 2.4 pinch events; only the SDL back end and its tests include this.
#include <X11/extensions/XInput2.h>

#include <optional>

#include "platform_window/gestos.hpp"

namespace platform::window::gestos {

// The sample of a pinch event of the input extension; none for any other event type.
std::optional<MuestraPellizco> muestra_de_xi(const XIGesturePinchEvent& e);

}  // namespace platform::window::gestos
