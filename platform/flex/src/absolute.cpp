// Absolutely positioned boxes: sized and placed between their insets inside the containing
// block, or at their static position on an axis whose insets are both auto; the static
// position in a flex container, and the containing block between grid lines.
#include "flex_layout.hpp"
#include "grid_layout.hpp"

namespace platform::flex::detail {

namespace {

// Auto margins between two insets share what the box leaves free; when nothing is left
// the end margin takes the overflow.
void share_auto_margins(Dimension start_style, Dimension end_style, float free, float& start,
                        float& end) {
    // When both margins are auto the start margin takes half of a positive free space (free 40
    // gives 20), or 0 when free is zero or negative; the end margin keeps the value passed in.
    const bool auto_start = start_style.unit == Unit::Auto, auto_end = end_style.unit == Unit::Auto;
    if (auto_start && auto_end) {
        start = free > 0 ? free / 2 : 0.0f;
    } else if (auto_start) {
        // With one auto side that margin takes all of the free space, even when it is negative, so
        // the box stays against the other inset.
        start = free;
    } else if (auto_end) {
        end = free;
    }
}

// One axis of the containing block between an absolutely positioned child's grid lines, an
// auto line (or one outside the grid) being the padding edge: its start and end in the
// container's border box.
std::pair<float, float> grid_lines_span(const GridContainer& gc, const Grid& g, const Style& cs,
                                        int a, Size<float> pad_box) {
    const Box& b = gc.box;
    const GridPlacement& gp = a == 0 ? cs.grid_column : cs.grid_row;
    const std::vector<Track>& tr = g.tracks(a);
    // The explicit track count lets line_of and span_to resolve names and negative line numbers
    // against the explicit grid.
    const int e = static_cast<int>(g.explicit_axes[a].tracks.size());
    const int n = static_cast<int>(tr.size());
    const float border = a == 0 ? b.border.left : b.border.top;
    // Track positions count from the padding's inner edge, so a line's offset in the border box
    // adds padding and border. Without usable lines the span is the padding box, from the border
    // to border plus its size.
    const float origin = a == 0 ? b.padding.left + b.border.left : b.padding.top + b.border.top;
    float lo = border;
    float hi = border + (a == 0 ? pad_box.width : pad_box.height);
    std::optional<int> s0 = line_of(gp.start, true, g.explicit_axes[a].names, e);
    std::optional<int> s1 = line_of(gp.end, false, g.explicit_axes[a].names, e);
    // A span resolves only from a definite line on the other side; two spans or auto leave the
    // line unset, and the padding edge stays.
    if (s0 && !s1 && gp.end.kind == GridLine::Kind::Span)
        s1 = span_to(g.explicit_axes[a].names, gp.end, *s0, false, e);
    if (s1 && !s0 && gp.start.kind == GridLine::Kind::Span)
        s0 = span_to(g.explicit_axes[a].names, gp.start, *s1, true, e);
    const auto line_pos = [&](int line) -> std::optional<float> {
        const int k = line - g.first_line[a];
        // A line beyond the tracks, or a grid without tracks, gives no position and the padding
        // edge stays.
        if (k < 0 || k > n || n == 0) return std::nullopt;
        return origin + (k < n ? tr[k].position : tr[n - 1].position + tr[n - 1].base_size);
    };
    if (s0)
        if (auto p = line_pos(*s0)) lo = *p;
    if (s1)
        if (auto p = line_pos(*s1)) hi = *p;
    return {lo, hi};
}

}  // namespace

void Engine::place_absolute(NodeId c, float cb_x, float cb_y, Size<float> cb, StaticBox stat) {
    const Style& cs = t.nodes[c].style;
    const Size<opt> cbo{cb.width, cb.height};
    // Insets, and margins on all four sides, resolve percentages against the containing block, the
    // margins against its width.
    const opt il = resolve(cs.inset.left, cb.width), ir = resolve(cs.inset.right, cb.width);
    const opt it = resolve(cs.inset.top, cb.height), ib = resolve(cs.inset.bottom, cb.height);
    Edges<float> m = resolve_edges(cs.margin, cb.width);

    // The size: fixed, between both insets, or from the content in the room the insets leave.
    const Box b = resolve_box(cs, {}, cbo);
    Size<opt> sz = b.size;
    // Both insets and no width: the box fills the room between them, e.g. cb 200, insets 10 and
    // 30, no margins give 160.
    if (!sz.width && il && ir) sz.width = cb.width - *il - *ir - m.left - m.right;
    if (!sz.height && it && ib) sz.height = cb.height - *it - *ib - m.top - m.bottom;
    sz = apply_aspect(sz, cs.aspect_ratio);
    // After the aspect ratio, each known size is clamped to min/max and never falls below padding
    // plus border.
    if (sz.width)
        sz.width = std::max(clampf(*sz.width, b.min.width, b.max.width), b.padding_border.width);
    if (sz.height)
        sz.height =
            std::max(clampf(*sz.height, b.min.height, b.max.height), b.padding_border.height);
    if (!sz.width || !sz.height) {
        // A size still unknown is measured in the room the insets leave; a missing inset counts as
        // 0 and the room is never negative.
        const Size<AvailableSpace> av{
            AvailableSpace::definite(
                std::max(0.0f, cb.width - il.value_or(0) - ir.value_or(0) - m.left - m.right)),
            AvailableSpace::definite(
                std::max(0.0f, cb.height - it.value_or(0) - ib.value_or(0) - m.top - m.bottom))};
        const Size<float> got = compute(c, sz, cbo, av, false);
        if (!sz.width) sz.width = got.width;
        if (!sz.height) sz.height = got.height;
    }
    // Both sizes are known from here on, so the free space for auto margins uses the final width
    // and height.
    const float w = *sz.width, h = *sz.height;

    // The position.
    if (il && ir)
        share_auto_margins(cs.margin.left, cs.margin.right,
                           cb.width - *il - *ir - w - m.left - m.right, m.left, m.right);
    if (it && ib)
        share_auto_margins(cs.margin.top, cs.margin.bottom,
                           cb.height - *it - *ib - h - m.top - m.bottom, m.top, m.bottom);
    // Left inset wins, then right; with neither, fx places the box in the static box's free room,
    // e.g. stat.width 100, w 40, no margins, fx 0.5 give stat.x + 30.
    const float x = il   ? cb_x + *il + m.left
                    : ir ? cb_x + cb.width - *ir - m.right - w
                         : stat.x + stat.fx * (stat.width - w - m.left - m.right) + m.left;
    const float y = it   ? cb_y + *it + m.top
                    : ib ? cb_y + cb.height - *ib - m.bottom - h
                         : stat.y + stat.fy * (stat.height - h - m.top - m.bottom) + m.top;
    // Final pass at the settled size; the stored box takes the size that pass returns, offset
    // within the parent's border box.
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
    // The containing block is the padding box, offset by the border.
    const Size<float> cb{border_box.width - bor.left - bor.right,
                         border_box.height - bor.top - bor.bottom};
    const float origin_x = fc.box.padding.left + bor.left;
    const float origin_y = fc.box.padding.top + bor.top;
    // Main-axis fraction of a sole item: 1 for flex-end, 0.5 where the only item would be centred,
    // otherwise 0; a reversed direction mirrors it.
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
        // Cross-axis fraction from the alignment of one unit of free space, mirrored under
        // wrap-reverse.
        float cf = align_offset(al, 1.0f, fc.wrap_reverse);
        if (fc.wrap_reverse) cf = 1 - cf;
        // In a row the main fraction is horizontal, in a column vertical; the static box is the
        // content box.
        e.place_absolute(
            c, bor.left, bor.top, cb,
            {origin_x, origin_y, inner.width, inner.height, fc.row ? mf : cf, fc.row ? cf : mf});
    }
}

