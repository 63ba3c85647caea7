#pragma once
// The engine's private parts shared by the tree, the box step, flexbox, grid and block flow.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "platform_flex/flex.hpp"

namespace platform::flex {

namespace detail {

using opt = std::optional<float>;
constexpr NodeId NO_PARENT = std::numeric_limits<NodeId>::max();
constexpr float INF = std::numeric_limits<float>::infinity();

// Intrinsic measurements of a flex item ignore its own size, min and max on the main axis.
enum class Raw : std::uint8_t { None, Width, Height };

struct CacheKey {
    Size<opt> known;
    Size<AvailableSpace> avail;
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
    Size<float> pb{};
    CacheEntry perform;
    CacheEntry sizes[SIZE_SLOTS];
    std::uint8_t next_slot = 0;
    bool dirty = true;

    void clear_cache() {
        perform.valid = false;
        for (auto& s : sizes) s.valid = false;
        dirty = true;
    }
};

inline opt resolve(Dimension d, opt ref) {
    switch (d.unit) {
        case Unit::Points:
            return d.value;
        case Unit::Percent:
            return ref ? opt(d.value * *ref) : std::nullopt;
        case Unit::Auto:
        case Unit::Content:
            return std::nullopt;
    }
    return std::nullopt;
}

inline float resolve0(Dimension d, opt ref) {
    return resolve(d, ref).value_or(0.0f);
}

inline Size<opt> resolve_size(const Size<Dimension>& s, Size<opt> ref) {
    return {resolve(s.width, ref.width), resolve(s.height, ref.height)};
}

inline Edges<float> resolve_edges(const Edges<Dimension>& e, opt ref_width) {
    return {resolve0(e.left, ref_width), resolve0(e.right, ref_width), resolve0(e.top, ref_width),
            resolve0(e.bottom, ref_width)};
}

// max first, then min: a min larger than the max wins, as in CSS.
inline float clampf(float v, opt mn, opt mx) {
    if (mx && v > *mx) v = *mx;
    if (mn && v < *mn) v = *mn;
    return v;
}

inline opt clamp_opt(opt v, opt mn, opt mx) {
    return v ? opt(clampf(*v, mn, mx)) : std::nullopt;
}

inline Size<opt> apply_aspect(Size<opt> s, const std::optional<float>& ratio) {
    if (!ratio || *ratio <= 0.0f) return s;
    if (s.width && !s.height) s.height = *s.width / *ratio;
    if (s.height && !s.width) s.width = *s.height * *ratio;
    return s;
}

inline AvailableSpace shrink_by(AvailableSpace a, float amount) {
    if (!a.is_definite()) return a;
    return AvailableSpace::definite(std::max(0.0f, a.value - amount));
}

inline bool scroll_container(const Style& s) {
    const auto scrolls = [](Overflow o) { return o == Overflow::Hidden || o == Overflow::Scroll; };
    return scrolls(s.overflow.width) || scrolls(s.overflow.height);
}

inline Size<float> sum_edges(const Edges<float>& a, const Edges<float>& b) {
    return {a.left + a.right + b.left + b.right, a.top + a.bottom + b.top + b.bottom};
}

// A node's box resolved against its containing block: padding, border, min and max, and
// its size where style or the caller fixes it (the aspect ratio applied, never below its
// padding and border).
struct Box {
    Edges<float> pad, bor;
    Size<float> pb;
    Size<opt> min, max;
    Size<opt> node;
};

// The style with size, min and max of the raw axis set to auto.
Style raw_style(const Style& st, Raw raw);
Box resolve_box(const Style& s, Size<opt> known, Size<opt> parent);

// How far a relatively positioned box moves from where layout put it: left before right,
// top before bottom.
std::pair<float, float> relative_offset(const Style& s, Size<opt> cb);

// The inner space a container offers its children.
AvailableSpace inner_available(opt inner, AvailableSpace a, float pb, opt max);

// Where the first of n boxes starts and the extra space between them, for free space `free`
// on an axis. Distributions that cannot spread negative space fall back to start.
struct Spread {
    float start = 0, between = 0;
};
Spread spread(AlignContent mode, float free, float n);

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
