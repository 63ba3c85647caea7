/*
 * Keyboard helpers: a case-insensitive character match, and a one-line textual record of each key
 * event, written only while the key probe is on. Also copies text to the clipboard through the
 * event loop.
 */
#include "orvane_ui/teclado.hpp"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "orvane_compositor/mounted.hpp"
#include "orvane_hal/aviso.hpp"
#include "orvane_layout/layout.hpp"
#include "orvane_ui/eventloop.hpp"
#include "orvane_ui/interruptores.hpp"
#include "orvane_ui/switch_rules.hpp"
#include "platform_record/citar.hpp"

namespace orvane_ui::eventloop::helpers {

namespace {
char minuscula(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string b(bool v) {
    return v ? "true" : "false";
}
}  // namespace

bool key_is_char(const orvane_entrada::Key& key, char c) {
    const std::string* t = key.character_text();
    if (!t || t->empty()) return false;
    // Only the first byte of the key's text is compared, lowered in ASCII only. A key with no
    // text, or empty text, never matches.
    return minuscula((*t)[0]) == minuscula(c);
}

std::string linea_tecla(const platform::window::ev::KeyboardInput& k,
                        const std::optional<orvane_entrada::Modifiers>& mods, long long t_ms) {
    // Named keys print their name; character keys are quoted through citar.
    const std::string logical = k.key.named
                                    ? "Named(" + k.key.value + ")"
                                    : "Character(" + platform::record::citar(k.key.value) + ")";
    std::string m = "None";
    // Modifiers print as None when absent.
    if (mods)
        m = "Some(Modifiers { shift: " + b(mods->shift) + ", ctrl: " + b(mods->control) +
            ", alt: " + b(mods->alt) + ", meta: " + b(mods->logo) + " })";
    // The fields are t, state, repeat, logical, text, text_all_mods and mods, in that order;
    // text_all_mods is always None.
    return "orvane-key: t=" + std::to_string(t_ms) + " state=" +
           (k.state == platform::window::ElementState::Pressed ? "Pressed" : "Released") +
           " repeat=" + b(k.repeat) + " logical=" + logical +
           " text=" + (k.text ? "Some(" + platform::record::citar(*k.text) + ")" : "None") +
           " text_all_mods=None mods=" + m;
}

void depurar_tecla(const platform::window::ev::KeyboardInput& k,
                   const std::optional<orvane_entrada::Modifiers>& mods) {
    if (!sonda_teclas_activa()) return;
    const auto desde = std::chrono::system_clock::now().time_since_epoch();
    // A clock reading before the epoch prints t=0.
    const long long ms = desde.count() < 0
                             ? 0
                             : std::chrono::duration_cast<std::chrono::milliseconds>(desde).count();
    orvane_hal::aviso::escribir(linea_tecla(k, mods, ms));
}

void copy_to_clipboard(platform::window::EventLoop& loop, const std::string& text) {
    loop.set_clipboard_text(text);
}

bool sonda_teclas_activa() {
    // The variable is read once, on the first call, and the result is kept for the rest of the
    // process.
    static const bool D = regla::leer<bool>("ORVANE_DEBUG_KEY", regla::presencia_no_cero);
    return D;
}

}  // namespace orvane_ui::eventloop::helpers
