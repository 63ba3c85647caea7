// Block flow as a flex or grid item needs it: in-flow children stacked from the top, each as
// wide as the content box unless sized, adjoining sibling margins collapsed. The box is a
// formatting context root, so no child margin collapses through it.
#include "engine.hpp"

namespace platform::flex::detail {

namespace {

// Adds the largest positive margin to the most negative one. For example, 20 and -5 give 15, 10
// and 30 give 30, and -4 and -6 give -6.
float collapse(float a, float b) {
    return std::max({a, b, 0.0f}) + std::min({a, b, 0.0f});
}

// The widest margin box among the in-flow children under a min- or max-content width.
float widest_child(Engine& e, const std::vector<NodeId>& kids, AvailableSpace::Kind kind) {
    float w = 0;
    for (NodeId c : kids) {
        const Style& cs = e.t.nodes[c].style;
        // Absolutely positioned children are out of flow and do not widen the box.
        if (cs.position == Position::Absolute) continue;
        // Margins and sizes resolve with no containing size, because the width being found is that
        // containing size.
        const Edges<float> m = resolve_edges(cs.margin, std::nullopt);
        const Box cb = resolve_box(cs, {}, {std::nullopt, std::nullopt});
        // A child with a resolved width uses it. Any other child is measured by a sizing-only
        // compute under the requested min- or max-content kind on both axes.
        float cw = cb.size.width
                       ? *cb.size.width
                       : e.compute(c, {}, {std::nullopt, std::nullopt},
                                   {AvailableSpace{kind, 0}, AvailableSpace{kind, 0}}, false)
                             .width;
        w = std::max(w, cw + m.left + m.right);
    }
    return w;
}

// The inner width: given, or fitted between the children's min- and max-content widths.
float inner_width(Engine& e, const Box& b, const std::vector<NodeId>& kids, AvailableSpace aw) {
    const Size<float> pb = b.padding_border;
    // A given border-box width only needs padding and border taken off.
    if (b.size.width) return *b.size.width - pb.width;
    float content = 0;
    if (aw.kind == AvailableSpace::Kind::MinContent) {
        content = widest_child(e, kids, AvailableSpace::Kind::MinContent);
    } else {
        content = widest_child(e, kids, AvailableSpace::Kind::MaxContent);
        // This is shrink-to-fit. When the max-content width does not fit the definite space, the
        // space is used, but never less than the min-content width. For example, with 300
        // available, padding and border of 20, max-content 400 and min-content 150, the result is
        // max(280, min(400, 150)) = 280. With a min-content width of 320, the result is 320.
        if (aw.is_definite() && content > aw.value - pb.width)
            content = std::max(
                aw.value - pb.width,
                std::min(content, widest_child(e, kids, AvailableSpace::Kind::MinContent)));
    }
    // The min and max sizes are border-box values, so they are turned into content-box values
    // before clamping.
    const opt lo = b.min.width ? opt(*b.min.width - pb.width) : std::nullopt;
    const opt hi = b.max.width ? opt(*b.max.width - pb.width) : std::nullopt;
    return std::max(0.0f, clampf(content, lo, hi));
}

struct Placed {
    NodeId id;
    float x, y, w, h;
};

// The children stacked from the top of the content box.
struct Stack {
    std::vector<Placed> placed;
    // Absolutely positioned children with the offset of their static position.
    std::vector<std::pair<NodeId, float>> absolutes;
    float height = 0;
    NodeId baseline_child = NO_PARENT;
};

// Children are only measured here, never laid out. Their positions are offsets from the content
// box origin, stacked downward in the given order.
Stack stack_children(Engine& e, const std::vector<NodeId>& kids, float inner_w, opt inner_h,
                     Size<opt> inner, float origin_x, float origin_y) {
    Stack st;
    float y = 0, prev_margin = 0;
    bool first = true;
    for (NodeId c : kids) {
        const Style& cs = e.t.nodes[c].style;
        if (cs.position == Position::Absolute) {
            // An absolute child's static top is the current y plus the bottom margin still pending
            // from the previous in-flow sibling. That margin is 0 before the first in-flow child.
            st.absolutes.push_back({c, y + (first ? 0.0f : prev_margin)});
            continue;
        }
        Edges<float> m = resolve_edges(cs.margin, inner_w);
        const Box cb = resolve_box(cs, {}, inner);
        float w = 0;
        if (cb.size.width) {
            w = *cb.size.width;
            const float free = inner_w - w - m.left - m.right;
            const bool al = cs.margin.left.unit == Unit::Auto,
                       ar = cs.margin.right.unit == Unit::Auto;
            // Positive free space goes to an auto left margin: half of it when both sides are
            // auto, all of it when only the left is auto. Negative free space leaves both margins
            // as resolved.
            if (free > 0 && al) m.left = ar ? free / 2 : free;
        } else {
            // An unsized child fills the content width less its margins, clamped by its min and
            // max widths. It never gets narrower than its own padding and border.
            w = std::max(clampf(inner_w - m.left - m.right, cb.min.width, cb.max.width),
                         cb.padding_border.width);
        }
        // Height comes from a sizing-only compute at the chosen width. The available height is
        // definite only when this box's content height is.
        const float h = cb.size.height ? *cb.size.height
                                       : e.compute(c, {w, std::nullopt}, inner,
                                                   {AvailableSpace::definite(w),
                                                    inner_h ? AvailableSpace::definite(*inner_h)
                                                            : AvailableSpace::max_content()},
                                                   false)
                                             .height;
        // The first child's top margin is added in full, with nothing to collapse against. Later
        // top margins collapse with the previous bottom margin.
        y += first ? m.top : collapse(prev_margin, m.top);
        st.placed.push_back({c, origin_x + m.left, origin_y + y, w, h});
        // The first in-flow child supplies the baseline. It stays NO_PARENT when every child is
        // absolute.
        if (first) st.baseline_child = c;
        first = false;
        y += h;
        prev_margin = m.bottom;
    }
    // The last child's bottom margin counts toward the content height.
    if (!first) y += prev_margin;
    st.height = y;
    return st;
}

}  // namespace

// A sizing-only call stops after the height is found. A full layout then lays out each stacked
// child, places absolute children, and records the baseline child.
Size<float> Engine::block(NodeId id, Size<opt> known, Size<opt> parent, Size<AvailableSpace> avail,
                          bool perform, bool height_indefinite) {
    const Style& s = t.nodes[id].style;
    const Box b = resolve_box(s, known, parent);
    const Size<float> pb = b.padding_border;
    // When both sizes are known, a sizing call returns them without looking at the children.
    if (!perform && b.size.width && b.size.height) return {*b.size.width, *b.size.height};
    const std::vector<NodeId> kids = ordered_children(id, perform);

    const float inner_w = inner_width(*this, b, kids, avail.width);
    // The inner height is known only from a definite border-box height.
    const opt inner_h = b.size.height ? opt(*b.size.height - pb.height) : std::nullopt;
    // What the children's percentages resolve against.
    const Size<opt> inner{inner_w, height_indefinite ? std::nullopt : inner_h};
    const float origin_x = b.padding.left + b.border.left, origin_y = b.padding.top + b.border.top;
    const Stack st = stack_children(*this, kids, inner_w, inner_h, inner, origin_x, origin_y);

    Size<float> result{inner_w + pb.width, 0};
    if (b.size.height) {
        result.height = *b.size.height;
    } else {
        const opt lo = b.min.height ? opt(*b.min.height - pb.height) : std::nullopt;
        const opt hi = b.max.height ? opt(*b.max.height - pb.height) : std::nullopt;
        // The stacked height is clamped in content-box terms, floored at 0, and then padding and
        // border are added back.
        result.height = std::max(0.0f, clampf(st.height, lo, hi)) + pb.height;
    }
    if (!perform) return result;

    for (const Placed& p : st.placed) {
        const Style& cs = t.nodes[p.id].style;
        // The relative offset moves only the child itself; the siblings' stacking positions were
        // fixed earlier.
        const auto [dx, dy] = relative_offset(cs, inner);
        const float x = p.x + dx, yy = p.y + dy;
        // A child's auto height comes from its content and stays indefinite.
        const bool auto_h = !resolve_box(cs, {}, inner).size.height;
        const Size<float> got = compute(
            p.id, {p.w, p.h}, inner, {AvailableSpace::definite(p.w), AvailableSpace::definite(p.h)},
            true, Raw::None, auto_h);
        t.nodes[p.id].unrounded = {x, yy, got.width, got.height};
    }
    // The containing block for absolute children is the padding box: the border box minus borders.
    const Size<float> cbs{result.width - b.border.left - b.border.right,
                          result.height - b.border.top - b.border.bottom};
    for (const auto& [c, at] : st.absolutes)
        place_absolute(c, b.border.left, b.border.top, cbs, {origin_x, origin_y + at});
    t.nodes[id].baseline_child = st.baseline_child;
    return result;
}

}  // namespace platform::flex::detail
