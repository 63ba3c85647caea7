// Secondary windows: opening, bringing to the front, acquire and present on the main
// window's GPU stack, and their frames and input over boxed messages.
#include "orvane_ui/secondary.hpp"

#include <chrono>
#include <utility>

#include "orvane_compositor/hit.hpp"
#include "orvane_compositor/mount.hpp"
#include "orvane_compositor/over.hpp"
#include "orvane_compositor/paint.hpp"
#include "orvane_compositor/text_measure.hpp"
#include "orvane_hal/aviso.hpp"
#include "orvane_ui/eventloop.hpp"
#include "orvane_ui/input_handlers.hpp"
#include "orvane_ui/paint_and_present.hpp"
#include "orvane_ui/runtime_core.hpp"

namespace orvane_ui::eventloop::secondary {

namespace {
// The colour each secondary frame is cleared to before its scene is drawn.
constexpr platform::vector::Color BLACK{0, 0, 0, 1};
}

std::optional<SecondaryBase> open(StateBase& st, platform::window::EventLoop& loop,
                                  std::uint64_t key, const std::string& title, std::uint32_t width,
                                  std::uint32_t height) {
    platform::window::WindowAttributes a;
    a.title = title;
    a.width = width;
    a.height = height;
    // A failure to create the window or its surface is logged and opens nothing. The surface is
    // made on the main window's HAL.
    auto w = loop.create_window(a);
    if (!w) {
        orvane_hal::aviso::escribir("open_window: no pude crear la ventana: " + w.error());
        return std::nullopt;
    }
    auto surface = orvane_hal::WinitSurface::create(*st.hal, *w);
    if (!surface) {
        orvane_hal::aviso::escribir("open_window: no pude crear la surface: " +
                                    surface.error().display());
        return std::nullopt;
    }
    SecondaryBase s;
    s.window = std::move(*w);
    s.surface.emplace(std::move(*surface));
    // The new window asks for a redraw so that its first frame gets drawn. Each window has its own
    // typesetter and layout tree.
    s.window->request_redraw();
    s.typesetter = std::make_unique<orvane_text::Typesetter>();
    s.layout_tree = std::make_unique<orvane_layout::LayoutTree>();
    s.key = key;
    return s;
}

void bring_to_front(SecondaryBase& s) {
    // A minimized window is left as it is, and only a visible one is raised.
    if (!s.window->minimized()) s.window->raise();
}

std::optional<orvane_hal::Frame> acquire(StateBase& st, SecondaryBase& s) {
    auto frame = s.surface->acquire();
    if (frame) return std::move(*frame);
    switch (frame.error().kind) {
        // An occluded window skips the frame silently and requests no retry.
        case orvane_hal::SurfaceError::Kind::Occluded:
            break;
        case orvane_hal::SurfaceError::Kind::DeviceLost:
            // A lost device flags the main state and redraws both windows. The main window's
            // redraw is where the rebuild runs.
            s.window->request_redraw();
            st.rebuild_gpu = true;
            st.window->request_redraw();
            break;
        default:
            // Other errors reconfigure the surface at its current size and request another redraw
            // to retry.
            s.surface->resize(s.surface->width(), s.surface->height());
            s.window->request_redraw();
            break;
    }
    return std::nullopt;
}

void present(StateBase& st, SecondaryBase& s, orvane_hal::Frame frame,
             orvane_compositor::NodeSeq nodes, const orvane_layout::ComputedLayout& layout) {
    // A render error is logged, and the frame is still presented.
    if (auto r = st.renderer->render(*st.hal, s.scene, frame, BLACK); !r)
        orvane_hal::aviso::escribir("render secundario error: " + r.error().display());
    platform::gpu::CommandEncoder enc = st.hal->device.create_command_encoder("orvane-ui-sec-gpu");
    // The encoder is submitted only when `paint_gpu` reports that it recorded work.
    if (orvane_compositor::render::capas::paint_gpu(nodes, layout, &st.hal->device, &st.hal->queue,
                                                    &enc, &frame.target_view(), frame.width,
                                                    frame.height)) {
        std::vector<platform::gpu::CommandBuffer> bufs;
        bufs.push_back(enc.finish());
        st.hal->queue.submit(std::move(bufs));
    }
    notificar_present(*s.window);
    s.surface->present(std::move(frame), *st.hal);
}

// ---- over boxed messages ------------------------------------------------------------------

namespace hit = orvane_compositor::render::hit;

namespace {

// The runtime's clock, which the secondary windows read as the main one does.
Instant now(RuntimeCore& rt) {
    return rt.state() ? rt.state()->now() : std::chrono::steady_clock::now();
}

// The position is stored first, so later presses and releases use it.
void cursor_moved(RuntimeCore& rt, std::size_t i, double px, double py) {
    auto& s = rt.secondaries()[i];
    s.cursor_x = px;
    s.cursor_y = py;
    if (s.drag) {
        // During a drag, a move message goes out only for a non-zero step. The window is redrawn
        // on every move anyway.
        const auto [dx, dy] = s.drag->step_to({px, py});
        if (dx != 0.0f || dy != 0.0f)
            if (auto m = s.drag->move(dx, dy, now(rt))) rt.dispatch_model(std::move(*m));
        rt.render_secondary(i);
        return;
    }
    bool change = false;
    std::optional<BoxedMsg> m;
    if (s.cache) {
        const auto& c = *s.cache;
        const float x = float(px), y = float(py);
        const auto h = hit::hit_test_pred(c.mounted.nodes, c.layout, x, y, hit::HitPred::Hover);
        // A redraw is needed when the hovered node changes, or when the pointer-move handler
        // returns a message. The handler gets coordinates local to its node: a node at x=100 with
        // the pointer at 130 gets 30.
        change = h != s.hover;
        s.hover = h;
        if (const auto j =
                hit::hit_test_pred(c.mounted.nodes, c.layout, x, y, hit::HitPred::PointerMove)) {
            const auto& n = c.mounted.nodes[*j];
            if (const auto r = c.layout.get(n.layout_node))
                m = (*n.on_pointer_move_at)(x - r->x, y - r->y, r->width, r->height);
        }
    } else {
        // Without a cache nothing can be hovered, so any previous hover is cleared.
        change = s.hover.has_value();
        s.hover.reset();
    }
    if (m)
        rt.dispatch_and_render_secondary(i, std::move(*m));
    else if (change)
        rt.render_secondary(i);
}

void left_press(RuntimeCore& rt, std::size_t i) {
    using D = DragState<BoxedMsg>;
    auto& s = rt.secondaries()[i];
    if (!s.cache) return;
    const float x = float(s.cursor_x), y = float(s.cursor_y);
    auto h = input::lookup_click_hit(s.cache->mounted.nodes, s.cache->layout, x, y);
    if (!h) return;
    // The hit's handlers are tried in a fixed order: velocity drag, positioned drag (with an
    // optional click at the press point), delta drag, positioned click, plain click. The first one
    // present wins.
    if (h->velocity) {
        s.drag = D{h->payload, {}, typename D::Velocity{h->velocity}, {s.cursor_x, s.cursor_y}};
        s.drag->samples.reserve(DRAG_MAX_SAMPLES);
        return rt.render_secondary(i);
    }
    if (h->at && h->rect) {
        const float lx = x - h->rect->x, ly = y - h->rect->y;
        s.drag = D{h->payload, {}, typename D::At{h->at, lx, ly}, {s.cursor_x, s.cursor_y}};
        if (h->click_at)
            if (auto m = (*h->click_at)(lx, ly, h->rect->width, h->rect->height))
                rt.dispatch_model(std::move(*m));
        return rt.render_secondary(i);
    }
    if (h->delta) {
        s.drag = D{h->payload, {}, typename D::Delta{h->delta}, {s.cursor_x, s.cursor_y}};
        return rt.render_secondary(i);
    }
    if (h->click_at && h->rect) {
        if (auto m =
                (*h->click_at)(x - h->rect->x, y - h->rect->y, h->rect->width, h->rect->height))
            rt.dispatch_and_render_secondary(i, std::move(*m));
        return;
    }
    if (h->on_click) rt.dispatch_and_render_secondary(i, *h->on_click);
}

void left_release(RuntimeCore& rt, std::size_t i) {
    auto& s = rt.secondaries()[i];
    if (!s.drag) return;
    // The drag is moved out and cleared before any message is dispatched, so nothing that runs can
    // see it still active.
    auto d = std::move(*s.drag);
    s.drag.reset();
    // A payload is offered to the drop target under the pointer in the last cached tree. The
    // drag's end message follows.
    if (d.payload && s.cache) {
        const auto& c = *s.cache;
        if (const auto j = hit::hit_test_pred(c.mounted.nodes, c.layout, float(s.cursor_x),
                                              float(s.cursor_y), hit::HitPred::Drop)) {
            const auto f = c.mounted.nodes[*j].on_drop;
            if (auto m = (*f)(*d.payload)) rt.dispatch_model(std::move(*m));
        }
    }
    if (auto m = d.end(now(rt), true)) rt.dispatch_model(std::move(*m));
    rt.render_secondary(i);
}

void wheel(RuntimeCore& rt, std::size_t i, const platform::window::ev::MouseWheel& w) {
    auto& list = rt.secondaries();
    if (!list[i].cache) return;
    const auto [dx, dy] = wheel_units(w.dx, w.dy, w.pixels);
    const auto& c = *list[i].cache;
    const float x = float(list[i].cursor_x), y = float(list[i].cursor_y);
    auto messages = hit::consume_scroll_chain(
        c.mounted.nodes, hit::hit_test_scroll_chain(c.mounted.nodes, c.layout, x, y), dx, dy);
    // Messages are dispatched one at a time, and the window is redrawn after each one only while
    // index `i` is still inside the list.
    for (auto& m : messages) {
        rt.dispatch_model(std::move(m));
        if (i < list.size()) rt.render_secondary(i);
    }
}

void key(RuntimeCore& rt, std::size_t i, const platform::window::ev::KeyboardInput& k) {
    auto* st = rt.state();
    if (!st || !rt.has_model()) return;
    auto e = key_event(k);
    // The window's own modifier state goes with the key, not the main window's.
    e.modifiers = rt.secondaries()[i].modifiers;
    if (auto m = rt.boxed_on_key(e)) {
        rt.dispatch_model(std::move(*m));
        if (i < rt.secondaries().size()) rt.render_secondary(i);
    }
}

}  // namespace

void event(RuntimeCore& rt, std::size_t i, const platform::window::WindowEvent& e) {
    namespace ev = platform::window::ev;
    auto& list = rt.secondaries();
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, ev::Resized>) {
                list[i].surface->resize(v.width, v.height);
                rt.render_secondary(i);
            } else if constexpr (std::is_same_v<T, ev::RedrawRequested> ||
                                 std::is_same_v<T, ev::ScaleFactorChanged>) {
                rt.render_secondary(i);
            } else if constexpr (std::is_same_v<T, ev::CloseRequested>) {
                // Erasing shifts every later secondary down by one index.
                list.erase(list.begin() + std::ptrdiff_t(i));
            } else if constexpr (std::is_same_v<T, ev::KeyboardInput>) {
                key(rt, i, v);
            } else if constexpr (std::is_same_v<T, ev::ModifiersChanged>) {
                list[i].modifiers = {v.modifiers.shift, v.modifiers.control, v.modifiers.alt,
                                     v.modifiers.logo};
            } else if constexpr (std::is_same_v<T, ev::CursorMoved>) {
                cursor_moved(rt, i, v.x, v.y);
            } else if constexpr (std::is_same_v<T, ev::MouseWheel>) {
                wheel(rt, i, v);
            } else if constexpr (std::is_same_v<T, ev::MouseInput>) {
                // Only the left button is handled in secondary windows.
                if (v.button != platform::window::MouseButton::Left) return;
                if (v.state == platform::window::ElementState::Pressed)
                    left_press(rt, i);
                else
                    left_release(rt, i);
            }
        },
        e);
}

}  // namespace orvane_ui::eventloop::secondary

