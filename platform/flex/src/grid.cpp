// Grid layout: the container's pass through the grid layout algorithm, each step a function
// of its own: the grid built and its items placed, the columns sized, the items' widths, the
// rows sized, then the tracks and items aligned and absolutely positioned children placed.
#include "grid_layout.hpp"

namespace platform::flex::detail {

namespace {

GridContainer grid_container(const Style& s, const Box& b, std::vector<NodeId> children) {
    GridContainer gc{s, b, std::move(children)};
    const Size<float> pb = b.padding_border;
    gc.definite_width = b.size.width ? opt(*b.size.width - pb.width) : std::nullopt;
    gc.definite_height = b.size.height ? opt(*b.size.height - pb.height) : std::nullopt;
    const auto inner_limit = [&](opt v, float padding_border) {
        return v ? opt(std::max(0.0f, *v - padding_border)) : std::nullopt;
    };
    gc.max_width = inner_limit(b.max.width, pb.width);
    gc.min_width = inner_limit(b.min.width, pb.width);
    gc.max_height = inner_limit(b.max.height, pb.height);
    gc.min_height = inner_limit(b.min.height, pb.height);
    gc.row_flow =
        s.grid_auto_flow == GridAutoFlow::Row || s.grid_auto_flow == GridAutoFlow::RowDense;
    gc.dense =
        s.grid_auto_flow == GridAutoFlow::RowDense || s.grid_auto_flow == GridAutoFlow::ColumnDense;
    return gc;
}

// The inner width: given, or fitted between the grid's min- and max-content widths.
float grid_inner_width(Engine& e, const GridContainer& gc, AvailableSpace aw) {
    if (gc.definite_width) return *gc.definite_width;
    const Style& s = gc.style;
    const float pb = gc.box.padding_border.width;
    const auto intrinsic = [&](AvailableSpace::Kind kind) {
        Grid g = build_grid(e, gc, std::nullopt, 0.0f, resolve0(s.gap.height, gc.definite_height));
        return size_tracks(e, gc, g, 0, AvailableSpace{kind, 0},
                           resolve0(s.gap.width, std::nullopt));
    };
    float w = 0;
    if (aw.kind == AvailableSpace::Kind::MinContent) {
        w = intrinsic(AvailableSpace::Kind::MinContent);
    } else {
        w = intrinsic(AvailableSpace::Kind::MaxContent);
        if (aw.is_definite() && w > aw.value - pb)
            w = std::max(aw.value - pb, intrinsic(AvailableSpace::Kind::MinContent));
    }
    return std::max(0.0f, clampf(w, gc.min_width, gc.max_width));
}

// The rows at the definite height, or at their max-content size, then clamped; returns the
// inner height.
float size_rows(Engine& e, const GridContainer& gc, Grid& g, float row_gap) {
    const auto size = [&](AvailableSpace av) {
        for (Track& tr : g.rows) reset(tr, gc.definite_height);
        return size_tracks(e, gc, g, 1, av, row_gap);
    };
    if (gc.definite_height) {
        size(AvailableSpace::definite(*gc.definite_height));
        return *gc.definite_height;
    }
    const float content = size(AvailableSpace::max_content());
    const float inner_h = std::max(0.0f, clampf(content, gc.min_height, gc.max_height));
    if (inner_h != content) size(AvailableSpace::definite(inner_h));
    return inner_h;
}

}  // namespace

Size<float> Engine::grid(NodeId id, Size<opt> known, Size<opt> parent, Size<AvailableSpace> avail,
                         bool perform) {
    const Style& s = t.nodes[id].style;
    const Box b = resolve_box(s, known, parent);
    if (!perform && b.size.width && b.size.height) return {*b.size.width, *b.size.height};
    const GridContainer gc = grid_container(s, b, ordered_children(id, perform));

    // The columns, at the inner width, with the grid built and its items placed for it.
    const float inner_w = grid_inner_width(*this, gc, avail.width);
    const float col_gap = resolve0(s.gap.width, inner_w);
    const float row_gap = resolve0(s.gap.height, gc.definite_height);
    Grid g = build_grid(*this, gc, inner_w, col_gap, row_gap);
    size_tracks(*this, gc, g, 0, AvailableSpace::definite(inner_w), col_gap);
    // The items' widths in their areas, which the rows measure their heights at.
    item_widths(*this, gc, g, col_gap);
    const float inner_h = size_rows(*this, gc, g, row_gap);
    const Size<float> result{inner_w + b.padding_border.width, inner_h + b.padding_border.height};
    if (!perform) return result;

    // Track positions under justify-content and align-content, then the items in their areas.
    position_tracks(g.cols, inner_w, col_gap, s.justify_content);
    position_tracks(g.rows, inner_h, row_gap, s.align_content);
    place_grid_items(*this, gc, g);
    t.nodes[id].baseline_child = grid_baseline_child(g);
    place_grid_absolute_children(*this, gc, g, result);
    return result;
}

}  // namespace platform::flex::detail
