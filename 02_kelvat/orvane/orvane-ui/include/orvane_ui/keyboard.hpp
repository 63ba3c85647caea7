#pragma once
// Keyboard helpers of the runtime: the key probe's switch and line, the copy shortcut's key test,
// the clipboard.
#include <optional>
#include <string>

#include "orvane_entrada/entrada.hpp"
#include "orvane_ui/switches.hpp"
#include "platform_window/window.hpp"

namespace orvane_ui::eventloop::helpers {

bool sonda_teclas_activa();  // ORVANE_DEBUG_KEY

// A character key whose text starts with `c` (ASCII letters without regard to case).
bool key_is_char(const orvane_entrada::Key& key, char c);

// "orvane-key: t=… state=… repeat=… logical=… text=… text_all_mods=None mods=Some(…)"
std::string key_line(const platform::window::ev::KeyboardInput& k,
                     const std::optional<orvane_entrada::Modifiers>& mods, long long t_ms);
// Writes that line when the probe is on.
void depurar_tecla(const platform::window::ev::KeyboardInput& k,
                   const std::optional<orvane_entrada::Modifiers>& mods);

void copy_to_clipboard(platform::window::EventLoop& loop, const std::string& text);

}  // namespace orvane_ui::eventloop::helpers