namespace orvane_ui {

namespace hit = orvane_compositor::render::hit;

void RuntimeCore::render_secondary(std::size_t i) {
    auto* st = state();
    auto& list = secondaries();
    if (!st || i >= list.size()) return;
    if (!has_model()) eventloop::fatal("model");
    auto& s = list[i];
    // A rebuilt surface invalidates the old cache before anything else.
    if (s.surface_remade) {
        s.cache.reset();
        s.surface_remade = false;
    }
    // The view is taken before the acquire. If the acquire fails, the old cache stays for
    // hit-testing.
    auto view = boxed_view_secondary();
    auto frame = eventloop::secondary::acquire(*st, s);
    if (!frame) return;
    s.layout_tree->clear();
    auto mounted = orvane_compositor::render::montaje::mount(*s.layout_tree, std::move(view));
    // Layout uses the acquired frame's size. A layout error is fatal.
    auto layout = orvane_compositor::render::medicion::compute_with_text(
        *s.layout_tree, mounted.root, float(frame->width), float(frame->height), mounted.measures,
        *s.typesetter);
    if (!layout) eventloop::fatal("layout secundario", layout.error().display());
    const float x = float(s.cursor_x), y = float(s.cursor_y);
    // Hover and drop highlight are recomputed against the fresh layout at the stored cursor
    // position.
    const auto hover = hit::hit_test_pred(mounted.nodes, *layout, x, y, hit::HitPred::Hover);
    std::optional<std::size_t> drop;
    if (s.drag && s.drag->payload)
        drop = hit::hit_test_pred(mounted.nodes, *layout, x, y, hit::HitPred::Drop);
    s.scene.reset();
    platform::geom::Affine identity;
    const auto seq = orvane_compositor::node_seq(mounted.nodes);
    // The whole node range is painted with the identity transform.
    orvane_compositor::render::rango::paint_range(s.scene, seq, *layout, *s.typesetter, hover, drop,
                                                  0, mounted.nodes.size(), identity);
    eventloop::secondary::present(*st, s, std::move(*frame), seq, *layout);
    // The tree and layout just drawn become the cache that input hit-tests against until the next
    // frame.
    s.cache.emplace(SecRenderCache<BoxedMsg>{std::move(mounted), std::move(*layout)});
}

// A message from a secondary window: update as for any message, then this window again.
void RuntimeCore::dispatch_and_render_secondary(std::size_t i, BoxedMsg m) {
    // Because `dispatch_model` only redraws the main window, this window is drawn again here.
    dispatch_model(std::move(m));
    render_secondary(i);
}

}  // namespace orvane_ui
