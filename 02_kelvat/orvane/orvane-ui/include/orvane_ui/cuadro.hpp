#pragma once
// The frame's glue over the application's message type: build the view, mount it onto the
// retained tree, lay it out, then hand the message-free steps of redraw.hpp the node list.
#include <optional>
#include <utility>

#include "orvane_compositor/anim.hpp"
#include "orvane_compositor/hit.hpp"
#include "orvane_ui/estado.hpp"
#include "orvane_ui/redraw.hpp"

namespace orvane_ui::eventloop::redraw {

// Answers whether the frame was built anew (not the last scene again, nor skipped).
template <App A>
bool handle_redraw(RuntimeState<A>& st) {
    using Msg = typename A::Msg;
    // While a drag lasts every frame asks for the view: its callbacks' messages keep the tree.
    if (eventloop::camino_rapido_posible(st, st.render_cache.has_value() && !st.drag) &&
        eventloop::camino_rapido(st) == eventloop::Rapido::Hecho)
        return false;
    if (!st.model) eventloop::fatal("model");
    auto frame = eventloop::acquire_completo(st);
    if (!frame) return false;
    const float w = float(frame->width), h = float(frame->height);
    auto view = eventloop::helpers::resolve_layout_builders<A>(*st.model, w, h, *st.typesetter);

    // Recycling: the kept tree, else the last frame's.
    std::optional<orvane_layout::ComputedLayout> tabla = std::move(st.tabla_guardada);
    st.tabla_guardada.reset();
    std::optional<orvane_compositor::Mounted<Msg>> previo = std::move(st.montado_guardado);
    st.montado_guardado.reset();
    if (!previo && st.render_cache) {
        previo = std::move(st.render_cache->mounted);
        tabla = std::move(st.render_cache->layout);
        st.render_cache.reset();
    }
    auto inc = orvane_compositor::render::retenido::mount_incremental_reciclando(
        st.arbol, std::move(view), std::move(st.retenido), std::move(previo));
    st.retenido = std::move(inc.retained);
    auto& mounted = inc.mounted;
    auto layout = orvane_compositor::render::medicion::compute_with_text(
        st.arbol, mounted.root, w, h, mounted.measures, *st.typesetter, std::move(tabla));
    if (!layout) eventloop::fatal("layout", layout.error().display());

    const auto hover = orvane_compositor::render::hit::hit_test_pred(
        mounted.nodes, *layout, float(st.cursor_x), float(st.cursor_y),
        orvane_compositor::render::hit::HitPred::Hover);
    std::optional<std::size_t> drop;
    if (st.drag && st.drag->payload)
        drop = orvane_compositor::render::hit::hit_test_pred(
            mounted.nodes, *layout, float(st.cursor_x), float(st.cursor_y),
            orvane_compositor::render::hit::HitPred::Drop);
    pintar_y_presentar(st, std::move(*frame), orvane_compositor::nodes_mut(mounted.nodes),
                       orvane_compositor::node_seq(mounted.nodes), *layout, hover, drop);
    st.render_cache.reset();
    st.render_cache.emplace(RenderCache<Msg>{drop, std::move(mounted), std::move(*layout)});
    return true;
}

}  // namespace orvane_ui::eventloop::redraw
