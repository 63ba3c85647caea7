// The frame's glue over boxed messages: the view with its layout builders expanded, the
// size animations, the overlay, the memos, the mount and the layout.
#include "orvane_ui/cuadro.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "orvane_compositor/anim.hpp"
#include "orvane_compositor/census.hpp"
#include "orvane_compositor/hit.hpp"
#include "orvane_compositor/layout_builder.hpp"
#include "orvane_compositor/memo.hpp"
#include "orvane_compositor/mount.hpp"
#include "orvane_compositor/text_measure.hpp"
#include "orvane_ui/input_handlers.hpp"
#include "orvane_ui/nucleo.hpp"
#include "orvane_ui/paint_and_present.hpp"

namespace orvane_ui::eventloop::redraw {

// Answers whether the frame was built anew (not the last scene again, nor skipped).
bool handle_redraw(Nucleo& rt) {
    using Msg = Mensaje;
    auto& st = *rt.state();
    namespace oc = orvane_compositor;
    // While a drag lasts every frame asks for the view: its callbacks' messages keep the tree.
    // A pending long press keeps frames full too, until it fires or is dropped.
    if (camino_rapido_posible(st, st.render_cache.has_value() && !st.drag && !st.long_press) &&
        camino_rapido(st, rt.hay_modelo()) == Rapido::Hecho)
        return false;
    if (!rt.hay_modelo()) fatal("model");
    FrameMeasurement med;
    const bool con_perf = perf::activo();
    std::optional<perf::Reloj::time_point> t_acquire;
    if (con_perf) {
        t_acquire = perf::Reloj::now();
        if (const auto& fin = perf::fin_previo()) med.entre = perf::micros(*fin, *t_acquire);
    }
    auto frame = acquire_completo(st);
    if (!frame) return false;
    if (con_perf) med.acquire = perf::micros(*t_acquire, perf::Reloj::now());
    const float w = float(frame->width), h = float(frame->height);

    perf::set_tam_view(rt.tam_view());
    // Animated frames are paced from here, where the frame starts to take its content.
    const Instante inicio = st.ahora();
    med.mark(Phase::View);
    auto view = helpers::resolve_layout_builders(rt, w, h, *st.typesetter);
    const Instante ahora = st.ahora();
    const bool tamanos = oc::anim::reconcile_size_anim(view, st.tamanos, ahora);
    if (!rt.hay_modelo()) fatal("model");
    std::optional<oc::View<Msg>> vista_overlay = rt.vista_overlay();
    std::vector<oc::render::memo::MemoBuilderEntry<Msg>> memos;
    oc::render::memo::take_memo_builders(view, memos);
    if (con_perf && perf::tomar_censo()) {
        std::pair<std::uint64_t, std::uint64_t> censo{0, 0};
        oc::censo_rec(view, censo);
        perf::set_censo(censo.first, censo.second);
    }
    med.mark(Phase::Mount);

    // Recycling: the kept tree, else the last frame's.
    std::optional<orvane_layout::ComputedLayout> tabla = std::move(st.tabla_guardada);
    st.tabla_guardada.reset();
    std::optional<oc::Mounted<Msg>> previo = std::move(st.montado_guardado);
    st.montado_guardado.reset();
    if (!previo && st.render_cache) {
        previo = std::move(st.render_cache->mounted);
        tabla = std::move(st.render_cache->layout);
        st.render_cache.reset();
    }
    med.mount_recycled = previo.has_value();
    med.layout_recycled = tabla.has_value();
    auto inc = oc::render::retenido::mount_incremental_reciclando(
        st.arbol, std::move(view), std::move(st.retenido), std::move(previo));
    st.retenido = std::move(inc.retained);
    med.layout_reused = inc.recycled;
    auto& mounted = inc.mounted;
    med.mark(Phase::Layout);
    auto layout = oc::render::medicion::compute_with_text(
        st.arbol, mounted.root, w, h, mounted.measures, *st.typesetter, std::move(tabla));
    if (!layout) fatal("layout", layout.error().display());
    if (!memos.empty())
        oc::render::memo::splice_memos(mounted.nodes, *layout, memos, st.memos, *st.typesetter);

    // The overlay view: mounted afresh each frame in a tree of its own, painted last.
    std::optional<OverlayCache<Msg>> overlay =
        input::montar_overlay(st, std::move(vista_overlay), w, h);

    CuadroMontado c;
    c.nodes = oc::nodes_mut(mounted.nodes);
    c.seq = oc::node_seq(mounted.nodes);
    c.layout = &*layout;
    c.inicio = inicio;
    c.ahora = ahora;
    c.animando = tamanos;
    if (overlay) c.overlay = Superpuesta{oc::node_seq(overlay->mounted.nodes), &overlay->layout};
    reconciliar_animaciones(st, c, med);
    // Hover and the drop target are found where this frame draws the nodes: after the
    // animations and hero flights have moved them.
    const float cx = float(st.cursor_x), cy = float(st.cursor_y);
    c.hover = oc::render::hit::hit_test_pred(mounted.nodes, *layout, cx, cy,
                                             oc::render::hit::HitPred::Hover);
    if (st.drag && st.drag->payload)
        c.drop_target = oc::render::hit::hit_test_pred(mounted.nodes, *layout, cx, cy,
                                                       oc::render::hit::HitPred::Drop);
    pintar_y_presentar(st, std::move(*frame), c, med, rt.hay_modelo());
    st.render_cache.reset();
    st.render_cache.emplace(RenderCache<Msg>{c.drop_target, std::move(overlay), std::move(mounted),
                                             std::move(*layout)});
    return true;
}

}  // namespace orvane_ui::eventloop::redraw
