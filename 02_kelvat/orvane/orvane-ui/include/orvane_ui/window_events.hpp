#pragma once
// The window layer in the toolkit's terms: the main window's attributes, key events, wheel
// units, and the window's place on the screen.
#include <cstdint>
#include <string_view>
#include <utility>

#include "orvane_entrada/entrada.hpp"
#include "platform_window/window.hpp"

namespace orvane_ui {

// The toolkit's key for a key of the window layer.
orvane_entrada::Key tecla_de_winit(const platform::window::LogicalKey& key);

}  // namespace orvane_ui

namespace orvane_ui::eventloop {

// The window's title and size.
platform::window::WindowAttributes window_attributes(std::string_view title, std::uint32_t width,
                                                     std::uint32_t height);

// The toolkit's key event for a key of the window layer (its key from `tecla_de_winit`).
orvane_entrada::KeyEvent key_event(const platform::window::ev::KeyboardInput& k);

// A wheel delta in scroll units: a line is one unit, 20 pixels of a touchpad are one; turning
// towards the user is positive, unless the policy flag for that kind of device is natural.
std::pair<float, float> wheel_units(double x, double y, bool pixels);

// The window's top-left corner on the screen; (0, 0) for a window of the fake back end.
std::pair<std::int32_t, std::int32_t> screen_origin(const platform::window::Window& w);

}  // namespace orvane_ui::eventloop
