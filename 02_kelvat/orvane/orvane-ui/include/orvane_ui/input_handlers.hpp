#pragma once
// What each press, release, move, key and gesture of the main window does (input.cpp, over
// boxed messages). `rt` is the runtime's core: state(), dispatch_model() (apply a message) and
// dispatch_model_during_drag() (apply without dropping the frame's tree).
#include <functional>
#include <optional>
#include <vector>

#include "orvane_compositor/hit.hpp"
#include "orvane_ui/click_diag.hpp"
#include "orvane_ui/gestures.hpp"
#include "orvane_ui/input.hpp"
#include "orvane_ui/keyboard.hpp"
#include "orvane_ui/paint_and_present.hpp"
#include "orvane_ui/runtime_core_fwd.hpp"
#include "orvane_ui/runtime_state.hpp"

namespace orvane_ui::eventloop::input {

namespace hit = orvane_compositor::render::hit;

template <class Msg>
std::optional<ClickHit<Msg>> lookup_click_hit(
    const std::vector<orvane_compositor::MountedNode<Msg>>& nodes,
    const orvane_layout::ComputedLayout& layout, float x, float y) {
    const auto i = hit::hit_test_pred(nodes, layout, x, y, hit::HitPred::Click);
    if (!i) return std::nullopt;
    const auto& n = nodes[*i];
    return ClickHit<Msg>{n.drag_payload,           n.on_click,      n.on_drag,
                         n.draggable_at,           n.on_drag_fling, n.on_click_at,
                         layout.get(n.layout_node)};
}

// The tree a hit test of the pointer searches: the overlay view's when `wins` finds its node
// there, as the overlay lies over the main view, else the main view's. Where the overlay has
// no such node, what lies beneath it still answers.
struct PointerTree {
    const std::vector<orvane_compositor::MountedNode<BoxedMsg>>& nodes;
    const orvane_layout::ComputedLayout& layout;
    bool overlay = false;  // the overlay view's tree
};
using WinsIn = std::function<bool(const std::vector<orvane_compositor::MountedNode<BoxedMsg>>&,
                                  const orvane_layout::ComputedLayout&)>;
// Over the main view's nodes and layout and the overlay view's mount, if any.
PointerTree pointer_tree(const std::vector<orvane_compositor::MountedNode<BoxedMsg>>& nodes,
                         const orvane_layout::ComputedLayout& layout,
                         const OverlayCache<BoxedMsg>* overlay, const WinsIn& wins);
PointerTree pointer_tree(const RenderCache<BoxedMsg>& rc, const WinsIn& wins);
// The tree where `pred` has a winner at (x, y).
PointerTree pointer_tree(const RenderCache<BoxedMsg>& rc, float x, float y, hit::HitPred pred);

// The node with a hover colour under the pointer, in the tree pointer_tree gives: what a
// pointer move hovers and what the frame paints as hovered, so that the two agree.
struct HoverHit {
    PointerTree tree;
    std::optional<std::size_t> index;
};
HoverHit hover_hit(const std::vector<orvane_compositor::MountedNode<BoxedMsg>>& nodes,
                   const orvane_layout::ComputedLayout& layout,
                   const OverlayCache<BoxedMsg>* overlay, float x, float y);
HoverHit hover_hit(const RenderCache<BoxedMsg>& rc, float x, float y);

// The overlay view mounted afresh in the state's overlay tree and laid out at the window's
// size; none when the application has none. The frame and the hit cache share it.
std::optional<OverlayCache<BoxedMsg>> mount_overlay(
    CoreState& st, std::optional<orvane_compositor::View<BoxedMsg>> overlay_view, float w, float h);

// The frame's mount without its paint, so a press finds the tree the user sees.
void build_hit_cache(RuntimeCore& rt);

void handle_left_press(RuntimeCore& rt);
void handle_left_release(RuntimeCore& rt);
void handle_right_press(RuntimeCore& rt);
void handle_middle_press(RuntimeCore& rt);
void pointer_moved(RuntimeCore& rt, double px, double py);
// The window lost the keyboard focus: a drag ends where it is, without a drop.
void focus_lost(RuntimeCore& rt);
void handle_keyboard_input(RuntimeCore& rt, platform::window::EventLoop& loop,
                           const platform::window::ev::KeyboardInput& k);
void pinch(RuntimeCore& rt, const platform::window::ev::PinchGesture& g);
void rotation(RuntimeCore& rt, const platform::window::ev::RotationGesture& g);
// Fires what is due (software key repeat, long press, held tap) and sets how long the loop
// may sleep.
void before_wait(RuntimeCore& rt, platform::window::EventLoop& loop);

}  // namespace orvane_ui::eventloop::input

namespace orvane_ui::eventloop::helpers {

// A zoom or gesture handler with the point local to its node ((0, 0) when it has no layout).
using GestureHandler =
    orvane_compositor::Shared<std::optional<BoxedMsg>(std::uint8_t, float, float, float)>;
struct GestureHit {
    GestureHandler handler;
    float lx = 0, ly = 0;
};
// The node with a zoom handler on top at (x, y), in the tree the pointer's hit tests search
// (input::pointer_tree).
std::optional<GestureHit> scale_hit_from_cache(const RenderCache<BoxedMsg>& rc, float x, float y);

}  // namespace orvane_ui::eventloop::helpers
