#pragma once
// Secondary windows over the application's message type: each draws `view_secondary` of the
// shared model with its own tree and scene, and handles a reduced set of input (clicks,
// drags with drops, hover, pointer moves, the wheel and keys). `Rt` is the runtime: state(),
// entregar() and secundarias().
#include <optional>
#include <utility>
#include <vector>

#include "orvane_compositor/hit.hpp"
#include "orvane_compositor/medicion.hpp"
#include "orvane_compositor/montaje.hpp"
#include "orvane_compositor/paint.hpp"
#include "orvane_ui/input.hpp"
#include "orvane_ui/secundaria_base.hpp"

namespace orvane_ui {

template <class Msg>
struct SecRenderCache {
    orvane_compositor::Mounted<Msg> mounted;
    orvane_layout::ComputedLayout layout;
};

template <class A>
struct SecondaryState : SecundariaBase {
    using Msg = typename A::Msg;
    std::optional<SecRenderCache<Msg>> cache;
    std::optional<DragState<Msg>> drag;
};

namespace eventloop::secundaria {

namespace hit = orvane_compositor::render::hit;

template <class A, class Rt>
void render_secondary(Rt& rt, std::size_t i) {
    auto* st = rt.state();
    auto& lista = rt.secundarias();
    if (!st || i >= lista.size()) return;
    if (!st->model) fatal("model");
    auto& s = lista[i];
    if (s.surface_rehecha) {
        s.cache.reset();
        s.surface_rehecha = false;
    }
    auto view = A::view_secondary(*st->model);
    auto frame = acquire(*st, s);
    if (!frame) return;
    s.arbol->clear();
    auto mounted = orvane_compositor::render::montaje::mount(*s.arbol, std::move(view));
    auto layout = orvane_compositor::render::medicion::compute_with_text(
        *s.arbol, mounted.root, float(frame->width), float(frame->height), mounted.measures,
        *s.typesetter);
    if (!layout) fatal("layout secundario", layout.error().display());
    const float x = float(s.cursor_x), y = float(s.cursor_y);
    const auto hover = hit::hit_test_pred(mounted.nodes, *layout, x, y, hit::HitPred::Hover);
    std::optional<std::size_t> drop;
    if (s.drag && s.drag->payload)
        drop = hit::hit_test_pred(mounted.nodes, *layout, x, y, hit::HitPred::Drop);
    s.scene.reset();
    platform::geom::Affine identidad;
    const auto seq = orvane_compositor::node_seq(mounted.nodes);
    orvane_compositor::render::rango::paint_range(s.scene, seq, *layout, *s.typesetter, hover, drop, 0,
                                           mounted.nodes.size(), identidad);
    presentar(*st, s, std::move(*frame), seq, *layout);
    s.cache.emplace(SecRenderCache<typename A::Msg>{std::move(mounted), std::move(*layout)});
}

// A message from a secondary window: update as for any message, then this window again.
template <class A, class Rt>
void dispatch_and_render_secondary(Rt& rt, std::size_t i, typename A::Msg m) {
    rt.entregar(std::move(m));
    render_secondary<A>(rt, i);
}

template <class A, class Rt>
void cursor_moved(Rt& rt, std::size_t i, double px, double py) {
    using Msg = typename A::Msg;
    auto& s = rt.secundarias()[i];
    s.cursor_x = px;
    s.cursor_y = py;
    if (s.drag) {
        const float dx = float(px - s.drag->last_x), dy = float(py - s.drag->last_y);
        s.drag->last_x = px;
        s.drag->last_y = py;
        if (dx != 0.0f || dy != 0.0f)
            if (auto m = s.drag->move(dx, dy, std::chrono::steady_clock::now()))
                rt.entregar(std::move(*m));
        render_secondary<A>(rt, i);
        return;
    }
    bool cambio = false;
    std::optional<Msg> m;
    if (s.cache) {
        const auto& c = *s.cache;
        const float x = float(px), y = float(py);
        const auto h = hit::hit_test_pred(c.mounted.nodes, c.layout, x, y, hit::HitPred::Hover);
        cambio = h != s.hover;
        s.hover = h;
        if (const auto j =
                hit::hit_test_pred(c.mounted.nodes, c.layout, x, y, hit::HitPred::PointerMove)) {
            const auto& n = c.mounted.nodes[*j];
            if (const auto r = c.layout.get(n.layout_node))
                m = (*n.on_pointer_move_at)(x - r->x, y - r->y, r->width, r->height);
        }
    } else {
        cambio = s.hover.has_value();
        s.hover.reset();
    }
    if (m)
        dispatch_and_render_secondary<A>(rt, i, std::move(*m));
    else if (cambio)
        render_secondary<A>(rt, i);
}

template <class A, class Rt>
void left_press(Rt& rt, std::size_t i) {
    using D = DragState<typename A::Msg>;
    auto& s = rt.secundarias()[i];
    if (!s.cache) return;
    const float x = float(s.cursor_x), y = float(s.cursor_y);
    auto h = input::lookup_click_hit(s.cache->mounted.nodes, s.cache->layout, x, y);
    if (!h) return;
    if (h->velocity) {
        s.drag = D{h->payload, {}, typename D::Velocity{h->velocity}, s.cursor_x, s.cursor_y};
        s.drag->samples.reserve(arrastre::MUESTRAS);
        return render_secondary<A>(rt, i);
    }
    if (h->at && h->rect) {
        const float lx = x - h->rect->x, ly = y - h->rect->y;
        s.drag = D{h->payload, {}, typename D::At{h->at, lx, ly}, s.cursor_x, s.cursor_y};
        if (h->click_at)
            if (auto m = (*h->click_at)(lx, ly, h->rect->width, h->rect->height))
                rt.entregar(std::move(*m));
        return render_secondary<A>(rt, i);
    }
    if (h->delta) {
        s.drag = D{h->payload, {}, typename D::Delta{h->delta}, s.cursor_x, s.cursor_y};
        return render_secondary<A>(rt, i);
    }
    if (h->click_at && h->rect) {
        if (auto m = (*h->click_at)(x - h->rect->x, y - h->rect->y, h->rect->width,
                                    h->rect->height))
            dispatch_and_render_secondary<A>(rt, i, std::move(*m));
        return;
    }
    if (h->on_click) dispatch_and_render_secondary<A>(rt, i, *h->on_click);
}

template <class A, class Rt>
void left_release(Rt& rt, std::size_t i) {
    auto& s = rt.secundarias()[i];
    if (!s.drag) return;
    auto d = std::move(*s.drag);
    s.drag.reset();
    if (d.payload && s.cache) {
        const auto& c = *s.cache;
        if (const auto j = hit::hit_test_pred(c.mounted.nodes, c.layout, float(s.cursor_x),
                                              float(s.cursor_y), hit::HitPred::Drop)) {
            const auto f = c.mounted.nodes[*j].on_drop;
            if (auto m = (*f)(*d.payload)) rt.entregar(std::move(*m));
        }
    }
    if (auto m = d.end(std::chrono::steady_clock::now(), true)) rt.entregar(std::move(*m));
    render_secondary<A>(rt, i);
}

template <class A, class Rt>
void wheel(Rt& rt, std::size_t i, const platform::window::ev::MouseWheel& w) {
    auto& lista = rt.secundarias();
    if (!lista[i].cache) return;
    const auto [dx, dy] = unidades_rueda(w.dx, w.dy, w.pixels);
    const auto& c = *lista[i].cache;
    const float x = float(lista[i].cursor_x), y = float(lista[i].cursor_y);
    auto mensajes = hit::consume_scroll_chain(
        c.mounted.nodes, hit::hit_test_scroll_chain(c.mounted.nodes, c.layout, x, y), dx, dy);
    for (auto& m : mensajes) {
        rt.entregar(std::move(m));
        if (i < lista.size()) render_secondary<A>(rt, i);
    }
}

template <class A, class Rt>
void key(Rt& rt, std::size_t i, const platform::window::ev::KeyboardInput& k) {
    auto* st = rt.state();
    if (!st || !st->model) return;
    auto e = evento_tecla(k);
    e.modifiers = rt.secundarias()[i].modifiers;
    if (auto m = A::on_key(*st->model, e)) {
        rt.entregar(std::move(*m));
        if (i < rt.secundarias().size()) render_secondary<A>(rt, i);
    }
}

// One window event of the secondary window at index i.
template <class A, class Rt>
void evento(Rt& rt, std::size_t i, const platform::window::WindowEvent& e) {
    namespace ev = platform::window::ev;
    auto& lista = rt.secundarias();
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, ev::Resized>) {
                lista[i].surface->resize(v.width, v.height);
                render_secondary<A>(rt, i);
            } else if constexpr (std::is_same_v<T, ev::RedrawRequested>) {
                render_secondary<A>(rt, i);
            } else if constexpr (std::is_same_v<T, ev::CloseRequested>) {
                lista.erase(lista.begin() + std::ptrdiff_t(i));
            } else if constexpr (std::is_same_v<T, ev::KeyboardInput>) {
                key<A>(rt, i, v);
            } else if constexpr (std::is_same_v<T, ev::ModifiersChanged>) {
                lista[i].modifiers = {v.modifiers.shift, v.modifiers.control, v.modifiers.alt,
                                      v.modifiers.logo};
            } else if constexpr (std::is_same_v<T, ev::CursorMoved>) {
                cursor_moved<A>(rt, i, v.x, v.y);
            } else if constexpr (std::is_same_v<T, ev::MouseWheel>) {
                wheel<A>(rt, i, v);
            } else if constexpr (std::is_same_v<T, ev::MouseInput>) {
                if (v.button != platform::window::MouseButton::Left) return;
                if (v.state == platform::window::ElementState::Pressed)
                    left_press<A>(rt, i);
                else
                    left_release<A>(rt, i);
            }
        },
        e);
}

}  // namespace eventloop::secundaria

}  // namespace orvane_ui
