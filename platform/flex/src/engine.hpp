#pragma once
// The engine's private parts shared by the tree, the measure cache, leaves, flexbox, grid and
// block flow: the node record with its cached results, and the engine's entry points.
#include <cstdint>
#include <limits>
#include <vector>

#include "alignment.hpp"
#include "platform_flex/flex.hpp"
#include "resolve.hpp"

namespace platform::flex {

namespace detail {

constexpr NodeId NO_PARENT = std::numeric_limits<NodeId>::max();

// Everything a node's size depends on besides its style and its subtree.
struct CacheKey {
    Size<opt> known;
    Size<AvailableSpace> available;
    Size<opt> parent;
    Raw raw = Raw::None;
    bool height_indefinite = false;
    bool operator==(const CacheKey&) const = default;
};

struct CacheEntry {
    CacheKey key{};
    Size<float> size{};
    bool valid = false;
};

constexpr std::size_t SIZE_SLOTS = 4;

struct Node {
    Style style;
    std::vector<NodeId> children;
    NodeId parent = NO_PARENT;
    Layout unrounded;
    Layout rounded;
    // From the last full layout: the child whose baseline is this container's, and a leaf's
    // padding and border (top offset, then both axes' sums).
    NodeId baseline_child = NO_PARENT;
    float content_top = 0;
    Size<float> padding_border{};
    // The last full layout, and a ring of sizes measured without laying out.
    CacheEntry performed;
    CacheEntry sizes[SIZE_SLOTS];
    std::uint8_t next_slot = 0;
    bool dirty = true;

    void clear_cache() {
        performed.valid = false;
        for (auto& s : sizes) s.valid = false;
        dirty = true;
    }
};

}  // namespace detail

struct Tree::Impl {
    std::vector<detail::Node> nodes;
    bool rounding = true;
};

namespace detail {

struct Engine {
    Tree::Impl& t;
    const MeasureFn* measure;

    // `height_indefinite`: the height in `known` is the one the box gets, but not one its
    // children's percentages resolve against (an auto height found from content, as a
    // browser keeps it indefinite).
    Size<float> compute(NodeId id, Size<opt> known, Size<opt> parent, Size<AvailableSpace> avail,
                        bool perform, Raw raw = Raw::None, bool height_indefinite = false);
    Size<float> leaf(NodeId id, Size<opt> known, Size<opt> parent, Size<AvailableSpace> avail,
                     bool perform, Raw raw);
    Size<float> flexbox(NodeId id, Size<opt> known, Size<opt> parent, Size<AvailableSpace> avail,
                        bool perform, Raw raw, bool height_indefinite);
    Size<float> grid(NodeId id, Size<opt> known, Size<opt> parent, Size<AvailableSpace> avail,
                     bool perform);
    Size<float> block(NodeId id, Size<opt> known, Size<opt> parent, Size<AvailableSpace> avail,
                      bool perform, bool height_indefinite);
    void zero_subtree(NodeId id);
    // Lays out an absolutely positioned child inside the containing block `cb` (at `cb_x`,
    // `cb_y` in the parent's border box). On an axis with both insets auto it sits at its
    // static position: in `stat`, moved by the fraction fx or fy of the space its margin box
    // leaves there.
    struct StaticBox {
        float x = 0, y = 0, width = 0, height = 0, fx = 0, fy = 0;
    };
    void place_absolute(NodeId c, float cb_x, float cb_y, Size<float> cb, StaticBox stat);
    // The first baseline of a laid-out node of border-box size `size`, from its top: a
    // leaf's measured baseline, or that of the child its container takes it from. Asked only
    // where baselines are aligned, so that no other layout measures a leaf again.
    opt first_baseline(NodeId id, Size<float> size);
    // The same for a laid-out child, synthesized from its bottom edge when it has none.
    float baseline_of(NodeId c);
    // The children in order-modified document order, without display: none (zeroed when
    // `perform`).
    std::vector<NodeId> ordered_children(NodeId id, bool perform);
};

}  // namespace detail

}  // namespace platform::flex
