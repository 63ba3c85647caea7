// Flexbox: the container's pass through the flex layout algorithm, each step a function of
// its own (numbered as in the CSS flex layout algorithm), and the items' final layout.
#include "flex_layout.hpp"

namespace platform::flex::detail {

namespace {

// Step 2: the container's axes, its box and the space it offers its items.
FlexContainer flex_container(const Style& s, Size<opt> known, Size<opt> parent,
                             Size<AvailableSpace> avail, bool height_indefinite) {
    FlexContainer fc{s};
    fc.row =
        s.flex_direction == FlexDirection::Row || s.flex_direction == FlexDirection::RowReverse;
    fc.reverse = s.flex_direction == FlexDirection::RowReverse ||
                 s.flex_direction == FlexDirection::ColumnReverse;
    fc.wrap = s.flex_wrap != FlexWrap::NoWrap;
    fc.wrap_reverse = s.flex_wrap == FlexWrap::WrapReverse;
    fc.box = resolve_box(s, known, parent);
    const Size<float> pb = fc.box.padding_border;
    const Size<opt>& size = fc.box.size;
    fc.inner = {size.width ? opt(*size.width - pb.width) : std::nullopt,
                size.height ? opt(*size.height - pb.height) : std::nullopt};
    fc.inner_available = {
        inner_available(fc.inner.width, avail.width, pb.width, fc.box.max.width),
        inner_available(fc.inner.height, avail.height, pb.height, fc.box.max.height)};
    fc.percent_basis = fc.inner;
    if (height_indefinite) fc.percent_basis.height.reset();
    const Size<opt> pct = fc.percent_basis;
    fc.main_gap = resolve0(fc.row ? s.gap.width : s.gap.height, fc.row ? pct.width : pct.height);
    fc.cross_gap = resolve0(fc.row ? s.gap.height : s.gap.width, fc.row ? pct.height : pct.width);
    return fc;
}

// Lays out each item at its used size and places it, reversed axes flipped and relative
// offsets applied.
void lay_out_items(Engine& e, const FlexContainer& fc, std::vector<FlexItem>& items,
                   Size<float> result, float inner_main, float inner_cross) {
    const Size<float> pb = fc.box.padding_border;
    Size<opt> final_inner{result.width - pb.width, result.height - pb.height};
    if (!fc.percent_basis.height) final_inner.height.reset();
    const float origin_x = fc.box.padding.left + fc.box.border.left;
    const float origin_y = fc.box.padding.top + fc.box.border.top;
    for (FlexItem& it : items) {
        float mpos = it.main_position;
        float cpos = it.cross_position;
        if (fc.reverse) mpos = inner_main - mpos - it.target_main_size;
        if (fc.wrap_reverse) cpos = inner_cross - cpos - it.cross_size;
        float x = origin_x + (fc.row ? mpos : cpos);
        float y = origin_y + (fc.row ? cpos : mpos);
        const auto [dx, dy] = relative_offset(*it.style, final_inner);
        x += dx;
        y += dy;
        const Size<float> box = make_size(it.target_main_size, it.cross_size, fc.row);
        const Size<float> got =
            e.compute(it.id, {box.width, box.height}, final_inner,
                      {AvailableSpace::definite(box.width), AvailableSpace::definite(box.height)},
                      true, Raw::None, it.height_indefinite);
        e.t.nodes[it.id].unrounded = {x, y, got.width, got.height};
    }
}

}  // namespace

Size<float> Engine::flexbox(NodeId id, Size<opt> known, Size<opt> parent,
                            Size<AvailableSpace> avail, bool perform, Raw raw,
                            bool height_indefinite) {
    // Node records never move during a computation, so the style is read in place.
    Style raw_copy;
    const Style* sp = &t.nodes[id].style;
    if (raw != Raw::None) {
        raw_copy = raw_style(*sp, raw);
        sp = &raw_copy;
    }
    const FlexContainer fc = flex_container(*sp, known, parent, avail, height_indefinite);
    const Size<opt> size = fc.box.size;
    if (!perform && size.width && size.height) return {*size.width, *size.height};
    const std::vector<NodeId> children = ordered_children(id, perform);

    // 3. The items' flex base and hypothetical main sizes.
    std::vector<FlexItem> items = collect_flex_items(*this, fc, children);
    // 5. The flex lines, which 4. the container's main size depends on where it is not
    // definite.
    std::vector<FlexLine> lines = collect_flex_lines(fc, items);
    const float inner_main = inner_main_size(*this, fc, items, lines);
    // 6. The flexible lengths.
    for (const FlexLine& l : lines) resolve_flexible_lengths(*this, fc, inner_main, items, l);
    // 7. The hypothetical cross sizes, and the baselines aligned items share.
    hypothetical_cross_sizes(*this, fc, items);
    item_baselines(*this, fc, items);
    // 8. The lines' cross sizes, then 15. the container's.
    line_cross_sizes(items, lines);
    const float inner_cross = inner_cross_size(fc, lines);
    // 9. and 16. align-content over the lines.
    align_lines(fc, inner_cross, lines);
    // 11. Stretched cross sizes, 12. the main axis's free space, 13. and 14. cross-axis
    // alignment.
    const AlignContent justify = used_justify_content(fc);
    for (const FlexLine& l : lines) {
        stretch_items(fc, items, l);
        justify_line(fc, justify, inner_main, items, l);
        align_items_in_line(fc, items, l);
    }

    Size<float> result = make_size(inner_main, inner_cross, fc.row);
    const Size<float> pb = fc.box.padding_border;
    result.width = size.width ? *size.width : result.width + pb.width;
    result.height = size.height ? *size.height : result.height + pb.height;
    if (!perform) return result;

    lay_out_items(*this, fc, items, result, inner_main, inner_cross);
    t.nodes[id].baseline_child = flex_baseline_child(items, lines);
    place_flex_absolute_children(*this, fc, justify, children, result,
                                 make_size(inner_main, inner_cross, fc.row));
    return result;
}

}  // namespace platform::flex::detail
