// Absolutely positioned boxes: sized and placed between their insets inside the containing
// block, or at their static position on an axis whose insets are both auto; the static
// position in a flex container.
#include "flex_layout.hpp"

namespace platform::flex::detail {

namespace {

// Auto margins between two insets share what the box leaves free; when nothing is left
// the end margin takes the overflow.
void share_auto_margins(Dimension start_style, Dimension end_style, float free, float& start,
                        float& end) {
    const bool auto_start = start_style.unit == Unit::Auto, auto_end = end_style.unit == Unit::Auto;
    if (auto_start && auto_end) {
        start = free > 0 ? free / 2 : 0.0f;
    } else if (auto_start) {
        start = free;
    } else if (auto_end) {
        end = free;
    }
}

}  // namespace

void Engine::place_absolute(NodeId c, float cb_x, float cb_y, Size<float> cb, StaticBox stat) {
    const Style& cs = t.nodes[c].style;
    const Size<opt> cbo{cb.width, cb.height};
    const opt il = resolve(cs.inset.left, cb.width), ir = resolve(cs.inset.right, cb.width);
    const opt it = resolve(cs.inset.top, cb.height), ib = resolve(cs.inset.bottom, cb.height);
    Edges<float> m = resolve_edges(cs.margin, cb.width);

    // The size: fixed, between both insets, or from the content in the room the insets leave.
    const Box b = resolve_box(cs, {}, cbo);
    Size<opt> sz = b.size;
    if (!sz.width && il && ir) sz.width = cb.width - *il - *ir - m.left - m.right;
    if (!sz.height && it && ib) sz.height = cb.height - *it - *ib - m.top - m.bottom;
    sz = apply_aspect(sz, cs.aspect_ratio);
    if (sz.width)
        sz.width = std::max(clampf(*sz.width, b.min.width, b.max.width), b.padding_border.width);
    if (sz.height)
        sz.height =
            std::max(clampf(*sz.height, b.min.height, b.max.height), b.padding_border.height);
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

    // The position.
    if (il && ir)
        share_auto_margins(cs.margin.left, cs.margin.right,
                           cb.width - *il - *ir - w - m.left - m.right, m.left, m.right);
    if (it && ib)
        share_auto_margins(cs.margin.top, cs.margin.bottom,
                           cb.height - *it - *ib - h - m.top - m.bottom, m.top, m.bottom);
    const float x = il   ? cb_x + *il + m.left
                    : ir ? cb_x + cb.width - *ir - m.right - w
                         : stat.x + stat.fx * (stat.width - w - m.left - m.right) + m.left;
    const float y = it   ? cb_y + *it + m.top
                    : ib ? cb_y + cb.height - *ib - m.bottom - h
                         : stat.y + stat.fy * (stat.height - h - m.top - m.bottom) + m.top;
    const Size<float> got =
        compute(c, {w, h}, cbo, {AvailableSpace::definite(w), AvailableSpace::definite(h)}, true);
    t.nodes[c].unrounded = {x, y, got.width, got.height};
}

// The containing block is the padding box; the static position is that of a sole item of the
// container.
void place_flex_absolute_children(Engine& e, const FlexContainer& fc, AlignContent justify,
                                  const std::vector<NodeId>& children, Size<float> border_box,
                                  Size<float> inner) {
    const Edges<float>& bor = fc.box.border;
    const Size<float> cb{border_box.width - bor.left - bor.right,
                         border_box.height - bor.top - bor.bottom};
    const float origin_x = fc.box.padding.left + bor.left;
    const float origin_y = fc.box.padding.top + bor.top;
    float mf = 0;
    switch (justify) {
        case AlignContent::FlexEnd:
            mf = 1;
            break;
        case AlignContent::Center:
        case AlignContent::SpaceAround:
        case AlignContent::SpaceEvenly:
            mf = 0.5f;
            break;
        default:
            break;
    }
    if (fc.reverse) mf = 1 - mf;
    for (NodeId c : children) {
        const Style& cs = e.t.nodes[c].style;
        if (cs.position != Position::Absolute) continue;
        const AlignItems al =
            cs.align_self == AlignItems::Normal ? fc.style.align_items : cs.align_self;
        float cf = align_offset(al, 1.0f, fc.wrap_reverse);
        if (fc.wrap_reverse) cf = 1 - cf;
        e.place_absolute(
            c, bor.left, bor.top, cb,
            {origin_x, origin_y, inner.width, inner.height, fc.row ? mf : cf, fc.row ? cf : mf});
    }
}

}  // namespace platform::flex::detail
