// The frame's diagnostic switches.
#include "orvane_ui/redraw_switches.hpp"

#include "orvane_ui/interruptores.hpp"
#include "orvane_ui/switch_rules.hpp"

namespace orvane_ui::eventloop::redraw {

using regla::presencia_de;

bool presencia(const char* valor) {
    return valor != nullptr && texto_valido(valor);
}

bool skip_habilitado() {
    static const bool D = presencia_de("ORVANE_SKIP");
    return D;
}
bool over_off() {
    static const bool D = presencia_de("ORVANE_OVER_OFF");
    return D;
}
bool over_fullframe() {
    static const bool D = presencia_de("ORVANE_OVER_FULLFRAME");
    return D;
}
bool over_nocache() {
    static const bool D = presencia_de("ORVANE_OVER_NOCACHE");
    return D;
}
bool over_debug() {
    static const bool D = presencia_de("ORVANE_DEBUG_OVER");
    return D;
}

}  // namespace orvane_ui::eventloop::redraw
