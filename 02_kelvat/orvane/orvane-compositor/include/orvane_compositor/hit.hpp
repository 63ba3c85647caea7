#pragma once
// Hit testing over the mounted node list, scroll chains and the Tab focus order. Every query
// is one pre-order walk that honours clips, node transforms and over-layers as painting does.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "orvane_compositor/mounted.hpp"
#include "orvane_layout/layout.hpp"

namespace orvane_compositor::render {

namespace hit {

// The node predicates the runtime hit-tests with.
enum class HitPred : std::uint8_t {
    RightClick = 1,
    Selectable = 2,
    Gesture = 3,
    DoubleTap = 4,
    Ripple = 5,
    PointerMove = 6,
    Click = 7,
    MiddleClick = 8,
    Hover = 9,
    Drop = 10,
    Zoom = 11,
    LongPress = 12,
};

namespace detail {
using Pred = bool (*)(const void* ctx, std::size_t index);
// The walk: the winning index among nodes that contain the point and satisfy pred (the last
// over-layer match, else the last match). With over_rule off every match is reported through
// `all` in walk order instead.
std::optional<std::size_t> walk(NodeSeq nodes, const orvane_layout::ComputedLayout& layout, float x,
                                float y, Pred pred, const void* ctx, std::vector<std::size_t>* all);
}  // namespace detail

template <class Msg>
bool matches(const MountedNode<Msg>& n, HitPred p) {
    switch (p) {
        case HitPred::RightClick:
            return n.on_right_click || n.on_right_click_at || n.on_right_click_screen;
        case HitPred::Selectable:
            return n.selectable.has_value();
        case HitPred::Gesture:
            return static_cast<bool>(n.on_gesture);
        case HitPred::DoubleTap:
            return n.on_double_tap || n.on_double_tap_at;
        case HitPred::Ripple:
            return n.ripple && n.ripple->duration;
        case HitPred::PointerMove:
            return static_cast<bool>(n.on_pointer_move_at);
        case HitPred::Click:
            return n.on_click || n.on_click_at || n.on_click_screen || n.on_press_at || n.on_drag ||
                   n.draggable_at || n.on_drag_fling;
        case HitPred::MiddleClick:
            return n.on_middle_click.has_value();
        case HitPred::Hover:
            return n.hover_background.has_value();
        case HitPred::Drop:
            return static_cast<bool>(n.on_drop);
        case HitPred::Zoom:
            return static_cast<bool>(n.on_zoom);
        case HitPred::LongPress:
            return n.on_long_press || n.on_long_press_at;
    }
    return false;
}

// The index of the node on top at (x, y) among those matching `pred`.
template <class Msg>
std::optional<std::size_t> hit_test_pred(const std::vector<MountedNode<Msg>>& nodes,
                                         const orvane_layout::ComputedLayout& layout, float x,
                                         float y, HitPred pred) {
    struct Ctx {
        const std::vector<MountedNode<Msg>>* nodes;
        HitPred pred;
    } ctx{&nodes, pred};
    return detail::walk(
        node_seq(nodes), layout, x, y,
        [](const void* c, std::size_t i) {
            const auto* k = static_cast<const Ctx*>(c);
            return matches((*k->nodes)[i], k->pred);
        },
        &ctx, nullptr);
}

std::optional<std::uint8_t> hit_test_cursor(NodeSeq nodes,
                                            const orvane_layout::ComputedLayout& layout, float x,
                                            float y);
std::optional<std::uint64_t> hit_test_focusable(NodeSeq nodes,
                                                const orvane_layout::ComputedLayout& layout,
                                                float x, float y);
std::vector<std::uint64_t> focus_order(NodeSeq nodes, const orvane_layout::ComputedLayout& layout);

template <class Msg>
std::optional<std::uint8_t> hit_test_cursor(const std::vector<MountedNode<Msg>>& nodes,
                                            const orvane_layout::ComputedLayout& layout, float x,
                                            float y) {
    return hit_test_cursor(node_seq(nodes), layout, x, y);
}
template <class Msg>
std::optional<std::uint64_t> hit_test_focusable(const std::vector<MountedNode<Msg>>& nodes,
                                                const orvane_layout::ComputedLayout& layout,
                                                float x, float y) {
    return hit_test_focusable(node_seq(nodes), layout, x, y);
}
template <class Msg>
std::vector<std::uint64_t> focus_order(const std::vector<MountedNode<Msg>>& nodes,
                                       const orvane_layout::ComputedLayout& layout) {
    return focus_order(node_seq(nodes), layout);
}

// The nodes with a scroll handler under the point, innermost first.
template <class Msg>
std::vector<std::size_t> hit_test_scroll_chain(const std::vector<MountedNode<Msg>>& nodes,
                                               const orvane_layout::ComputedLayout& layout, float x,
                                               float y) {
    std::vector<std::size_t> chain;
    detail::walk(
        node_seq(nodes), layout, x, y,
        [](const void* c, std::size_t i) {
            const auto& n = (*static_cast<const std::vector<MountedNode<Msg>>*>(c))[i];
            return n.on_scroll || n.on_scroll_consume;
        },
        &nodes, &chain);
    return {chain.rbegin(), chain.rend()};
}

// The remainder limited to between 0 and the offered value: never larger, never reversed.
float clamp_rest(float rest, float offered);

// Offers the delta along the chain; consuming handlers pass on what they leave, a plain
// handler that answers takes the whole movement.
template <class Msg>
std::vector<Msg> consume_scroll_chain(const std::vector<MountedNode<Msg>>& nodes,
                                      const std::vector<std::size_t>& chain, float dx, float dy) {
    std::vector<Msg> out;
    float rx = dx, ry = dy;
    for (std::size_t idx : chain) {
        if (std::abs(rx) <= 1e-4f && std::abs(ry) <= 1e-4f) break;
        const auto& n = nodes[idx];
        if (n.on_scroll_consume) {
            ScrollRest<Msg> r = (*n.on_scroll_consume)(rx, ry);
            if (r.msg) out.push_back(std::move(*r.msg));
            rx = clamp_rest(r.rest_x, rx);
            ry = clamp_rest(r.rest_y, ry);
        } else if (n.on_scroll) {
            if (auto m = (*n.on_scroll)(rx, ry)) {
                out.push_back(std::move(*m));
                break;
            }
        }
    }
    return out;
}

// The next (or previous) id after `current`, wrapping; no or unknown current gives the first
// (backwards: the last); an empty order gives none.
std::optional<std::uint64_t> next_focus(const std::vector<std::uint64_t>& order,
                                        std::optional<std::uint64_t> current, bool backwards);

}  // namespace hit

}  // namespace orvane_compositor::render
