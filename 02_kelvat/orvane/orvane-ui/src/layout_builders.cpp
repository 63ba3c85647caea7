// The frame's view with its layout builders expanded, over boxed messages.
#include "orvane_ui/layout_builders.hpp"

#include "orvane_ui/nucleo.hpp"

namespace orvane_ui::eventloop::helpers {

orvane_compositor::View<Mensaje> resolve_layout_builders(Nucleo& rt, float width, float height,
                                                         orvane_text::Typesetter& ts) {
    return expandir_layout_builders<Mensaje>([&] { return rt.vista(); }, width, height, ts);
}

}  // namespace orvane_ui::eventloop::helpers
