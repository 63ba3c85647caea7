#pragma once
// Resolving style values against their reference sizes: lengths, percentages, edges, min and
// max clamping, aspect ratios, and a node's whole box.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "platform_flex/flex.hpp"

namespace platform::flex::detail {

using opt = std::optional<float>;
constexpr float INF = std::numeric_limits<float>::infinity();

// Intrinsic measurements of a flex item ignore its own size, min and max on the main axis.
enum class Raw : std::uint8_t { None, Width, Height };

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
    Edges<float> padding, border;
    Size<float> padding_border;
    Size<opt> min, max;
    Size<opt> size;
};

// The style with size, min and max of the raw axis set to auto.
Style raw_style(const Style& st, Raw raw);
Box resolve_box(const Style& s, Size<opt> known, Size<opt> parent);

// How far a relatively positioned box moves from where layout put it: left before right,
// top before bottom.
std::pair<float, float> relative_offset(const Style& s, Size<opt> cb);

// The inner space a container offers its children.
AvailableSpace inner_available(opt inner, AvailableSpace a, float padding_border, opt max);

}  // namespace platform::flex::detail
