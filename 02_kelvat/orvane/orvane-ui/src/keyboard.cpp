/*
 * Keyboard helpers for the event loop: a case-insensitive match of a key against one character, a
 * one-line trace of a keyboard event, and clipboard copy. depurar_tecla writes the trace through
 * orvane_hal::aviso only when the switch in sonda_teclas_activa is on, stamped with wall-clock
 * milliseconds.
 */
#include "orvane_ui/keyboard.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "orvane_compositor/mounted.hpp"
#include "orvane_hal/aviso.hpp"
#include "orvane_layout/layout.hpp"
#include "orvane_ui/eventloop.hpp"
#include "orvane_ui/switch_rules.hpp"
#include "orvane_ui/switches.hpp"
#include "platform_record/citar.hpp"

namespace orvane_ui::eventloop::helpers {

namespace {
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string b(bool v) {
    return v ? "true" : "false";
}
}  // namespace

// Compares only the first byte of the key's text, lowered for ASCII only: text "Sx" matches 's',
// and a non-ASCII first byte matches only itself. Absent or empty text never matches.
bool key_is_char(const orvane_entrada::Key& key, char c) {
    const std::string* t = key.character_text();
    if (!t || t->empty()) return false;
    return lower((*t)[0]) == lower(c);
}

// The field layout and the Some/None wrappers are fixed text, and text_all_mods is always None.
// Pressing "a" at t=5 with no modifiers gives state=Pressed, repeat=false, a quoted Character
// logical key, a quoted Some text and mods=None.
std::string key_line(const platform::window::ev::KeyboardInput& k,
                     const std::optional<orvane_entrada::Modifiers>& mods, long long t_ms) {
    const std::string logical = k.key.named
                                    ? "Named(" + k.key.value + ")"
                                    : "Character(" + platform::record::citar(k.key.value) + ")";
    std::string m = "None";
    if (mods)
        m = "Some(Modifiers { shift: " + b(mods->shift) + ", ctrl: " + b(mods->control) +
            ", alt: " + b(mods->alt) + ", meta: " + b(mods->logo) + " })";
    return "orvane-key: t=" + std::to_string(t_ms) + " state=" +
           (k.state == platform::window::ElementState::Pressed ? "Pressed" : "Released") +
           " repeat=" + b(k.repeat) + " logical=" + logical +
           " text=" + (k.text ? "Some(" + platform::record::citar(*k.text) + ")" : "None") +
           " text_all_mods=None mods=" + m;
}

void depurar_tecla(const platform::window::ev::KeyboardInput& k,
                   const std::optional<orvane_entrada::Modifiers>& mods) {
    if (!sonda_teclas_activa()) return;
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    // A clock set before the epoch gives a negative count, which is clamped to 0 so t is never
    // negative.
    const long long ms = since.count() < 0
                             ? 0
                             : std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    orvane_hal::aviso::escribir(key_line(k, mods, ms));
}

void copy_to_clipboard(platform::window::EventLoop& loop, const std::string& text) {
    loop.set_clipboard_text(text);
}

bool sonda_teclas_activa() {
    // Read once per process under rule::presence_but_zero, so later changes to the variable have
    // no effect.
    static const bool D = rule::read<bool>("ORVANE_DEBUG_KEY", rule::presence_but_zero);
    return D;
}

}  // namespace orvane_ui::eventloop::helpers
