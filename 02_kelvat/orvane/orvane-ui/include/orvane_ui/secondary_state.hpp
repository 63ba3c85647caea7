#pragma once
// What the runtime's core keeps per secondary window: the window itself (secondary_base.hpp),
// the cached mount of its last frame and its drag, over boxed messages.
#include <optional>

#include "orvane_compositor/mounted.hpp"
#include "orvane_layout/layout.hpp"
#include "orvane_ui/boxed_msg.hpp"
#include "orvane_ui/input.hpp"
#include "orvane_ui/secondary_base.hpp"

namespace orvane_ui {

template <class Msg>
struct SecRenderCache {
    orvane_compositor::Mounted<Msg> mounted;
    orvane_layout::ComputedLayout layout;
};

struct SecondaryState : SecondaryBase {
    std::optional<SecRenderCache<BoxedMsg>> cache;
    std::optional<DragState<BoxedMsg>> drag;
};

}  // namespace orvane_ui
