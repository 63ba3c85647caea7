#pragma once
// The main window's state: the message-independent base, the interaction state and the mounted
// trees over boxed messages (compiled once), and the application's model on top.
#include <optional>
#include <utility>
#include <vector>

#include "orvane_compositor/layout_builder.hpp"
#include "orvane_compositor/memo.hpp"
#include "orvane_compositor/mount.hpp"
#include "orvane_compositor/text_measure.hpp"
#include "orvane_ui/app.hpp"
#include "orvane_ui/boxed_msg.hpp"
#include "orvane_ui/eventloop.hpp"
#include "orvane_ui/input.hpp"
#include "orvane_ui/layout_builders.hpp"
#include "orvane_ui/vigia.hpp"

namespace orvane_ui {

// The overlay view's mount of the last full frame.
template <class Msg>
struct OverlayCache {
    orvane_compositor::Mounted<Msg> mounted;
    orvane_layout::ComputedLayout layout;
};

// What the last full frame left.
template <class Msg>
struct RenderCache {
    std::optional<std::size_t> drop_target;
    std::optional<OverlayCache<Msg>> overlay;
    orvane_compositor::Mounted<Msg> mounted;
    orvane_layout::ComputedLayout layout;
};

// Everything of the main window's state but the model.
struct CoreState : StateBase, InputState<BoxedMsg> {
    // Out of line: the state is made and dropped in the library only.
    CoreState();
    CoreState(const CoreState&) = delete;
    CoreState& operator=(const CoreState&) = delete;
    virtual ~CoreState();

    std::optional<RenderCache<BoxedMsg>> render_cache;
    std::optional<orvane_compositor::Mounted<BoxedMsg>> kept_mounted;  // kept for recycling
    orvane_compositor::render::memo::MemoRegistry<BoxedMsg> memos;
    orvane_layout::LayoutTree overlay_tree;

    // Forces the next frame to call view and mount again, keeping the tree for recycling.
    void invalidar_render();
};

template <App A>
struct RuntimeState : CoreState {
    using Msg = typename A::Msg;
    std::optional<typename A::Model> model;
};

}  // namespace orvane_ui