void place_grid_absolute_children(Engine& e, const GridContainer& gc, const Grid& g,
                                  Size<float> border_box) {
    const Style& s = gc.style;
    const Edges<float>& bor = gc.box.border;
    const Size<float> pad_box{border_box.width - bor.left - bor.right,
                              border_box.height - bor.top - bor.bottom};
    for (NodeId c : gc.children) {
        const Style& cs = e.t.nodes[c].style;
        if (cs.position != Position::Absolute) continue;
        const auto [x0, x1] = grid_lines_span(gc, g, cs, 0, pad_box);
        const auto [y0, y1] = grid_lines_span(gc, g, cs, 1, pad_box);
        // Lines in reverse order give an empty extent rather than a negative one.
        const Size<float> cbs{std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
        bool st = false;
        const bool ratio = cs.aspect_ratio && *cs.aspect_ratio > 0.0f;
        const float fx = self_fraction(cs.justify_self, s.justify_items, false, st);
        // Only the block axis passes the aspect-ratio flag, so Normal there starts instead of
        // stretching.
        const float fy = self_fraction(cs.align_self, s.align_items, ratio, st);
        // The static position coincides with the containing block between the lines.
        e.place_absolute(c, x0, y0, cbs, {x0, y0, cbs.width, cbs.height, fx, fy});
    }
}

}  // namespace platform::flex::detail
