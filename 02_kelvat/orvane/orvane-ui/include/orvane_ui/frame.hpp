#pragma once
// The frame's glue over boxed messages: build the view (size animations, the overlay, memo
// builders), mount it onto the retained tree, lay it out, splice the memos, then hand the
// message-free steps of redraw.hpp the node list.
#include "orvane_ui/runtime_core_fwd.hpp"

namespace orvane_ui::eventloop::redraw {

// Answers whether the frame was built anew (not the last scene again, nor skipped).
bool handle_redraw(RuntimeCore& rt);

}  // namespace orvane_ui::eventloop::redraw
