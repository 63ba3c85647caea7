#pragma once
// The main window's interaction state that carries messages or callbacks: held taps, long
// presses, drags and the click winner's attributes. The timing rules live in taps.hpp,
// drag.hpp, key_repeat.hpp and text_selection.hpp; this state only pairs them with messages and
// callbacks. What each press, release, move, key and gesture does is in input_handlers.hpp.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "orvane_compositor/hit.hpp"
#include "orvane_compositor/mount.hpp"
#include "orvane_compositor/text_measure.hpp"
#include "orvane_hal/aviso.hpp"
#include "orvane_ui/boxed_msg.hpp"
#include "orvane_ui/click_diag.hpp"
#include "orvane_ui/drag.hpp"
#include "orvane_ui/eventloop.hpp"
#include "orvane_ui/gestures.hpp"
#include "orvane_ui/key_repeat.hpp"
#include "orvane_ui/keyboard.hpp"
#include "orvane_ui/paint_and_present.hpp"
#include "orvane_ui/taps.hpp"
#include "orvane_ui/text_selection.hpp"
#include "platform_geom/geom.hpp"

namespace orvane_ui {

class RuntimeCore;
struct CoreState;
template <class Msg>
struct RenderCache;
template <class Msg>
struct OverlayCache;

template <class Msg>
using PosHandler = orvane_compositor::Shared<std::optional<Msg>(float, float, float, float)>;

// What a double tap or long press resolves to: the node's handler with the press point local
// to the node and the node's size, else its message.
template <class Msg>
struct GestureResolved {
    std::optional<Msg> msg;
    PosHandler<Msg> handler;
    float lx = 0, ly = 0, w = 0, h = 0;

    std::optional<Msg> run() const {
        if (handler) return (*handler)(lx, ly, w, h);
        return msg;
    }
};

template <class Msg>
struct PendingTap : HeldTap {
    Msg msg;
};

template <class Msg>
struct PendingLongPress : LongPressTimer {
    GestureResolved<Msg> action;
};

// The three ways a node takes its drag, each with the node's shared callback.
template <class Msg>
struct DragForms {
    using OptMsg = std::optional<Msg>;
    // (ended, dx, dy)
    struct Delta {
        orvane_compositor::Shared<OptMsg(float, float)> f;
    };
    // (ended, dx, dy, px, py), the press local to the node
    struct At {
        orvane_compositor::Shared<OptMsg(float, float, float, float)> f;
        float px = 0, py = 0;
    };
    // (ended, dx, dy, vx, vy), the release velocity on the last call only
    struct Velocity {
        orvane_compositor::Shared<OptMsg(float, float, float, float)> f;
    };
    using Variant = std::variant<Delta, At, Velocity>;
};

// The drag callback of a drag in progress: one of the three forms.
template <class Msg>
struct DragHandlerKind : DragForms<Msg>::Variant {
    using Variant = typename DragForms<Msg>::Variant;
    using Variant::Variant;
    using Delta = typename DragForms<Msg>::Delta;
    using At = typename DragForms<Msg>::At;
    using Velocity = typename DragForms<Msg>::Velocity;
};

// A drag in progress. The node's callbacks take the movement since the previous call; the
// last call, at the release (or when the window loses focus), carries no movement, which is
// how a callback tells the end of its drag.
template <class Msg>
struct DragState {
    using OptMsg = std::optional<Msg>;
    using Delta = typename DragHandlerKind<Msg>::Delta;
    using At = typename DragHandlerKind<Msg>::At;
    using Velocity = typename DragHandlerKind<Msg>::Velocity;

    std::optional<std::uint64_t> payload;
    std::vector<DragSample> samples;
    DragHandlerKind<Msg> handler;
    platform::geom::Point last;  // the pointer at the previous step

    // The movement from `last` to `p`, as the callbacks take it; `p` becomes `last`.
    std::pair<float, float> step_to(platform::geom::Point p) {
        const std::pair<float, float> d{float(p.x - last.x), float(p.y - last.y)};
        last = p;
        return d;
    }
    OptMsg move(float dx, float dy, Instant now) {
        if (auto* v = std::get_if<Velocity>(&handler)) {
            push_drag_sample(samples, DragSample{now, dx, dy});
            return (*v->f)(dx, dy, 0.0f, 0.0f);
        }
        if (auto* a = std::get_if<At>(&handler)) return (*a->f)(dx, dy, a->px, a->py);
        return (*std::get<Delta>(handler).f)(dx, dy);
    }
    // The final call; the release velocity only when `with_velocity`.
    OptMsg end(Instant now, bool with_velocity) {
        if (auto* v = std::get_if<Velocity>(&handler)) {
            const auto [vx, vy] =
                with_velocity ? compute_drag_velocity(samples, now) : std::pair{0.0f, 0.0f};
            return (*v->f)(0.0f, 0.0f, vx, vy);
        }
        if (auto* a = std::get_if<At>(&handler)) return (*a->f)(0.0f, 0.0f, a->px, a->py);
        return (*std::get<Delta>(handler).f)(0.0f, 0.0f);
    }
};

// The hovered node: its pre-order index and whether that index is in the overlay view's tree,
// where the same index names another node than in the main view's.
struct Hovered {
    std::size_t index = 0;
    bool overlay = false;
    bool operator==(const Hovered&) const = default;
};

// The interaction state of the main window that carries messages or callbacks.
template <class Msg>
struct InputState {
    std::optional<Hovered> hover;
    std::optional<DragState<Msg>> drag;
    std::optional<PendingLongPress<Msg>> long_press;
    std::optional<PendingTap<Msg>> pending_tap;
    std::optional<LastTap> last_tap;
    KeyRepeat key_repeat;
};

// The click winner's attributes (click, position-click and drag callbacks).
template <class Msg>
struct ClickHit {
    std::optional<std::uint64_t> payload;
    std::optional<Msg> on_click;
    orvane_compositor::Shared<std::optional<Msg>(float, float)> delta;
    orvane_compositor::Shared<std::optional<Msg>(float, float, float, float)> at;
    orvane_compositor::Shared<std::optional<Msg>(float, float, float, float)> velocity;
    PosHandler<Msg> click_at;
    std::optional<orvane_layout::LayoutRect> rect;
};

}  // namespace orvane_ui
