// The main window's attributes, key translation, wheel units and the window's place on the
// screen.
#include <SDL.h>

#include "orvane_ui/window_events.hpp"

namespace orvane_ui {

orvane_entrada::Key tecla_de_winit(const platform::window::LogicalKey& key) {
    // Character keys keep their text; named keys are looked up by their W3C key name.
    if (!key.named) return orvane_entrada::Key::character(key.value);
    return orvane_entrada::Key::named(orvane_entrada::named_key_from_w3c(key.value));
}

}  // namespace orvane_ui

namespace orvane_ui::eventloop {

platform::window::WindowAttributes window_attributes(std::string_view title, std::uint32_t width,
                                                     std::uint32_t height) {
    // Only the title and size are set; everything else keeps the defaults of WindowAttributes.
    platform::window::WindowAttributes attrs;
    attrs.title = std::string(title);
    attrs.width = width;
    attrs.height = height;
    return attrs;
}

// Copies a raw keyboard event field by field into the input layer's KeyEvent, mapping the key
// through tecla_de_winit.
orvane_entrada::KeyEvent key_event(const platform::window::ev::KeyboardInput& k) {
    orvane_entrada::KeyEvent e;
    e.key = tecla_de_winit(k.key);
    e.text = k.text;
    // The order is shift, control, alt, logo.
    e.modifiers = {k.modifiers.shift, k.modifiers.control, k.modifiers.alt, k.modifiers.logo};
    e.state = k.state == platform::window::ElementState::Pressed
                  ? orvane_entrada::KeyState::Pressed
                  : orvane_entrada::KeyState::Released;
    e.repeat = k.repeat;
    return e;
}

std::pair<float, float> wheel_units(double x, double y, bool pixels) {
    // Pixel deltas are divided by 20 before aplicar_rueda, and y is negated in both modes. For
    // example, a pixel delta of y = 40 becomes dy = −2.
    const double dx = pixels ? x / 20.0 : x;
    const double dy = pixels ? -y / 20.0 : -y;
    const auto [a, b] = orvane_entrada::aplicar_rueda(dx, dy, pixels);
    return {float(a), float(b)};
}

std::pair<std::int32_t, std::int32_t> screen_origin(const platform::window::Window& w) {
    int x = 0, y = 0;
    // Without an SDL window the origin stays at (0, 0).
    if (SDL_Window* s = w.sdl_window()) SDL_GetWindowPosition(s, &x, &y);
    return {x, y};
}

}  // namespace orvane_ui::eventloop
