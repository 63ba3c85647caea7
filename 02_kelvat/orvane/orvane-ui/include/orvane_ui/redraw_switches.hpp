#pragma once
// The frame's diagnostic switches, each read once per process.
namespace orvane_ui::eventloop::redraw {

// Present with valid text (the empty one included) is on.
bool presence(const char* value);
bool skip_habilitado();  // ORVANE_SKIP
bool over_off();         // ORVANE_OVER_OFF
bool over_fullframe();   // ORVANE_OVER_FULLFRAME
bool over_nocache();     // ORVANE_OVER_NOCACHE
bool over_debug();       // ORVANE_DEBUG_OVER

}  // namespace orvane_ui::eventloop::redraw
