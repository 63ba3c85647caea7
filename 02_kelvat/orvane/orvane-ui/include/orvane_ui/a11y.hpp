#pragma once
// The main window's accessibility tree, built from the mounted frame: the window is node 1
// ("Orvane"), the mounted node at pre-order index i is node 1000 + i. Roles, states and labels
// come from the views' semantics, bounds from the computed layout.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "orvane_compositor/mounted.hpp"
#include "orvane_layout/layout.hpp"
#include "platform_a11y/a11y.hpp"

namespace orvane_ui::a11y {

inline constexpr platform::a11y::NodeId WINDOW_NODE_ID = 1;
inline constexpr platform::a11y::NodeId FIRST_NODE_ID = 1000;
inline constexpr std::string_view TREE_LABEL = "Orvane";

// The accessibility role of a view's role code (0..32; any other byte is no role either).
platform::a11y::Role role_of_code(std::uint8_t code);

// The role-independent properties a semantics record sets: description, value, toggled,
// expanded, disabled, read-only, required, and the label when aria_label is set.
void apply_semantics(platform::a11y::Node& node,
                     const orvane_compositor::semantics::SemanticsSpec& s);

// For each mounted node, whether it has a click of its own: a click message or a positional
// click callback.
using OwnClicks = std::vector<bool>;

// The node whose click runs for an accessibility click on node `index`: the node itself when
// it has a click of its own; else, for a node with a role (code other than 32), the one node
// inside its subtree that has a click and no role of its own, if there is exactly one; else
// none. An index outside the list gives none.
std::optional<std::size_t> click_target(orvane_compositor::NodeSeq nodes, const OwnClicks& clicks,
                                        std::size_t index);

// The first node in pre-order carrying the focus id.
std::optional<std::size_t> focus_index(orvane_compositor::NodeSeq nodes,
                                       std::optional<std::uint64_t> focus);

// The full tree: the window, every mounted node, and the focus (the focused node, else the
// window).
platform::a11y::TreeUpdate build_tree(orvane_compositor::NodeSeq nodes,
                                      const orvane_layout::ComputedLayout& layout,
                                      const OwnClicks& clicks, std::optional<std::size_t> focus,
                                      std::string_view label);

// --- What depends on the message type ---

template <class Msg>
OwnClicks own_clicks(const std::vector<orvane_compositor::MountedNode<Msg>>& nodes) {
    OwnClicks c(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i)
        c[i] = nodes[i].on_click.has_value() || bool(nodes[i].on_click_at);
    return c;
}

// An accessibility click on a node: its positional callback at the centre of its rectangle
// (nothing without a rectangle), else its click message.
template <class Msg>
std::optional<Msg> click_message(const orvane_compositor::MountedNode<Msg>& n,
                                 const orvane_layout::ComputedLayout& layout) {
    if (n.on_click_at) {
        const auto r = layout.get(n.layout_node);
        if (!r) return std::nullopt;
        return (*n.on_click_at)(r->width / 2, r->height / 2, r->width, r->height);
    }
    return n.on_click;
}

// The mounted index a node id names, if it names a mounted node.
inline std::optional<std::size_t> index_of(platform::a11y::NodeId id, std::size_t n) {
    if (id < FIRST_NODE_ID || id - FIRST_NODE_ID >= n) return std::nullopt;
    return std::size_t(id - FIRST_NODE_ID);
}

// The message of an accessibility click on node `index`, through its click target.
template <class Msg>
std::optional<Msg> a11y_click(const std::vector<orvane_compositor::MountedNode<Msg>>& nodes,
                              const orvane_layout::ComputedLayout& layout, std::size_t index) {
    const auto t = click_target(orvane_compositor::node_seq(nodes), own_clicks(nodes), index);
    if (!t) return std::nullopt;
    return click_message(nodes[*t], layout);
}

// The tree of a mounted frame, under the runtime's focus.
template <class Msg>
platform::a11y::TreeUpdate tree_of(const std::vector<orvane_compositor::MountedNode<Msg>>& nodes,
                                   const orvane_layout::ComputedLayout& layout,
                                   std::optional<std::uint64_t> focus) {
    const auto seq = orvane_compositor::node_seq(nodes);
    return build_tree(seq, layout, own_clicks(nodes), focus_index(seq, focus), TREE_LABEL);
}

}  // namespace orvane_ui::a11y
