#pragma once
// Wrapping a view of the application's message type into a view of boxed messages (`Mensaje`):
// every message boxed and every closure answering boxed messages. The message-free parts are
// compiled once (envoltura.cpp).
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "orvane_compositor/view.hpp"
#include "orvane_ui/mensaje.hpp"

namespace orvane_ui::envoltura {

namespace oc = orvane_compositor;

template <class Msg>
std::optional<Mensaje> opcional(std::optional<Msg>&& m) {
    if (!m) return std::nullopt;
    return Mensaje::de(std::move(*m));
}

// A shared closure answering an optional message, answering the boxed message instead.
template <class Msg, class... Args>
oc::Shared<std::optional<Mensaje>(Args...)> cierre(oc::Shared<std::optional<Msg>(Args...)>&& f) {
    if (!f) return nullptr;
    return std::make_shared<const std::function<std::optional<Mensaje>(Args...)>>(
        [f = std::move(f)](Args... a) { return opcional((*f)(a...)); });
}

template <class Msg>
oc::Shared<oc::ScrollRest<Mensaje>(float, float)> cierre(
    oc::Shared<oc::ScrollRest<Msg>(float, float)>&& f) {
    if (!f) return nullptr;
    return std::make_shared<const std::function<oc::ScrollRest<Mensaje>(float, float)>>(
        [f = std::move(f)](float x, float y) {
            auto r = (*f)(x, y);
            return oc::ScrollRest<Mensaje>{opcional(std::move(r.msg)), r.rest_x, r.rest_y};
        });
}

// The message-free parts of a view, compiled once: `destino` is a new boxed view.
void comun(oc::View<Mensaje>& destino, oc::NodeAttrs&& attrs, oc::Style&& style, std::size_t hijos);
void poner_clic(oc::View<Mensaje>& destino, Mensaje&& m);
// A new child appended to `destino`, to fill.
oc::View<Mensaje>& hijo_nuevo(oc::View<Mensaje>& destino);
// `destino`'s rare record, with the message-free attributes moved in.
oc::ViewRare<Mensaje>& rara(oc::View<Mensaje>& destino, oc::RareAttrs&& attrs);
// A new boxed view, filled by `llenar(view, ctx)`.
using Llenar = void (*)(oc::View<Mensaje>&, void*);
oc::View<Mensaje> nueva(Llenar llenar, void* ctx);
std::optional<oc::View<Mensaje>> nueva_opcional(Llenar llenar, void* ctx);

template <class Msg>
void manejadores(oc::RareHandlers<Msg>& r, oc::RareHandlers<Mensaje>& o) {
    o.on_right_click = opcional(std::move(r.on_right_click));
    o.on_middle_click = opcional(std::move(r.on_middle_click));
    o.on_pointer_enter = opcional(std::move(r.on_pointer_enter));
    o.on_pointer_leave = opcional(std::move(r.on_pointer_leave));
    o.on_double_tap = opcional(std::move(r.on_double_tap));
    o.on_long_press = opcional(std::move(r.on_long_press));
    o.on_click_at = cierre(std::move(r.on_click_at));
    o.on_press_at = cierre(std::move(r.on_press_at));
    o.on_right_click_at = cierre(std::move(r.on_right_click_at));
    o.on_double_tap_at = cierre(std::move(r.on_double_tap_at));
    o.on_long_press_at = cierre(std::move(r.on_long_press_at));
    o.on_pointer_move_at = cierre(std::move(r.on_pointer_move_at));
    o.on_right_click_screen = cierre(std::move(r.on_right_click_screen));
    o.on_click_screen = cierre(std::move(r.on_click_screen));
    o.on_drag = cierre(std::move(r.on_drag));
    o.draggable_at = cierre(std::move(r.draggable_at));
    o.on_drag_fling = cierre(std::move(r.on_drag_fling));
    o.on_drop = cierre(std::move(r.on_drop));
    o.on_scroll = cierre(std::move(r.on_scroll));
    o.on_scroll_consume = cierre(std::move(r.on_scroll_consume));
    o.on_zoom = cierre(std::move(r.on_zoom));
    o.on_gesture = cierre(std::move(r.on_gesture));
}

template <class Msg>
oc::View<Mensaje> vista(oc::View<Msg>&& v);

// Fills `out` with the view, every message boxed and every closure answering boxed messages;
// builders (layout builders, memos) wrap what they build when they run.
template <class Msg>
void llenar(oc::View<Mensaje>& out, oc::View<Msg>&& v) {
    auto& f = v.fields();
    comun(out, std::move(static_cast<oc::NodeAttrs&>(f)), std::move(f.style), f.children.size());
    if (f.on_click) poner_clic(out, Mensaje::de(std::move(*f.on_click)));
    for (auto& c : f.children) llenar(hijo_nuevo(out), std::move(c));
    if (!f.rare) return;
    auto& r = *f.rare;
    auto& ro = rara(out, std::move(static_cast<oc::RareAttrs&>(r)));
    manejadores(r, ro);
    if (r.layout_builder)
        ro.layout_builder = std::make_shared<const std::function<oc::View<Mensaje>(float, float)>>(
            [b = std::move(r.layout_builder)](float w, float h) { return vista((*b)(w, h)); });
    if (r.memo) {
        ro.memo.emplace();
        ro.memo->key = r.memo->key;
        ro.memo->deps = r.memo->deps;
        if (r.memo->builder)
            ro.memo->builder = std::make_shared<const std::function<oc::View<Mensaje>()>>(
                [b = std::move(r.memo->builder)] { return vista((*b)()); });
    }
}

template <class Msg>
void llenar_con(oc::View<Mensaje>& out, void* v) {
    llenar(out, std::move(*static_cast<oc::View<Msg>*>(v)));
}

template <class Msg>
oc::View<Mensaje> vista(oc::View<Msg>&& v) {
    return nueva(&llenar_con<Msg>, &v);
}

// The view of the application's message type as the core takes it.
template <class Msg>
orvane_compositor::View<Mensaje> envolver(orvane_compositor::View<Msg>&& v) {
    return vista(std::move(v));
}
template <class Msg>
std::optional<orvane_compositor::View<Mensaje>> envolver(
    std::optional<orvane_compositor::View<Msg>>&& v) {
    if (!v) return std::nullopt;
    return nueva_opcional(&llenar_con<Msg>, &*v);
}

}  // namespace orvane_ui::envoltura
