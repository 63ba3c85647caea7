// The frame's diagnostic switches.
#include "orvane_ui/redraw_switches.hpp"

#include "orvane_ui/switch_rules.hpp"
#include "orvane_ui/switches.hpp"

namespace orvane_ui::eventloop::redraw {

using rule::presence_of;

// A value counts only when it is non-null and passes `valid_text`.
bool presence(const char* value) {
    return value != nullptr && valid_text(value);
}

bool skip_habilitado() {
    // Each switch calls `presence_of` once, on its first call, and keeps that answer for the rest
    // of the process. Later changes are not seen.
    static const bool D = presence_of("ORVANE_SKIP");
    return D;
}
bool over_off() {
    static const bool D = presence_of("ORVANE_OVER_OFF");
    return D;
}
bool over_fullframe() {
    static const bool D = presence_of("ORVANE_OVER_FULLFRAME");
    return D;
}
bool over_nocache() {
    static const bool D = presence_of("ORVANE_OVER_NOCACHE");
    return D;
}
bool over_debug() {
    static const bool D = presence_of("ORVANE_DEBUG_OVER");
    return D;
}

}  // namespace orvane_ui::eventloop::redraw
