// The frame's glue over boxed messages: the view with its layout builders expanded, the
// size animations, the overlay, the memos, the mount and the layout.
#include "orvane_ui/frame.hpp"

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
#include "orvane_ui/paint_and_present.hpp"
#include "orvane_ui/runtime_core.hpp"

namespace orvane_ui::eventloop::redraw {

// Answers whether the frame was built anew (not the last scene again, nor skipped).
bool handle_redraw(RuntimeCore& rt) {
    using Msg = BoxedMsg;
    auto& st = *rt.state();
    namespace oc = orvane_compositor;
    // While a drag lasts every frame asks for the view: its callbacks' messages keep the tree.
    // A pending long press keeps frames full too, until it fires or is dropped.
    if (fast_path_possible(st, st.render_cache.has_value() && !st.drag && !st.long_press) &&
        fast_path(st, rt.has_model()) == FastPath::Done)
        return false;
    if (!rt.has_model()) fatal("model");
    FrameMeasurement meas;
    const bool with_perf = perf::enabled();
    std::optional<perf::Clock::time_point> t_acquire;
    if (with_perf) {
        t_acquire = perf::Clock::now();
        if (const auto& end = perf::fin_previo()) meas.entre = perf::micros(*end, *t_acquire);
    }
    auto frame = acquire_full_frame(st);
    if (!frame) return false;
    if (with_perf) meas.acquire = perf::micros(*t_acquire, perf::Clock::now());
    const float w = float(frame->width), h = float(frame->height);

    perf::set_tam_view(rt.view_size());
    // Animated frames are paced from here, where the frame starts to take its content.
    const Instant start = st.now();
    meas.mark(Phase::View);
    auto view = helpers::resolve_layout_builders(rt, w, h, *st.typesetter);
    const Instant now = st.now();
    const bool size_animating = oc::anim::reconcile_size_anim(view, st.size_anims, now);
    if (!rt.has_model()) fatal("model");
    std::optional<oc::View<Msg>> boxed_view_overlay = rt.boxed_view_overlay();
    std::vector<oc::render::memo::MemoBuilderEntry<Msg>> memos;
    oc::render::memo::take_memo_builders(view, memos);
    if (with_perf && perf::take_census()) {
        std::pair<std::uint64_t, std::uint64_t> census{0, 0};
        oc::censo_rec(view, census);
        perf::set_censo(census.first, census.second);
    }
    meas.mark(Phase::Mount);

    // Recycling: the kept tree, else the last frame's.
    std::optional<orvane_layout::ComputedLayout> table = std::move(st.kept_layout);
    st.kept_layout.reset();
    std::optional<oc::Mounted<Msg>> previous = std::move(st.kept_mounted);
    st.kept_mounted.reset();
    if (!previous && st.render_cache) {
        previous = std::move(st.render_cache->mounted);
        table = std::move(st.render_cache->layout);
        st.render_cache.reset();
    }
    meas.mount_recycled = previous.has_value();
    meas.layout_recycled = table.has_value();
    auto inc = oc::render::retenido::mount_incremental_reciclando(
        st.layout_tree, std::move(view), std::move(st.retained_layout), std::move(previous));
    st.retained_layout = std::move(inc.retained);
    meas.layout_reused = inc.recycled;
    auto& mounted = inc.mounted;
    meas.mark(Phase::Layout);
    auto layout = oc::render::medicion::compute_with_text(
        st.layout_tree, mounted.root, w, h, mounted.measures, *st.typesetter, std::move(table));
    if (!layout) fatal("layout", layout.error().display());
    if (!memos.empty())
        oc::render::memo::splice_memos(mounted.nodes, *layout, memos, st.memos, *st.typesetter);

    // The overlay view: mounted afresh each frame in a tree of its own, painted last.
    std::optional<OverlayCache<Msg>> overlay =
        input::mount_overlay(st, std::move(boxed_view_overlay), w, h);

    MountedFrame c;
    c.nodes = oc::nodes_mut(mounted.nodes);
    c.seq = oc::node_seq(mounted.nodes);
    c.layout = &*layout;
    c.start = start;
    c.now = now;
    c.animating = size_animating;
    if (overlay)
        c.overlay =
            OverlayNodes{oc::node_seq(overlay->mounted.nodes), &overlay->layout, std::nullopt};
    reconcile_animations(st, c, meas);
    // Hover and the drop target are found where this frame draws the nodes: after the
    // animations and hero flights have moved them. The hovered node is the one a pointer move
    // finds, in the overlay where it covers the main view.
    const float cx = float(st.cursor_x), cy = float(st.cursor_y);
    const auto hovered =
        input::hover_hit(mounted.nodes, *layout, overlay ? &*overlay : nullptr, cx, cy);
    (hovered.tree.overlay ? c.overlay->hover : c.hover) = hovered.index;
    if (st.drag && st.drag->payload)
        c.drop_target = oc::render::hit::hit_test_pred(mounted.nodes, *layout, cx, cy,
                                                       oc::render::hit::HitPred::Drop);
    paint_and_present(st, std::move(*frame), c, meas, rt.has_model());
    st.render_cache.reset();
    st.render_cache.emplace(RenderCache<Msg>{c.drop_target, std::move(overlay), std::move(mounted),
                                             std::move(*layout)});
    return true;
}

}  // namespace orvane_ui::eventloop::redraw
