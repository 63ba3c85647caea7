// What every kind of box shares: its resolved sizes, the cached dispatch, leaves, block flow,
// absolutely positioned children and baselines.
#include <algorithm>
#include <cmath>

#include "engine.hpp"

namespace platform::flex::detail {

// Returns a copy of the style. For Raw::Width or Raw::Height, that axis's size, min and max are
// set to a default Dimension. Raw::None returns the copy unchanged.
Style raw_style(const Style& st, Raw raw) {
    Style s = st;
    if (raw == Raw::Width) s.size.width = s.min_size.width = s.max_size.width = Dimension{};
    if (raw == Raw::Height) s.size.height = s.min_size.height = s.max_size.height = Dimension{};
    return s;
}

Box resolve_box(const Style& s, Size<opt> known, Size<opt> parent) {
    Box b;
    // Padding and border on all four sides resolve against the parent's width.
    b.pad = resolve_edges(s.padding, parent.width);
    b.bor = resolve_edges(s.border, parent.width);
    b.pb = sum_edges(b.pad, b.bor);
    b.min = resolve_size(s.min_size, parent);
    b.max = resolve_size(s.max_size, parent);
    // The aspect ratio fills in a missing axis of the styled size, then each axis is clamped by
    // its min and max.
    Size<opt> sz = apply_aspect(resolve_size(s.size, parent), s.aspect_ratio);
    sz = {clamp_opt(sz.width, b.min.width, b.max.width),
          clamp_opt(sz.height, b.min.height, b.max.height)};
    // Sizes passed by the caller override the style axis by axis, and the aspect ratio can then
    // derive the other axis from a known one.
    Size<opt> node{known.width ? known.width : sz.width, known.height ? known.height : sz.height};
    node = apply_aspect(node, s.aspect_ratio);
    // A node is never smaller than its padding and border. For example, a width of 10 with 12 of
    // horizontal padding and border becomes 12.
    if (node.width) node.width = std::max(*node.width, b.pb.width);
    if (node.height) node.height = std::max(*node.height, b.pb.height);
    b.node = node;
    return b;
}

// A definite inner size wins. Min- and max-content space passes through unchanged. Definite space
// is capped by max, then reduced by padding and border, not below 0. For example, 500 available,
// max 400 and padding and border of 40 give 360.
AvailableSpace inner_available(opt inner, AvailableSpace a, float pb, opt max) {
    if (inner) return AvailableSpace::definite(*inner);
    if (!a.is_definite()) return a;
    float v = a.value;
    if (max) v = std::min(v, *max);
    return AvailableSpace::definite(std::max(0.0f, v - pb));
}

std::pair<float, float> relative_offset(const Style& s, Size<opt> cb) {
    float dx = 0, dy = 0;
    // Left takes precedence over right, and top over bottom. Right and bottom insets move the box
    // the opposite way. An axis where neither inset resolves is not moved.
    if (opt l = resolve(s.inset.left, cb.width)) {
        dx = *l;
    } else if (opt r = resolve(s.inset.right, cb.width)) {
        dx = -*r;
    }
    if (opt tp = resolve(s.inset.top, cb.height)) {
        dy = *tp;
    } else if (opt b = resolve(s.inset.bottom, cb.height)) {
        dy = -*b;
    }
    return {dx, dy};
}

// Worked examples: SpaceBetween with 90 free and 4 boxes spaces them 30 apart. SpaceAround with 90
// free and 3 boxes gives start 15 and between 30. SpaceEvenly with 90 free and 2 boxes gives 30
// and 30. FlexEnd and Center pass negative free space through, so an overflow sticks out before
// the first box.
Spread spread(AlignContent mode, float free, float n) {
    switch (mode) {
        case AlignContent::FlexEnd:
        case AlignContent::End:
            return {free, 0};
        case AlignContent::Center:
            return {free / 2, 0};
        case AlignContent::SpaceBetween:
            return {0, free > 0 && n > 1 ? free / (n - 1) : 0.0f};
        case AlignContent::SpaceAround:
            return free > 0 ? Spread{free / n / 2, free / n} : Spread{};
        case AlignContent::SpaceEvenly:
            return free > 0 ? Spread{free / (n + 1), free / (n + 1)} : Spread{};
        default:
            return {};
    }
}

Size<float> Engine::compute(NodeId id, Size<opt> known, Size<opt> parent,
                            Size<AvailableSpace> avail, bool perform, Raw raw,
                            bool height_indefinite) {
    Node& n = t.nodes[id];
    const CacheKey key{known, avail, parent, raw, height_indefinite};
    // A matching full-layout result serves both sizing and full calls. A full call with no
    // matching entry always recomputes, because it must write its descendants' positions.
    if (n.perform.valid && n.perform.key == key) return n.perform.size;
    if (!perform) {
        for (const auto& s : n.sizes)
            if (s.valid && s.key == key) return s.size;
    }
    Size<float> r{};
    const Display d = n.style.display;
    if (d == Display::None) {
        // display: none gives a zero size, and a full layout also zeroes the whole subtree.
        if (perform) zero_subtree(id);
    } else if (d == Display::Grid) {
        // An empty grid still has its explicit tracks.
        r = grid(id, known, parent, avail, perform);
    } else if (n.children.empty()) {
        // A childless node that is not a grid is a leaf, whatever its display.
        r = leaf(id, known, parent, avail, perform, raw);
    } else if (d == Display::Block) {
        r = block(id, known, parent, avail, perform, height_indefinite);
    } else {
        // Any other display with children is laid out as a flex container.
        r = flexbox(id, known, parent, avail, perform, raw, height_indefinite);
    }
    Node& m = t.nodes[id];
    if (perform) {
        m.perform = {key, r, true};
    } else {
        // Sizing results go into a ring of SIZE_SLOTS entries. Once all four are filled, each new
        // key overwrites the oldest one.
        m.sizes[m.next_slot] = {key, r, true};
        m.next_slot = static_cast<std::uint8_t>((m.next_slot + 1) % SIZE_SLOTS);
    }
    // A dirty mark is cleared by any computation, whether sizing-only or full.
    m.dirty = false;
    return r;
}

// Recurses into every descendant, whatever its display, clearing its position, size and baseline
// child.
void Engine::zero_subtree(NodeId id) {
    Node& n = t.nodes[id];
    n.unrounded = {};
    n.baseline_child = NO_PARENT;
    for (NodeId c : n.children) zero_subtree(c);
}

std::vector<NodeId> Engine::ordered_children(NodeId id, bool perform) {
    std::vector<NodeId> out;
    out.reserve(t.nodes[id].children.size());
    for (NodeId c : t.nodes[id].children) {
        if (t.nodes[c].style.display == Display::None) {
            if (perform) zero_subtree(c);
            continue;
        }
        out.push_back(c);
    }
    // A stable sort keeps document order among equal order values. For example, A, B and C with
    // orders 1, 0 and 1 come out as B, A, C.
    std::stable_sort(out.begin(), out.end(), [&](NodeId a, NodeId b) {
        return t.nodes[a].style.order < t.nodes[b].style.order;
    });
    return out;
}

Size<float> Engine::leaf(NodeId id, Size<opt> known, Size<opt> parent, Size<AvailableSpace> avail,
                         bool perform, Raw raw) {
    const Style& stored = t.nodes[id].style;
    // With Raw set, a stripped copy of the style drives the sizing, while the measure function
    // still receives the stored style.
    const Style s = raw == Raw::None ? stored : raw_style(stored, raw);
    const Box b = resolve_box(s, known, parent);
    Node& n = t.nodes[id];
    // A full layout stores the top offset and the padding and border sums that first_baseline
    // needs to measure the leaf again later.
    if (perform) {
        n.baseline_child = NO_PARENT;
        n.content_top = b.pad.top + b.bor.top;
        n.pb = b.pb;
    }
    // When both axes are known, the measure function is not called.
    if (b.node.width && b.node.height) return {*b.node.width, *b.node.height};
    // Without a measure function, the content size is zero, so the leaf becomes its padding and
    // border, clamped by min and max.
    Measured content{};
    if (measure) {
        Size<opt> kc{b.node.width ? opt(*b.node.width - b.pb.width) : std::nullopt,
                     b.node.height ? opt(*b.node.height - b.pb.height) : std::nullopt};
        // The available space handed to the measure function is the leaf's space minus its padding
        // and border.
        Size<AvailableSpace> ac{shrink_by(avail.width, b.pb.width),
                                shrink_by(avail.height, b.pb.height)};
        content = (*measure)(MeasureInput{kc, ac, id, nullptr, &stored});
    }
    const float w = b.node.width
                        ? *b.node.width
                        : clampf(content.size.width + b.pb.width, b.min.width, b.max.width);
    // With the width settled, the aspect ratio can supply the height before content is used.
    const Size<opt> both = apply_aspect(Size<opt>{w, b.node.height}, s.aspect_ratio);
    const float h = both.height
                        ? *both.height
                        : clampf(content.size.height + b.pb.height, b.min.height, b.max.height);
    // Both axes are floored at padding and border again, because a max could clamp them below it.
    return {std::max(w, b.pb.width), std::max(h, b.pb.height)};
}

opt Engine::first_baseline(NodeId id, Size<float> size) {
    const Node& n = t.nodes[id];
    if (n.style.display == Display::None) return std::nullopt;
    if (n.children.empty() && n.style.display != Display::Grid) {
        if (!measure) return std::nullopt;
        const Size<opt> content{std::max(0.0f, size.width - n.pb.width),
                                std::max(0.0f, size.height - n.pb.height)};
        // The content box is passed as both the known size and definite available space, to match
        // the box already laid out.
        const Measured m = (*measure)(MeasureInput{
            content,
            {AvailableSpace::definite(*content.width), AvailableSpace::definite(*content.height)},
            id,
            nullptr,
            &n.style});
        return m.baseline ? opt(n.content_top + *m.baseline) : std::nullopt;
    }
    // A container follows its baseline child, adding that child's y within this box.
    if (n.baseline_child == NO_PARENT) return std::nullopt;
    return t.nodes[n.baseline_child].unrounded.y + baseline_of(n.baseline_child);
}

float Engine::baseline_of(NodeId c) {
    const Layout& l = t.nodes[c].unrounded;
    return first_baseline(c, {l.width, l.height}).value_or(l.height);
}

void Engine::place_absolute(NodeId c, float cb_x, float cb_y, Size<float> cb, StaticBox stat) {
    const Style& cs = t.nodes[c].style;
    const Size<opt> cbo{cb.width, cb.height};
    const opt il = resolve(cs.inset.left, cb.width), ir = resolve(cs.inset.right, cb.width);
    const opt it = resolve(cs.inset.top, cb.height), ib = resolve(cs.inset.bottom, cb.height);
    Edges<float> m = resolve_edges(cs.margin, cb.width);
    const Box b = resolve_box(cs, {}, cbo);
    Size<opt> sz = b.node;
    // An auto width comes from both insets. For example, a containing block 300 wide with insets
    // 10 and 20 and margins of 5 and 5 gives 260.
    if (!sz.width && il && ir) sz.width = cb.width - *il - *ir - m.left - m.right;
    if (!sz.height && it && ib) sz.height = cb.height - *it - *ib - m.top - m.bottom;
    sz = apply_aspect(sz, cs.aspect_ratio);
    // Clamped by min and max, then floored at padding and border.
    if (sz.width) sz.width = std::max(clampf(*sz.width, b.min.width, b.max.width), b.pb.width);
    if (sz.height)
        sz.height = std::max(clampf(*sz.height, b.min.height, b.max.height), b.pb.height);
    // A still-missing axis is measured without layout. The available space is the containing block
    // less the insets that resolve and the margins, floored at 0.
    if (!sz.width || !sz.height) {
        const Size<AvailableSpace> av{
            AvailableSpace::definite(
                std::max(0.0f, cb.width - il.value_or(0) - ir.value_or(0) - m.left - m.right)),
            AvailableSpace::definite(
                std::max(0.0f, cb.height - it.value_or(0) - ib.value_or(0) - m.top - m.bottom))};
        const Size<float> got = compute(c, sz, cbo, av, false);
        if (!sz.width) sz.width = got.width;
        if (!sz.height) sz.height = got.height;
    }
    const float w = *sz.width, h = *sz.height;
    // Auto margins between two insets share what the box leaves free; when nothing is left
    // the end margin takes the overflow.
    const auto centre = [](Dimension ms, Dimension me, float free, float& a, float& e) {
        const bool as = ms.unit == Unit::Auto, ae = me.unit == Unit::Auto;
        if (as && ae) {
            a = free > 0 ? free / 2 : 0.0f;
        } else if (as) {
            a = free;
        } else if (ae) {
            e = free;
        }
    };
    // free is what the containing block leaves after both insets, the box and the margins as
    // resolved. For example, 40 free with only the left margin auto sets the left margin to 40.
    if (il && ir)
        centre(cs.margin.left, cs.margin.right, cb.width - *il - *ir - w - m.left - m.right, m.left,
               m.right);
    if (it && ib)
        centre(cs.margin.top, cs.margin.bottom, cb.height - *it - *ib - h - m.top - m.bottom, m.top,
               m.bottom);
    // A left inset places the box from the left edge, a right inset from the right edge. With
    // neither, the box sits at stat.x plus fraction fx of the space it leaves. For example, with
    // stat.width 200, w 50, zero margins and fx 0.5, the box sits at stat.x + 75.
    const float x = il   ? cb_x + *il + m.left
                    : ir ? cb_x + cb.width - *ir - m.right - w
                         : stat.x + stat.fx * (stat.width - w - m.left - m.right) + m.left;
    const float y = it   ? cb_y + *it + m.top
                    : ib ? cb_y + cb.height - *ib - m.bottom - h
                         : stat.y + stat.fy * (stat.height - h - m.top - m.bottom) + m.top;
    // A final full layout at the settled size writes the child's subtree, and its result is the
    // size recorded.
    const Size<float> got =
        compute(c, {w, h}, cbo, {AvailableSpace::definite(w), AvailableSpace::definite(h)}, true);
    t.nodes[c].unrounded = {x, y, got.width, got.height};
}

namespace {

float collapse(float a, float b) {
    // For example, margins of 12 and -20 collapse to -8.
    return std::max({a, b, 0.0f}) + std::min({a, b, 0.0f});
}

}  // namespace

// Block flow as a flex or grid item needs it: in-flow children stacked from the top, each as
// wide as the content box unless sized, adjoining sibling margins collapsed. The box is a
// formatting context root, so no child margin collapses through it.
Size<float> Engine::block(NodeId id, Size<opt> known, Size<opt> parent, Size<AvailableSpace> avail,
                          bool perform, bool height_indefinite) {
    const Style& s = t.nodes[id].style;
    const Box b = resolve_box(s, known, parent);
    // When both sizes are known, a sizing call returns them without measuring the children.
    if (!perform && b.node.width && b.node.height) return {*b.node.width, *b.node.height};
    const std::vector<NodeId> kids = ordered_children(id, perform);

    // The width: given, or fitted between the children's min- and max-content widths.
    float inner_w = 0;
    if (b.node.width) {
        inner_w = *b.node.width - b.pb.width;
    } else {
        // Finds the widest margin box of the in-flow children, measuring unsized ones with a
        // sizing-only compute under the given kind.
        const auto widest = [&](AvailableSpace::Kind kind) {
            float w = 0;
            for (NodeId c : kids) {
                const Style& cs = t.nodes[c].style;
                if (cs.position == Position::Absolute) continue;
                const Edges<float> m = resolve_edges(cs.margin, std::nullopt);
                const Box cb = resolve_box(cs, {}, {std::nullopt, std::nullopt});
                float cw = cb.node.width
                               ? *cb.node.width
                               : compute(c, {}, {std::nullopt, std::nullopt},
                                         {AvailableSpace{kind, 0}, AvailableSpace{kind, 0}}, false)
                                     .width;
                w = std::max(w, cw + m.left + m.right);
            }
            return w;
        };
        const AvailableSpace aw = avail.width;
        float content = 0;
        if (aw.kind == AvailableSpace::Kind::MinContent) {
            content = widest(AvailableSpace::Kind::MinContent);
        } else {
            content = widest(AvailableSpace::Kind::MaxContent);
            // When the max-content width overflows the definite space, the width shrinks to that
            // space, but never below the min-content width.
            if (aw.is_definite() && content > aw.value - b.pb.width)
                content = std::max(aw.value - b.pb.width,
                                   std::min(content, widest(AvailableSpace::Kind::MinContent)));
        }
        const opt lo = b.min.width ? opt(*b.min.width - b.pb.width) : std::nullopt;
        const opt hi = b.max.width ? opt(*b.max.width - b.pb.width) : std::nullopt;
        // The width is clamped by min and max in content-box terms and floored at 0.
        inner_w = std::max(0.0f, clampf(content, lo, hi));
    }
    const opt inner_h = b.node.height ? opt(*b.node.height - b.pb.height) : std::nullopt;
    // What the children's percentages resolve against.
    const Size<opt> inner{inner_w, height_indefinite ? std::nullopt : inner_h};
    const float origin_x = b.pad.left + b.bor.left, origin_y = b.pad.top + b.bor.top;

    float y = 0, prev_margin = 0;
    bool first = true;
    NodeId baseline_child = NO_PARENT;
    struct Placed {
        NodeId id;
        float x, y, w, h;
    };
    std::vector<Placed> placed;
    std::vector<std::pair<NodeId, float>> absolutes;
    for (NodeId c : kids) {
        const Style& cs = t.nodes[c].style;
        if (cs.position == Position::Absolute) {
            // Records the static top of an absolute child: the current y plus the pending bottom
            // margin of the previous in-flow sibling.
            absolutes.push_back({c, y + (first ? 0.0f : prev_margin)});
            continue;
        }
        Edges<float> m = resolve_edges(cs.margin, inner_w);
        const Box cb = resolve_box(cs, {}, inner);
        float w = 0;
        if (cb.node.width) {
            w = *cb.node.width;
            const float free = inner_w - w - m.left - m.right;
            const bool al = cs.margin.left.unit == Unit::Auto,
                       ar = cs.margin.right.unit == Unit::Auto;
            // An auto left margin takes half of the positive free space when the right margin is
            // also auto, otherwise all of it.
            if (free > 0 && al) m.left = ar ? free / 2 : free;
        } else {
            // An unsized child fills the content width less its margins, and is never narrower
            // than its padding and border.
            w = std::max(clampf(inner_w - m.left - m.right, cb.min.width, cb.max.width),
                         cb.pb.width);
        }
        // The height is measured at the chosen width. Available height is definite only when this
        // box's content height is known.
        const float h =
            cb.node.height
                ? *cb.node.height
                : compute(c, {w, std::nullopt}, inner,
                          {AvailableSpace::definite(w), inner_h ? AvailableSpace::definite(*inner_h)
                                                                : AvailableSpace::max_content()},
                          false)
                      .height;
        // Only adjoining siblings' margins collapse. The first top margin is added as is.
        y += first ? m.top : collapse(prev_margin, m.top);
        placed.push_back({c, origin_x + m.left, origin_y + y, w, h});
        if (first) baseline_child = c;
        first = false;
        y += h;
        prev_margin = m.bottom;
    }
    // The last in-flow child's bottom margin stays inside the box.
    if (!first) y += prev_margin;
    const float content_h = y;
    Size<float> result{inner_w + b.pb.width, 0};
    if (b.node.height) {
        result.height = *b.node.height;
    } else {
        const opt lo = b.min.height ? opt(*b.min.height - b.pb.height) : std::nullopt;
        const opt hi = b.max.height ? opt(*b.max.height - b.pb.height) : std::nullopt;
        // The content height is clamped by min and max as content-box values, then padding and
        // border are added back.
        result.height = std::max(0.0f, clampf(content_h, lo, hi)) + b.pb.height;
    }
    // A sizing call returns here without laying out any child.
    if (!perform) return result;

    for (const Placed& p : placed) {
        const Style& cs = t.nodes[p.id].style;
        const auto [dx, dy] = relative_offset(cs, inner);
        const float x = p.x + dx, yy = p.y + dy;
        // A child's auto height comes from its content and stays indefinite.
        const bool auto_h = !resolve_box(cs, {}, inner).node.height;
        const Size<float> got = compute(
            p.id, {p.w, p.h}, inner, {AvailableSpace::definite(p.w), AvailableSpace::definite(p.h)},
            true, Raw::None, auto_h);
        t.nodes[p.id].unrounded = {x, yy, got.width, got.height};
    }
    const Size<float> cbs{result.width - b.bor.left - b.bor.right,
                          result.height - b.bor.top - b.bor.bottom};
    // Absolute children use the padding box as their containing block, with a static position at
    // the content box's left edge.
    for (const auto& [c, at] : absolutes)
        place_absolute(c, b.bor.left, b.bor.top, cbs, {origin_x, origin_y + at});
    // The first in-flow child, or NO_PARENT when every child is absolute or there are none.
    t.nodes[id].baseline_child = baseline_child;
    return result;
}

}  // namespace platform::flex::detail
