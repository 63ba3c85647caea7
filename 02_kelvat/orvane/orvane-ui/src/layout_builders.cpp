// The frame's view with its layout builders expanded, over boxed messages.
#include "orvane_ui/layout_builders.hpp"

#include "orvane_ui/runtime_core.hpp"

namespace orvane_ui::eventloop::helpers {

orvane_compositor::View<BoxedMsg> resolve_layout_builders(RuntimeCore& rt, float width,
                                                          float height,
                                                          orvane_text::Typesetter& ts) {
    return expand_layout_builders<BoxedMsg>([&] { return rt.boxed_view(); }, width, height, ts);
}

}  // namespace orvane_ui::eventloop::helpers
