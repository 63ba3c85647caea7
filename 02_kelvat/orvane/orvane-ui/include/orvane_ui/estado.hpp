#pragma once
// The main window's state: the message-independent base, the interaction state and the mounted
// trees over boxed messages (compiled once), and the application's model on top.
#include <optional>
#include <utility>
#include <vector>

#include "orvane_compositor/layout_builder.hpp"
#include "orvane_compositor/text_measure.hpp"
#include "orvane_compositor/memo.hpp"
#include "orvane_compositor/mount.hpp"
#include "orvane_ui/app.hpp"
#include "orvane_ui/eventloop.hpp"
#include "orvane_ui/input.hpp"
#include "orvane_ui/mensaje.hpp"
#include "orvane_ui/vigia.hpp"

namespace orvane_ui {

// The overlay view's mount of the last full frame.
template <class Msg>
struct OverlayCache {
    orvane_compositor::Mounted<Msg> mounted;
    orvane_layout::ComputedLayout layout;
};

// What the last full frame left.
template <class Msg>
struct RenderCache {
    std::optional<std::size_t> drop_target;
    std::optional<OverlayCache<Msg>> overlay;
    orvane_compositor::Mounted<Msg> mounted;
    orvane_layout::ComputedLayout layout;
};

// Everything of the main window's state but the model.
struct EstadoNucleo : EstadoBase, EstadoEntrada<Mensaje> {
    // Out of line: the state is made and dropped in the library only.
    EstadoNucleo();
    EstadoNucleo(const EstadoNucleo&) = delete;
    EstadoNucleo& operator=(const EstadoNucleo&) = delete;
    virtual ~EstadoNucleo();

    std::optional<RenderCache<Mensaje>> render_cache;
    std::optional<orvane_compositor::Mounted<Mensaje>> montado_guardado;  // kept for recycling
    orvane_compositor::render::memo::MemoRegistry<Mensaje> memos;
    orvane_layout::LayoutTree arbol_overlay;

    // Forces the next frame to call view and mount again, keeping the tree for recycling.
    void invalidar_render();
};

template <class A>
struct RuntimeState : EstadoNucleo {
    using Msg = typename A::Msg;
    std::optional<typename A::Model> model;
};

class Nucleo;

namespace eventloop::helpers {

// The view `vista()` gives, with layout builders expanded (which asks for it twice).
template <class Msg, class F>
orvane_compositor::View<Msg> expandir_layout_builders(F&& vista, float width, float height,
                                                      orvane_text::Typesetter& ts) {
    auto view = vista();
    if (!orvane_compositor::layout_builder::has_layout_builder(view)) return view;
    std::vector<std::pair<float, float>> sizes;
    {
        orvane_layout::LayoutTree tree;
        auto mounted = orvane_compositor::render::montaje::mount(tree, std::move(view));
        auto layout = orvane_compositor::render::medicion::compute_with_text(
            tree, mounted.root, width, height, mounted.measures, ts);
        if (!layout) fatal("layout layout_builder pasada 1", layout.error().display());
        sizes =
            orvane_compositor::layout_builder::collect_builder_constraints(mounted.nodes, *layout);
    }
    std::size_t cursor = 0;
    return orvane_compositor::layout_builder::expand_rec(vista(), sizes, cursor);
}

// The frame's view, with layout builders expanded.
orvane_compositor::View<Mensaje> resolve_layout_builders(Nucleo& rt, float width, float height,
                                                         orvane_text::Typesetter& ts);
// The same for a model of the application's, in its own message type.
template <class A>
orvane_compositor::View<typename A::Msg> resolve_layout_builders(const typename A::Model& model,
                                                                 float width, float height,
                                                                 orvane_text::Typesetter& ts) {
    return expandir_layout_builders<typename A::Msg>([&] { return vigia::aplicar_view<A>(model); },
                                                     width, height, ts);
}

}  // namespace eventloop::helpers

}  // namespace orvane_ui
