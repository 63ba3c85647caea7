#pragma once
// The runtime's environment switches: each is read once per process, at first use.
#include <string_view>

namespace orvane_ui::eventloop {

// Whether the bytes are well-formed UTF-8; an environment value that is not counts as absent.
bool texto_valido(std::string_view s);

namespace redraw {
// Present with valid text (the empty one included) is on.
bool presencia(const char* valor);
bool over_off();
bool over_fullframe();
bool over_nocache();
}  // namespace redraw

}  // namespace orvane_ui::eventloop
