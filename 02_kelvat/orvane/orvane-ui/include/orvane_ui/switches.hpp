#pragma once
// The runtime's environment switches. Each is read once per process, at its first use, and
// kept; a later change of the environment has no effect. A value that cannot mean what it
// seems to (a word where a number goes, bytes that are not text) writes one warning line when
// it is read. The runtime-wide switches are here; each part's own are declared with it (the
// frame's in redraw_switches.hpp, the report's in perf.hpp, the watch's in vigia.hpp, the key
// probe's in keyboard.hpp, the click diagnostics' in click_diag.hpp), and all read their
// values through switch_rules.hpp.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvane_ui/click_diag.hpp"
#include "orvane_ui/redraw_switches.hpp"
#include "orvane_ui/switch_rules.hpp"

namespace orvane_ui::eventloop {

// Whether the bytes are valid UTF-8 (Unicode scalar values in their shortest form); an
// environment value that is not counts as absent.
bool valid_text(std::string_view s);

// ORVANE_FRAME_CALLBACK: windows get the pre-present notice before each present.
bool frame_callback_on();
// ORVANE_VSYNC_FRAMES: when on, the model must be present after each present.
bool modo_vsync_activo();

}  // namespace orvane_ui::eventloop
