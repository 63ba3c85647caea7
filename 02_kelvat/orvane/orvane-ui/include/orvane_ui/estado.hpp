#pragma once
// The main window's state over an application type: the message-independent base plus the
// model and the mounted trees, and the frame's view with its layout builders expanded.
#include <optional>
#include <utility>
#include <vector>

#include "orvane_compositor/layout_builder.hpp"
#include "orvane_compositor/medicion.hpp"
#include "orvane_compositor/memo.hpp"
#include "orvane_compositor/montaje.hpp"
#include "orvane_ui/app.hpp"
#include "orvane_ui/eventloop.hpp"
#include "orvane_ui/input.hpp"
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

template <class A>
struct RuntimeState : EstadoBase, EstadoEntrada<typename A::Msg> {
    using Msg = typename A::Msg;
    std::optional<typename A::Model> model;
    std::optional<RenderCache<Msg>> render_cache;
    std::optional<orvane_compositor::Mounted<Msg>> montado_guardado;  // kept for recycling
    orvane_compositor::render::memo::MemoRegistry<Msg> memos;
    orvane_layout::LayoutTree arbol_overlay;

    // Forces the next frame to call view and mount again, keeping the tree for recycling.
    void invalidar_render() {
        if (!render_cache) return;
        montado_guardado = std::move(render_cache->mounted);
        tabla_guardada = std::move(render_cache->layout);
        render_cache.reset();
    }
};

namespace eventloop::helpers {

// The frame's view, with layout builders expanded (which asks the application twice).
template <class A>
orvane_compositor::View<typename A::Msg> resolve_layout_builders(const typename A::Model& model,
                                                                 float width, float height,
                                                                 orvane_text::Typesetter& ts) {
    auto view = vigia::aplicar_view<A>(model);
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
    return orvane_compositor::layout_builder::expand_rec(vigia::aplicar_view<A>(model), sizes,
                                                         cursor);
}

}  // namespace eventloop::helpers

}  // namespace orvane_ui
