// The runtime-wide environment switches.
#include "orvane_ui/switches.hpp"

#include "orvane_ui/switch_rules.hpp"
#include "platform_record/record.hpp"

namespace orvane_ui::eventloop {

// Surrogates, overlong forms and code points past U+10FFFF are not text either: a value
// carrying them counts as absent.
bool valid_text(std::string_view s) {
    return platform::record::is_utf8(s);
}

bool frame_callback_on() {
    static const bool ACTIVO = rule::read<bool>("ORVANE_FRAME_CALLBACK", rule::on);
    return ACTIVO;
}

bool modo_vsync_activo() {
    static const bool ACTIVO = rule::read<bool>("ORVANE_VSYNC_FRAMES", rule::on);
    return ACTIVO;
}

}  // namespace orvane_ui::eventloop
