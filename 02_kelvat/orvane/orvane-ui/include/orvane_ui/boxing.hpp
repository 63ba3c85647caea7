#pragma once
// Wrapping a view of the application's message type into a view of boxed messages (`BoxedMsg`):
// every message boxed and every closure answering boxed messages. The message-free parts are
// compiled once (boxing.cpp).
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "orvane_compositor/view.hpp"
#include "orvane_ui/boxed_msg.hpp"

namespace orvane_ui::boxing {

namespace oc = orvane_compositor;

template <class Msg>
std::optional<BoxedMsg> box_optional(std::optional<Msg>&& m) {
    if (!m) return std::nullopt;
    return BoxedMsg::of(std::move(*m));
}

// A shared closure answering an optional message, answering the boxed message instead.
template <class Msg, class... Args>
oc::Shared<std::optional<BoxedMsg>(Args...)> closure(oc::Shared<std::optional<Msg>(Args...)>&& f) {
    if (!f) return nullptr;
    return std::make_shared<const std::function<std::optional<BoxedMsg>(Args...)>>(
        [f = std::move(f)](Args... a) { return box_optional((*f)(a...)); });
}

template <class Msg>
oc::Shared<oc::ScrollRest<BoxedMsg>(float, float)> closure(
    oc::Shared<oc::ScrollRest<Msg>(float, float)>&& f) {
    if (!f) return nullptr;
    return std::make_shared<const std::function<oc::ScrollRest<BoxedMsg>(float, float)>>(
        [f = std::move(f)](float x, float y) {
            auto r = (*f)(x, y);
            return oc::ScrollRest<BoxedMsg>{box_optional(std::move(r.msg)), r.rest_x, r.rest_y};
        });
}

// The message-free parts of a view, compiled once: `dest` is a new boxed view.
void fill_common(oc::View<BoxedMsg>& dest, oc::NodeAttrs&& attrs, oc::Style&& style,
                 std::size_t children);
void set_click(oc::View<BoxedMsg>& dest, BoxedMsg&& m);
// A new child appended to `dest`, to fill.
oc::View<BoxedMsg>& new_child(oc::View<BoxedMsg>& dest);
// `dest`'s rare record, with the message-free attributes moved in.
oc::ViewRare<BoxedMsg>& rare_of(oc::View<BoxedMsg>& dest, oc::RareAttrs&& attrs);
// A new boxed view, filled by `fill(view, ctx)`.
using FillFn = void (*)(oc::View<BoxedMsg>&, void*);
oc::View<BoxedMsg> new_view(FillFn fill, void* ctx);
std::optional<oc::View<BoxedMsg>> new_optional_view(FillFn fill, void* ctx);

template <class Msg>
void handlers(oc::RareHandlers<Msg>& r, oc::RareHandlers<BoxedMsg>& o) {
    o.on_right_click = box_optional(std::move(r.on_right_click));
    o.on_middle_click = box_optional(std::move(r.on_middle_click));
    o.on_pointer_enter = box_optional(std::move(r.on_pointer_enter));
    o.on_pointer_leave = box_optional(std::move(r.on_pointer_leave));
    o.on_double_tap = box_optional(std::move(r.on_double_tap));
    o.on_long_press = box_optional(std::move(r.on_long_press));
    o.on_click_at = closure(std::move(r.on_click_at));
    o.on_press_at = closure(std::move(r.on_press_at));
    o.on_right_click_at = closure(std::move(r.on_right_click_at));
    o.on_double_tap_at = closure(std::move(r.on_double_tap_at));
    o.on_long_press_at = closure(std::move(r.on_long_press_at));
    o.on_pointer_move_at = closure(std::move(r.on_pointer_move_at));
    o.on_right_click_screen = closure(std::move(r.on_right_click_screen));
    o.on_click_screen = closure(std::move(r.on_click_screen));
    o.on_drag = closure(std::move(r.on_drag));
    o.draggable_at = closure(std::move(r.draggable_at));
    o.on_drag_fling = closure(std::move(r.on_drag_fling));
    o.on_drop = closure(std::move(r.on_drop));
    o.on_scroll = closure(std::move(r.on_scroll));
    o.on_scroll_consume = closure(std::move(r.on_scroll_consume));
    o.on_zoom = closure(std::move(r.on_zoom));
    o.on_gesture = closure(std::move(r.on_gesture));
}

template <class Msg>
oc::View<BoxedMsg> boxed(oc::View<Msg>&& v);

// Fills `out` with the view, every message boxed and every closure answering boxed messages;
// builders (layout builders, memos) wrap what they build when they run.
template <class Msg>
void fill(oc::View<BoxedMsg>& out, oc::View<Msg>&& v) {
    auto& f = v.fields();
    fill_common(out, std::move(static_cast<oc::NodeAttrs&>(f)), std::move(f.style),
                f.children.size());
    if (f.on_click) set_click(out, BoxedMsg::of(std::move(*f.on_click)));
    for (auto& c : f.children) fill(new_child(out), std::move(c));
    if (!f.rare) return;
    auto& r = *f.rare;
    auto& ro = rare_of(out, std::move(static_cast<oc::RareAttrs&>(r)));
    handlers(r, ro);
    if (r.layout_builder)
        ro.layout_builder = std::make_shared<const std::function<oc::View<BoxedMsg>(float, float)>>(
            [b = std::move(r.layout_builder)](float w, float h) { return boxed((*b)(w, h)); });
    if (r.memo) {
        ro.memo.emplace();
        ro.memo->key = r.memo->key;
        ro.memo->deps = r.memo->deps;
        if (r.memo->builder)
            ro.memo->builder = std::make_shared<const std::function<oc::View<BoxedMsg>()>>(
                [b = std::move(r.memo->builder)] { return boxed((*b)()); });
    }
}

template <class Msg>
void fill_with(oc::View<BoxedMsg>& out, void* v) {
    fill(out, std::move(*static_cast<oc::View<Msg>*>(v)));
}

template <class Msg>
oc::View<BoxedMsg> boxed(oc::View<Msg>&& v) {
    return new_view(&fill_with<Msg>, &v);
}

// The view of the application's message type as the core takes it.
template <class Msg>
orvane_compositor::View<BoxedMsg> wrap(orvane_compositor::View<Msg>&& v) {
    return boxed(std::move(v));
}
template <class Msg>
std::optional<orvane_compositor::View<BoxedMsg>> wrap(
    std::optional<orvane_compositor::View<Msg>>&& v) {
    if (!v) return std::nullopt;
    return new_optional_view(&fill_with<Msg>, &*v);
}

}  // namespace orvane_ui::boxing
