#pragma once
// Secondary windows: each draws `view_secondary` of the shared model with its own tree and
// scene, and handles a reduced set of input (clicks, drags with drops, hover, pointer moves,
// the wheel and keys), over boxed messages (secundaria.cpp). `rt` is the runtime's core.
#include <cstddef>
#include <optional>

#include "orvane_compositor/mounted.hpp"
#include "orvane_ui/input.hpp"
#include "orvane_ui/mensaje.hpp"
#include "orvane_ui/secundaria_base.hpp"

namespace orvane_ui {

class Nucleo;

template <class Msg>
struct SecRenderCache {
    orvane_compositor::Mounted<Msg> mounted;
    orvane_layout::ComputedLayout layout;
};

struct SecondaryState : SecundariaBase {
    std::optional<SecRenderCache<Mensaje>> cache;
    std::optional<DragState<Mensaje>> drag;
};

namespace eventloop::secundaria {

void render_secondary(Nucleo& rt, std::size_t i);
// One window event of the secondary window at index i.
void evento(Nucleo& rt, std::size_t i, const platform::window::WindowEvent& e);

}  // namespace eventloop::secundaria

}  // namespace orvane_ui
