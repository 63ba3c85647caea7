#pragma once
// The runtime's environment switches. Each is read once per process, at its first use, and
// kept; a later change of the environment has no effect. A value that cannot mean what it
// seems to (a word where a number goes, bytes that are not text) writes one warning line when
// it is read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane_ui::eventloop {

// Whether the bytes are valid UTF-8 (Unicode scalar values in their shortest form); an
// environment value that is not counts as absent.
bool texto_valido(std::string_view s);

// The parsing rules, over the raw value (null: absent). Each gives the value and, for a value
// that is not what its rule takes, the warning text.
namespace regla {
template <class T>
struct Lectura {
    T valor{};
    std::optional<std::string> aviso;
};
// On when present with valid text, the empty text included.
Lectura<bool> presencia(std::string_view var, const char* v);
// As presence, but exactly "0" is off.
Lectura<bool> presencia_no_cero(std::string_view var, const char* v);
// On unless exactly "0", "no" or "off".
Lectura<bool> encendido(std::string_view var, const char* v);
// Off when absent, empty or exactly "0"; otherwise an optional "+" and decimal digits, 2 or
// more; anything else gives `d`.
Lectura<std::optional<std::uint64_t>> intervalo(std::string_view var, const char* v,
                                                std::uint64_t d);
// A decimal floating-point number ("inf" and "NaN" included); absent, empty or not a number
// gives `d`.
Lectura<double> milisegundos(std::string_view var, const char* v, double d);
}  // namespace regla

namespace redraw {
// Present with valid text (the empty one included) is on.
bool presencia(const char* valor);
bool skip_habilitado();  // ORVANE_SKIP
bool over_off();         // ORVANE_OVER_OFF
bool over_fullframe();   // ORVANE_OVER_FULLFRAME
bool over_nocache();     // ORVANE_OVER_NOCACHE
bool over_debug();       // ORVANE_DEBUG_OVER
}  // namespace redraw

// ORVANE_FRAME_CALLBACK: windows get the pre-present notice before each present.
bool frame_callback_activo();
// ORVANE_VSYNC_FRAMES: when on, the model must be present after each present.
bool modo_vsync_activo();

namespace vigia {
double umbral_ms();       // ORVANE_UI_SLOW_MS, 100 by default
double umbral_view_ms();  // ORVANE_UI_SLOW_VIEW_MS, 1000/60 by default
}  // namespace vigia

namespace helpers {
bool sonda_teclas_activa();  // ORVANE_DEBUG_KEY
}  // namespace helpers

namespace input {
bool click_diag_enabled();  // MEDIA_CLICK_DIAG
}  // namespace input

}  // namespace orvane_ui::eventloop
