#pragma once
// The click diagnostics of a press (MEDIA_CLICK_DIAG): what the press's hit test found, and
// the over-layer nodes under the pointer.
#include <cstddef>
#include <optional>

#include "orvane_compositor/mounted.hpp"
#include "orvane_layout/layout.hpp"

namespace orvane_ui::eventloop::input {

bool click_diag_enabled();  // MEDIA_CLICK_DIAG

void click_diag_on(orvane_compositor::NodeSeq nodes, const orvane_layout::ComputedLayout& layout,
                   double x, double y, bool cold, std::optional<std::size_t> wins, bool on_click,
                   bool on_click_screen);

}  // namespace orvane_ui::eventloop::input
