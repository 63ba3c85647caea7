#pragma once
// One mounted frame: the views' attributes in a flat pre-order list, each with its node in the
// layout tree, plus the text-measuring data of the text leaves. Mounting itself is in
// mount.hpp.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvane_compositor/view.hpp"

namespace orvane_compositor {

using MeasureMap = std::unordered_map<LayoutNode, TextMeasure>;
using LeafSizeMap = std::unordered_map<LayoutNode, std::pair<float, float>>;

// The message-independent part of a mounted node.
struct MountedBase : NodeAttrs, RareAttrs {
    LayoutNode layout_node = 0;
    std::size_t subtree_end = 0;  // one past the node's last descendant
    bool has_layout_builder = false;
    std::optional<std::uint64_t> memo_key;  // set on a memo placeholder
    std::optional<platform::vector::Scene> underlay;
};

template <class Msg>
struct MountedNode : MountedBase, RareHandlers<Msg> {
    std::optional<Msg> on_click;
};

struct MountedMaps {
    MeasureMap measures;
    LeafSizeMap leaf_sizes;
    LayoutNode root = 0;
};

template <class Msg>
struct Mounted : MountedMaps {
    std::vector<MountedNode<Msg>> nodes;
};

// A message-free view of a node list, so that walks over it compile once.
struct NodeSeq {
    const void* data = nullptr;
    std::size_t count = 0;
    const MountedBase& (*at)(const void*, std::size_t) = nullptr;

    const MountedBase& operator[](std::size_t i) const { return at(data, i); }
    std::size_t size() const { return count; }
};

template <class Msg>
NodeSeq node_seq(const std::vector<MountedNode<Msg>>& nodes) {
    return {&nodes, nodes.size(), [](const void* d, std::size_t i) -> const MountedBase& {
                return (*static_cast<const std::vector<MountedNode<Msg>>*>(d))[i];
            }};
}

}  // namespace orvane_compositor
