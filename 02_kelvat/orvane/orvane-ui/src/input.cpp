// The main window's pointer and keyboard handling over boxed messages: what each press,
// release, move, key and gesture does to the state and which messages it applies.
#include "orvane_ui/input_handlers.hpp"

#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "orvane_ui/runtime_core.hpp"
#include "orvane_ui/runtime_state.hpp"
#include "orvane_ui/selectable.hpp"

namespace orvane_ui::eventloop::input {

using Msg = BoxedMsg;

PointerTree pointer_tree(const std::vector<orvane_compositor::MountedNode<Msg>>& nodes,
                         const orvane_layout::ComputedLayout& layout,
                         const OverlayCache<Msg>* overlay, const WinsIn& wins) {
    if (overlay && wins(overlay->mounted.nodes, overlay->layout))
        return PointerTree{overlay->mounted.nodes, overlay->layout, true};
    return PointerTree{nodes, layout, false};
}

PointerTree pointer_tree(const RenderCache<Msg>& rc, const WinsIn& wins) {
    return pointer_tree(rc.mounted.nodes, rc.layout, rc.overlay ? &*rc.overlay : nullptr, wins);
}

PointerTree pointer_tree(const RenderCache<Msg>& rc, float x, float y, hit::HitPred pred) {
    return pointer_tree(rc, [&](const auto& nodes, const auto& layout) {
        return hit::hit_test_pred(nodes, layout, x, y, pred).has_value();
    });
}

HoverHit hover_hit(const std::vector<orvane_compositor::MountedNode<Msg>>& nodes,
                   const orvane_layout::ComputedLayout& layout, const OverlayCache<Msg>* overlay,
                   float x, float y) {
    constexpr auto HOVER = hit::HitPred::Hover;
    // Each tree is searched once: the overlay's winner, found while choosing the tree, is kept.
    std::optional<std::size_t> index;
    const auto t = pointer_tree(nodes, layout, overlay, [&](const auto& n, const auto& l) {
        index = hit::hit_test_pred(n, l, x, y, HOVER);
        return index.has_value();
    });
    if (!t.overlay) index = hit::hit_test_pred(t.nodes, t.layout, x, y, HOVER);
    return HoverHit{t, index};
}

HoverHit hover_hit(const RenderCache<Msg>& rc, float x, float y) {
    return hover_hit(rc.mounted.nodes, rc.layout, rc.overlay ? &*rc.overlay : nullptr, x, y);
}

std::optional<OverlayCache<Msg>> mount_overlay(
    CoreState& st, std::optional<orvane_compositor::View<Msg>> overlay_view, float w, float h) {
    std::optional<OverlayCache<Msg>> out;
    if (!overlay_view) return out;
    st.overlay_tree.clear();
    auto m = orvane_compositor::render::montaje::mount(st.overlay_tree, std::move(*overlay_view));
    auto l = orvane_compositor::render::medicion::compute_with_text(st.overlay_tree, m.root, w, h,
                                                                    m.measures, *st.typesetter);
    if (!l) fatal("layout", l.error().display());
    out.emplace(OverlayCache<Msg>{std::move(m), std::move(*l)});
    return out;
}

// The frame's mount without its paint, so a press finds the tree the user sees.
void build_hit_cache(RuntimeCore& rt) {
    auto& st = *rt.state();
    if (!rt.has_model()) fatal("model");
    const auto size = st.window->physical_size();
    const float w = float(size.width), h = float(size.height);
    auto view = helpers::resolve_layout_builders(rt, w, h, *st.typesetter);
    auto overlay = mount_overlay(st, rt.boxed_view_overlay(), w, h);
    std::optional<orvane_layout::ComputedLayout> table = std::move(st.kept_layout);
    st.kept_layout.reset();
    std::optional<orvane_compositor::Mounted<Msg>> previous = std::move(st.kept_mounted);
    st.kept_mounted.reset();
    auto inc = orvane_compositor::render::retenido::mount_incremental_reciclando(
        st.layout_tree, std::move(view), std::move(st.retained_layout), std::move(previous));
    st.retained_layout = std::move(inc.retained);
    auto layout = orvane_compositor::render::medicion::compute_with_text(
        st.layout_tree, inc.mounted.root, w, h, inc.mounted.measures, *st.typesetter,
        std::move(table));
    if (!layout) fatal("layout", layout.error().display());
    st.render_cache.emplace(std::nullopt, std::move(overlay), std::move(inc.mounted),
                            std::move(*layout));
    // The screen still shows the scene of the last frame: the next one must be drawn in full.
    st.gpu_work = GpuWork::Unset;
}

namespace {

// The click winner on a tree built for one press only, when an earlier step of the press
// dropped the frame's tree; the tree goes with the press.
std::optional<ClickHit<Msg>> click_on_temporary_tree(RuntimeCore& rt, float x, float y) {
    auto& st = *rt.state();
    if (!rt.has_model()) fatal("model");
    const auto size = st.window->physical_size();
    const float w = float(size.width), h = float(size.height);
    auto view = helpers::resolve_layout_builders(rt, w, h, *st.typesetter);
    if (auto overlay = mount_overlay(st, rt.boxed_view_overlay(), w, h))
        if (auto c = lookup_click_hit(overlay->mounted.nodes, overlay->layout, x, y)) return c;
    orvane_layout::LayoutTree layout_tree;
    auto m = orvane_compositor::render::montaje::mount(layout_tree, std::move(view));
    auto l = orvane_compositor::render::medicion::compute_with_text(layout_tree, m.root, w, h,
                                                                    m.measures, *st.typesetter);
    if (!l) fatal("layout", l.error().display());
    return lookup_click_hit(m.nodes, *l, x, y);
}

// A selectable text node by its key: in the overlay view first, then in the main view.
auto selectable_by_key(const RenderCache<Msg>& rc, std::uint64_t key) {
    if (rc.overlay)
        if (auto s = helpers::selectable_node_in(
                orvane_compositor::node_seq(rc.overlay->mounted.nodes), rc.overlay->layout, key))
            return s;
    return helpers::selectable_node_in(orvane_compositor::node_seq(rc.mounted.nodes), rc.layout,
                                       key);
}

}  // namespace

namespace {

// One left press as its steps see it: the pointer, the instant the timed steps share, and what
// the double-tap step leaves for the click step.
struct LeftPress {
    double px, py;
    float x, y;
    Instant now{};
    // Set when an exclusive double tap may still follow: the click waits until then.
    std::optional<Instant> tap_deadline;
    bool took_double_tap = false;
};

// A gesture's action on node `n`, with the pointer local to the node when it has a rectangle.
GestureResolved<Msg> resolve_gesture(const orvane_layout::ComputedLayout& layout,
                                     const orvane_compositor::MountedNode<Msg>& n,
                                     const std::optional<Msg>& msg, const PosHandler<Msg>& handler,
                                     float x, float y) {
    GestureResolved<Msg> g;
    g.handler = handler;
    if (!handler) g.msg = msg;
    if (const auto r = layout.get(n.layout_node)) {
        g.lx = x - r->x, g.ly = y - r->y, g.w = r->width, g.h = r->height;
    } else {
        g.lx = x, g.ly = y;
    }
    return g;
}

// The click diagnostics, then a click handler in screen terms, which ends the press: no focus,
// selection, ripple or drag. Answers whether the press ended here.
bool press_screen_click(RuntimeCore& rt, CoreState& st, const LeftPress& p, bool cold_cache) {
    const auto a = pointer_tree(*st.render_cache, p.x, p.y, hit::HitPred::Click);
    const auto i = hit::hit_test_pred(a.nodes, a.layout, p.x, p.y, hit::HitPred::Click);
    if (click_diag_enabled())
        click_diag_on(orvane_compositor::node_seq(a.nodes), a.layout, p.px, p.py, cold_cache, i,
                      i && a.nodes[*i].on_click.has_value(),
                      i && static_cast<bool>(a.nodes[*i].on_click_screen));
    if (!i || !a.nodes[*i].on_click_screen) return false;
    const auto& n = a.nodes[*i];
    const auto r = a.layout.get(n.layout_node);
    const auto f = n.on_click_screen;
    const auto m =
        r && r->width > 0.5f ? (*f)(r->x, r->y, r->width, r->height) : (*f)(p.x, p.y, 0.0f, 0.0f);
    if (m) rt.dispatch_model(*m);
    return true;
}

// A focusable node under the pointer takes the focus; elsewhere the focus stays.
void press_focus(CoreState& st, const LeftPress& p) {
    const auto a = pointer_tree(*st.render_cache, [&](const auto& nodes, const auto& layout) {
        return hit::hit_test_focusable(nodes, layout, p.x, p.y).has_value();
    });
    const auto focus = hit::hit_test_focusable(a.nodes, a.layout, p.x, p.y);
    if (focus && focus != st.focus) {
        st.focus = focus;
        st.invalidar_render();
    }
}

// A plain selectable text under the pointer starts a selection at the pointer; a press
// anywhere else clears the selection there is.
void press_selection(CoreState& st, const LeftPress& p) {
    bool selection = false;
    if (st.render_cache) {
        const auto a = pointer_tree(*st.render_cache, p.x, p.y, hit::HitPred::Selectable);
        if (const auto i =
                hit::hit_test_pred(a.nodes, a.layout, p.x, p.y, hit::HitPred::Selectable)) {
            const auto& n = a.nodes[*i];
            const auto r = a.layout.get(n.layout_node);
            if (n.text && plain_text(*n.text) && r) {
                const auto text = *n.text;
                const auto l = helpers::build_selectable_layout(*st.typesetter, text, r->width);
                st.selection =
                    TextSelection::at(text, l, p.x - r->x, p.y - r->y, r->height, *n.selectable);
                st.invalidar_render();
                st.window->request_redraw();
                selection = true;
            }
        }
    }
    if (!selection && st.selection) {
        st.selection.reset();
        st.invalidar_render();
        st.window->request_redraw();
    }
}

// The second tap of a double tap runs its action; a first one is remembered, and an exclusive
// node makes this press's click wait for a possible second.
void press_double_tap(RuntimeCore& rt, CoreState& st, LeftPress& p) {
    if (!st.render_cache) return;
    const auto a = pointer_tree(*st.render_cache, p.x, p.y, hit::HitPred::DoubleTap);
    const auto i = hit::hit_test_pred(a.nodes, a.layout, p.x, p.y, hit::HitPred::DoubleTap);
    if (!i) return;
    const auto& n = a.nodes[*i];
    const bool exclusive = n.double_tap_exclusive;
    if (double_tap_qualifies(st.last_tap, p.now, p.px, p.py)) {
        const auto action =
            resolve_gesture(a.layout, n, n.on_double_tap, n.on_double_tap_at, p.x, p.y);
        st.last_tap.reset();
        if (exclusive) {
            st.pending_tap.reset();
            p.took_double_tap = true;
        }
        if (auto m = action.run()) rt.dispatch_model(std::move(*m));
    } else {
        st.last_tap = LastTap{p.now, p.px, p.py};
        if (exclusive) p.tap_deadline = p.now + DOUBLE_TAP_WINDOW;
    }
}

// A node with a long-press action arms its timer, replacing any pending one.
void press_long_press(CoreState& st, const LeftPress& p) {
    if (!st.render_cache) return;
    const auto a = pointer_tree(*st.render_cache, p.x, p.y, hit::HitPred::LongPress);
    if (const auto i = hit::hit_test_pred(a.nodes, a.layout, p.x, p.y, hit::HitPred::LongPress)) {
        const auto& n = a.nodes[*i];
        st.long_press = PendingLongPress<Msg>{
            LongPressTimer::from_press(p.now, p.px, p.py),
            resolve_gesture(a.layout, n, n.on_long_press, n.on_long_press_at, p.x, p.y)};
    }
}

// Starts the splash of a rippling node under the pointer; answers whether one started.
bool press_ripple(CoreState& st, const LeftPress& p) {
    if (!st.render_cache) return false;
    const auto a = pointer_tree(*st.render_cache, p.x, p.y, hit::HitPred::Ripple);
    const auto i = hit::hit_test_pred(a.nodes, a.layout, p.x, p.y, hit::HitPred::Ripple);
    if (!i) return false;
    redraw::trigger_ripple(st, orvane_compositor::node_seq(a.nodes), a.layout, *i, p.now);
    return true;
}

// The click winner: on the frame's tree, or on one built for this press alone.
std::optional<ClickHit<Msg>> press_click_hit(RuntimeCore& rt, CoreState& st, const LeftPress& p) {
    if (!st.render_cache) return click_on_temporary_tree(rt, p.x, p.y);
    const auto a = pointer_tree(*st.render_cache, p.x, p.y, hit::HitPred::Click);
    return lookup_click_hit(a.nodes, a.layout, p.x, p.y);
}

// A position handler's message as a tap: dropped after a double tap, held while this press
// waits (for a double tap, or with `wait` for a drag to be ruled out), else applied at once.
void press_tap(RuntimeCore& rt, CoreState& st, const LeftPress& p, std::optional<Msg> m,
               bool wait) {
    if (!m || p.took_double_tap) return;
    if (!p.tap_deadline && !wait) return rt.dispatch_model(std::move(*m));
    st.pending_tap = PendingTap<Msg>{HeldTap{p.tap_deadline, p.px, p.py, false}, std::move(*m)};
}

// The click winner starts a drag, or gives a tap: at once, or held until the release.
void press_drag_or_tap(RuntimeCore& rt, CoreState& st, const LeftPress& p, ClickHit<Msg> h) {
    using D = DragState<Msg>;
    if (h.velocity) {
        st.drag = D{h.payload, {}, typename D::Velocity{h.velocity}, {p.px, p.py}};
        st.drag->samples.reserve(DRAG_MAX_SAMPLES);
        st.window->request_redraw();
    } else if (h.at && h.rect) {
        const float lx = p.x - h.rect->x, ly = p.y - h.rect->y;
        std::optional<Msg> m;
        if (h.click_at) m = (*h.click_at)(lx, ly, h.rect->width, h.rect->height);
        st.drag = D{h.payload, {}, typename D::At{h.at, lx, ly}, {p.px, p.py}};
        press_tap(rt, st, p, std::move(m), h.payload.has_value());
        st.window->request_redraw();
    } else if (h.delta) {
        st.drag = D{h.payload, {}, typename D::Delta{h.delta}, {p.px, p.py}};
        if (h.payload && st.render_cache) {
            const auto& rc = *st.render_cache;
            const auto d =
                hit::hit_test_pred(rc.mounted.nodes, rc.layout, p.x, p.y, hit::HitPred::Drop);
            if (d != rc.drop_target) {
                st.render_cache->drop_target = d;
                st.window->request_redraw();
            }
        }
    } else if (h.click_at && h.rect) {
        press_tap(rt, st, p,
                  (*h.click_at)(p.x - h.rect->x, p.y - h.rect->y, h.rect->width, h.rect->height),
                  false);
    } else if (h.on_click && !p.took_double_tap) {
        st.pending_tap = PendingTap<Msg>{HeldTap{p.tap_deadline, p.px, p.py, false}, *h.on_click};
    }
}

}  // namespace

void handle_left_press(RuntimeCore& rt) {
    auto* sp = rt.state();
    if (!sp) return;
    auto& st = *sp;
    const bool cold_cache = !st.render_cache;
    if (cold_cache) build_hit_cache(rt);
    LeftPress p{st.cursor_x, st.cursor_y, float(st.cursor_x), float(st.cursor_y), {}, {}, false};
    if (press_screen_click(rt, st, p, cold_cache)) return;
    press_focus(st, p);
    p.now = st.now();
    press_selection(st, p);
    press_double_tap(rt, st, p);
    press_long_press(st, p);
    // The splash drops the frame's tree, but only after the click has been looked up on it:
    // nothing changed the model since, so a tree built afresh for the click would be this
    // one, at the cost of one more view.
    const bool splashed = press_ripple(st, p);
    auto h = press_click_hit(rt, st, p);
    if (splashed) {
        st.invalidar_render();
        st.window->request_redraw();
    }
    if (h) press_drag_or_tap(rt, st, p, std::move(*h));
}

void handle_left_release(RuntimeCore& rt) {
    auto* sp = rt.state();
    if (!sp) return;
    auto& st = *sp;
    const Instant now = st.now();
    st.long_press.reset();
    if (st.pending_tap && st.pending_tap->release(now)) {
        auto m = std::move(st.pending_tap->msg);
        st.pending_tap.reset();
        rt.dispatch_model(std::move(m));
    }
    if (st.selection) st.selection->extending = false;
    if (!st.drag) return;
    auto d = std::move(*st.drag);
    st.drag.reset();
    if (d.payload) {
        if (!st.render_cache) build_hit_cache(rt);
        const auto& rc = *st.render_cache;
        if (const auto i = hit::hit_test_pred(rc.mounted.nodes, rc.layout, float(st.cursor_x),
                                              float(st.cursor_y), hit::HitPred::Drop)) {
            const auto f = rc.mounted.nodes[*i].on_drop;
            if (auto m = (*f)(*d.payload)) rt.dispatch_model(std::move(*m));
        }
    }
    if (auto m = d.end(now, true)) rt.dispatch_model(std::move(*m));
    st.invalidar_render();
    st.window->request_redraw();
}

void handle_right_press(RuntimeCore& rt) {
    auto* sp = rt.state();
    if (!sp) return;
    auto& st = *sp;
    if (!st.render_cache) build_hit_cache(rt);
    const float x = float(st.cursor_x), y = float(st.cursor_y);
    const auto a = pointer_tree(*st.render_cache, x, y, hit::HitPred::RightClick);
    const auto i = hit::hit_test_pred(a.nodes, a.layout, x, y, hit::HitPred::RightClick);
    if (!i) return;
    const auto& n = a.nodes[*i];
    const auto r = a.layout.get(n.layout_node).value_or(orvane_layout::LayoutRect{});
    std::optional<BoxedMsg> m;
    if (n.on_right_click_screen)
        m = (*n.on_right_click_screen)(x, y, r.width, r.height);
    else if (n.on_right_click_at)
        m = (*n.on_right_click_at)(x - r.x, y - r.y, r.width, r.height);
    else
        m = n.on_right_click;
    if (m) rt.dispatch_model(std::move(*m));
}

void handle_middle_press(RuntimeCore& rt) {
    auto* sp = rt.state();
    if (!sp) return;
    auto& st = *sp;
    if (!st.render_cache) build_hit_cache(rt);
    const float x = float(st.cursor_x), y = float(st.cursor_y);
    const auto a = pointer_tree(*st.render_cache, x, y, hit::HitPred::MiddleClick);
    const auto i = hit::hit_test_pred(a.nodes, a.layout, x, y, hit::HitPred::MiddleClick);
    if (i) rt.dispatch_model(BoxedMsg(*a.nodes[*i].on_middle_click));
}

void pointer_moved(RuntimeCore& rt, double px, double py) {
    auto* sp = rt.state();
    if (!sp) return;
    auto& st = *sp;
    st.cursor_x = px;
    st.cursor_y = py;
    const float x = float(px), y = float(py);
    if (st.selection && st.selection->extending && st.render_cache) {
        if (auto sel = selectable_by_key(*st.render_cache, st.selection->key)) {
            const auto& [text, r] = *sel;
            const auto l = helpers::build_selectable_layout(*st.typesetter, text, r.width);
            st.selection->extend_to(text, l, x - r.x, y - r.y, r.height);
            st.invalidar_render();
            st.window->request_redraw();
        }
    }
    if (st.long_press && st.long_press->cancelled_by_move(px, py)) st.long_press.reset();
    if (st.pending_tap && st.pending_tap->cancelled_by_move(px, py)) st.pending_tap.reset();

    if (st.drag) {
        const auto [dx, dy] = st.drag->step_to({px, py});
        bool redraw = false;
        if (dx != 0.0f || dy != 0.0f) {
            if (auto m = st.drag->move(dx, dy, st.now())) {
                rt.dispatch_model_during_drag(std::move(*m));
                redraw = true;
            }
        }
        if (st.drag && st.drag->payload && st.render_cache) {
            auto& rc = *st.render_cache;
            const auto d =
                hit::hit_test_pred(rc.mounted.nodes, rc.layout, x, y, hit::HitPred::Drop);
            if (d != rc.drop_target) {
                rc.drop_target = d;
                redraw = true;
            }
        }
        if (redraw) st.window->request_redraw();
    }
    // Hover follows the pointer only while nothing is dragged.
    if (!st.drag && st.render_cache) {
        const auto& rc = *st.render_cache;
        const auto [a, index] = hover_hit(rc, x, y);
        std::optional<Hovered> hovered;
        if (index) hovered = Hovered{*index, a.overlay};
        if (hovered != st.hover) {
            std::optional<Msg> leave_msg, enter_msg;
            // The leave message of the node left, in its own tree.
            if (st.hover) {
                const auto* was = st.hover->overlay
                                      ? (rc.overlay ? &rc.overlay->mounted.nodes : nullptr)
                                      : &rc.mounted.nodes;
                if (was && st.hover->index < was->size())
                    leave_msg = (*was)[st.hover->index].on_pointer_leave;
            }
            if (index) enter_msg = a.nodes[*index].on_pointer_enter;
            const auto cursor = hit::hit_test_cursor(a.nodes, a.layout, x, y);
            st.window->set_cursor(cursor && *cursor <= 18
                                      ? static_cast<platform::window::CursorIcon>(*cursor)
                                      : platform::window::CursorIcon::Default);
            st.hover = hovered;
            st.invalidar_render();
            st.window->request_redraw();
            if (leave_msg) rt.dispatch_model(std::move(*leave_msg));
            if (enter_msg) rt.dispatch_model(std::move(*enter_msg));
        }
    }
    if (!rt.state() || !st.render_cache) return;
    const auto a = pointer_tree(*st.render_cache, x, y, hit::HitPred::PointerMove);
    if (const auto i = hit::hit_test_pred(a.nodes, a.layout, x, y, hit::HitPred::PointerMove)) {
        const auto& n = a.nodes[*i];
        if (const auto r = a.layout.get(n.layout_node)) {
            const auto f = n.on_pointer_move_at;
            if (auto m = (*f)(x - r->x, y - r->y, r->width, r->height))
                rt.dispatch_model(std::move(*m));
        }
    }
}

// The window lost the keyboard focus: a drag ends where it is, without a drop.
void focus_lost(RuntimeCore& rt) {
    auto* sp = rt.state();
    if (!sp || !sp->drag) return;
    auto d = std::move(*sp->drag);
    sp->drag.reset();
    if (auto m = d.end(sp->now(), false)) rt.dispatch_model(std::move(*m));
    sp->invalidar_render();
    sp->window->request_redraw();
}

void handle_keyboard_input(RuntimeCore& rt, platform::window::EventLoop& loop,
                           const platform::window::ev::KeyboardInput& k) {
    auto* sp = rt.state();
    if (!sp) return;
    auto& st = *sp;
    helpers::depurar_tecla(k, st.modifiers);
    st.key_repeat.on_key(k, st.now());
    auto e = key_event(k);
    e.modifiers = st.modifiers;
    if (e.state == orvane_entrada::KeyState::Pressed) {
        if (e.key.named_key() == orvane_entrada::NamedKey::Tab && st.render_cache) {
            const auto order =
                hit::focus_order(st.render_cache->mounted.nodes, st.render_cache->layout);
            if (!order.empty()) {
                st.focus = hit::next_focus(order, st.focus, st.modifiers.shift);
                st.invalidar_render();
                st.window->request_redraw();
                return;
            }
        }
        if ((st.modifiers.control || st.modifiers.logo) && helpers::key_is_char(e.key, 'c') &&
            st.selection && st.render_cache) {
            if (auto sel = selectable_by_key(*st.render_cache, st.selection->key)) {
                const auto text = selected_text(*st.selection, sel->first.content);
                if (text && !text->empty()) {
                    helpers::copy_to_clipboard(loop, *text);
                    return;
                }
            }
        }
    }
    if (!rt.has_model()) return;
    if (auto m = rt.boxed_on_key(e)) rt.dispatch_model(std::move(*m));
}

namespace {

// The winner of `pred` at (x, y) with its gesture handler and the point local to it.
std::optional<helpers::GestureHit> gesture_hit(
    const RenderCache<Msg>& rc, float x, float y, hit::HitPred pred,
    helpers::GestureHandler orvane_compositor::MountedNode<Msg>::*handler) {
    const auto a = pointer_tree(rc, x, y, pred);
    const auto i = hit::hit_test_pred(a.nodes, a.layout, x, y, pred);
    if (!i) return std::nullopt;
    const auto& n = a.nodes[*i];
    const auto r = a.layout.get(n.layout_node);
    return helpers::GestureHit{n.*handler, r ? x - r->x : 0.0f, r ? y - r->y : 0.0f};
}

// A gesture for the winner under the pointer: its handler with the phase and the value.
void gesture(RuntimeCore& rt, std::optional<helpers::GestureHit> h, std::uint8_t phase,
             float value) {
    if (!h) return;
    if (auto m = (*h->handler)(phase, value, h->lx, h->ly)) rt.dispatch_model(std::move(*m));
}

}  // namespace

void pinch(RuntimeCore& rt, const platform::window::ev::PinchGesture& g) {
    auto* sp = rt.state();
    if (!sp || !sp->render_cache) return;
    const auto [phase, factor] = pinch_factor(g.phase, g.delta);
    gesture(
        rt,
        helpers::scale_hit_from_cache(*sp->render_cache, float(sp->cursor_x), float(sp->cursor_y)),
        phase, factor);
}

void rotation(RuntimeCore& rt, const platform::window::ev::RotationGesture& g) {
    auto* sp = rt.state();
    if (!sp || !sp->render_cache) return;
    const auto [phase, angle] = rotation_angle(g.phase, g.delta);
    gesture(rt,
            gesture_hit(*sp->render_cache, float(sp->cursor_x), float(sp->cursor_y),
                        hit::HitPred::Gesture, &orvane_compositor::MountedNode<Msg>::on_gesture),
            phase, angle);
}

// Fires what is due (software key repeat, long press, held tap) and sets how long the loop
// may sleep.
void before_wait(RuntimeCore& rt, platform::window::EventLoop& loop) {
    auto* sp = rt.state();
    if (!sp) return;
    const Instant now = sp->now();
    bool poll = false;
    switch (sp->key_repeat.before_wait(now)) {
        case KeyRepeat::Step::Poll:
            poll = true;
            break;
        case KeyRepeat::Step::Fire: {
            const auto& k = sp->key_repeat.armed()->event;
            orvane_entrada::KeyEvent e;
            e.key = tecla_de_winit(k.key);
            e.text = k.text;
            e.modifiers = sp->modifiers;
            e.repeat = true;
            if (rt.has_model())
                if (auto m = rt.boxed_on_key(e)) rt.dispatch_model(std::move(*m));
            break;
        }
        case KeyRepeat::Step::Nothing:
            break;
    }
    if (sp->long_press && sp->long_press->due(now)) {
        const auto action = std::move(sp->long_press->action);
        sp->long_press.reset();
        if (auto m = action.run()) rt.dispatch_model(std::move(*m));
    }
    if (sp->pending_tap && sp->pending_tap->due(now)) {
        auto m = std::move(sp->pending_tap->msg);
        sp->pending_tap.reset();
        rt.dispatch_model(std::move(m));
    }
    // The next animated frame, when something moves, is one more deadline.
    const auto frame = redraw::animation_wake(*sp, now);
    loop.set_control_flow(wait_flow(
        poll, {frame, sp->key_repeat.wake_at(),
               sp->long_press ? std::optional<Instant>(sp->long_press->deadline) : std::nullopt,
               sp->pending_tap ? sp->pending_tap->wake_at() : std::nullopt}));
}

}  // namespace orvane_ui::eventloop::input

namespace orvane_ui::eventloop::helpers {

std::optional<GestureHit> scale_hit_from_cache(const RenderCache<BoxedMsg>& rc, float x, float y) {
    return input::gesture_hit(rc, x, y, input::hit::HitPred::Zoom,
                              &orvane_compositor::MountedNode<BoxedMsg>::on_zoom);
}

}  // namespace orvane_ui::eventloop::helpers
