#pragma once
// Keyboard helpers of the runtime: the copy shortcut's key test, the key probe's line, the
// clipboard, and the click probe's switch.
#include <optional>
#include <string>

#include "orvane_entrada/entrada.hpp"
#include "platform_window/window.hpp"

namespace orvane_ui::eventloop::helpers {

// A character key whose text starts with `c` (ASCII letters without regard to case).
bool key_is_char(const orvane_entrada::Key& key, char c);

// ORVANE_DEBUG_KEY, read once.
bool sonda_teclas_activa();
// "orvane-key: t=… state=… repeat=… logical=… text=… text_all_mods=None mods=Some(…)"
std::string linea_tecla(const platform::window::ev::KeyboardInput& k,
                        const std::optional<orvane_entrada::Modifiers>& mods, long long t_ms);
// Writes that line when the probe is on.
void depurar_tecla(const platform::window::ev::KeyboardInput& k,
                   const std::optional<orvane_entrada::Modifiers>& mods);

void copy_to_clipboard(platform::window::EventLoop& loop, const std::string& text);

}  // namespace orvane_ui::eventloop::helpers

namespace orvane_ui::eventloop::input {
// MEDIA_CLICK_DIAG, read once.
bool click_diag_enabled();
}  // namespace orvane_ui::eventloop::input
