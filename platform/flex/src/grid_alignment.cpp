// Alignment in the grid: tracks positioned under justify-content and align-content, and each
// item sized and placed in its area under justify-self and align-self.
#include "grid_layout.hpp"

namespace platform::flex::detail {

namespace {

// An item's offset from its area's start on one axis: auto margins share the free space,
// otherwise the alignment fraction `frac` of it.
float offset_in_area(float start, float size, float room, float ms, float me, Dimension ds,
                     Dimension de, float frac) {
    // The free space is negative when the item overflows its area. Auto margins take only positive
    // free space: both auto centre the item, and only the start one auto pushes it to the end.
    // Otherwise, or with an auto margin on a negative free space, the item sits at start + ms,
    // offset by frac * free only when neither margin is auto. For room 100, size 60, zero margins
    // and frac 0.5, the offset is 20.
    const float free = room - size - ms - me;
    const bool as = ds.unit == Unit::Auto, ae = de.unit == Unit::Auto;
    if ((as || ae) && free > 0) return start + ms + (as && ae ? free / 2 : as ? free : 0.0f);
    return start + ms + (as || ae ? 0.0f : frac * free);
}

// The start and size of the tracks [a, e).
std::pair<float, float> span_rect(const std::vector<Track>& tr, int a, int e) {
    // Measures from the first track's position to the last track's end, so the gaps and any spread
    // between the tracks count. This needs e > a and positions already set by position_tracks.
    return {tr[a].position, tr[e - 1].position + tr[e - 1].base_size - tr[a].position};
}

// Lays out and places one item in its area (at `ax`, `ay`, of size `aw` x `ah`).
void place_in_area(Engine& e, const GridContainer& gc, GridItem& it, float ax, float aw, float ay,
                   float ah) {
    // The height is chosen in this order: a height set by style; one derived from the aspect ratio
    // (unless the item stretches); the area height less margins when stretching, clamped to
    // min/max and never below padding plus border; otherwise a measuring pass at the item's width.
    const Style& s = gc.style;
    const Style& cs = *it.style;
    const Box& b = gc.box;
    const float origin_x = b.padding.left + b.border.left, origin_y = b.padding.top + b.border.top;
    const Size<opt> cb{aw, ah};
    const Edges<float> m = resolve_edges(cs.margin, aw);
    const Box ib = resolve_box(cs, {it.width, std::nullopt}, cb);
    const bool ratio = cs.aspect_ratio && *cs.aspect_ratio > 0.0f;
    bool st_y = false, st_x = false;
    const float fx = self_fraction(cs.justify_self, s.justify_items, false, st_x);
    const float fy = self_fraction(cs.align_self, s.align_items, ratio, st_y);
    // Stretching on the block axis applies only to an auto height with neither vertical margin
    // auto.
    st_y = st_y && cs.size.height.unit == Unit::Auto && cs.margin.top.unit != Unit::Auto &&
           cs.margin.bottom.unit != Unit::Auto;
    const AlignItems ay_kw = cs.align_self == AlignItems::Normal ? s.align_items : cs.align_self;
    const AlignItems ax_kw =
        cs.justify_self == AlignItems::Normal ? s.justify_items : cs.justify_self;
    float h = 0;
    // Resolving with no known width tells a height set in the style apart from one that ib derived
    // from the aspect ratio at the known width.
    const Box fixed_h = resolve_box(cs, {}, cb);
    if (fixed_h.size.height) {
        h = *fixed_h.size.height;
    } else if (ib.size.height && !(st_y && ay_kw == AlignItems::Stretch)) {
        h = *ib.size.height;  // from the aspect ratio
    } else if (st_y) {
        h = std::max(clampf(ah - m.top - m.bottom, ib.min.height, ib.max.height),
                     ib.padding_border.height);
    } else {
        h = e.compute(it.id, {it.width, std::nullopt}, cb,
                      {AvailableSpace::definite(it.width),
                       AvailableSpace::definite(std::max(0.0f, ah - m.top - m.bottom))},
                      false)
                .height;
    }
    // A stretched height gives an aspect ratio's width unless the width is stretched too.
    if (ratio && st_y && ay_kw == AlignItems::Stretch && cs.size.width.unit == Unit::Auto &&
        ax_kw != AlignItems::Stretch)
        it.width = std::max(clampf(h * *cs.aspect_ratio, ib.min.width, ib.max.width),
                            ib.padding_border.width);
    float x = origin_x + offset_in_area(ax, it.width, aw, m.left, m.right, cs.margin.left,
                                        cs.margin.right, fx);
    float y =
        origin_y + offset_in_area(ay, h, ah, m.top, m.bottom, cs.margin.top, cs.margin.bottom, fy);
    const auto [dx, dy] = relative_offset(cs, cb);
    x += dx;
    y += dy;
    // The final pass runs with perform set, at a definite width and height. The stored position is
    // relative to the container's border box.
    const Size<float> got =
        e.compute(it.id, {it.width, h}, cb,
                  {AvailableSpace::definite(it.width), AvailableSpace::definite(h)}, true);
    e.t.nodes[it.id].unrounded = {x, y, got.width, got.height};
}

}  // namespace

// Sums the spanned tracks' base sizes plus one gap between each pair of non-collapsed tracks.
// Tracks of 50 and 30 with gap 10 give 90, and an empty span gives 0.
float area_size(const std::vector<Track>& tr, const Placement& p, float gap) {
    float v = 0;
    int n = 0;
    for (int k = p.start; k < p.end; ++k) {
        v += tr[k].base_size;
        n += tr[k].collapsed ? 0 : 1;
    }
    return v + gap * static_cast<float>(std::max(0, n - 1));
}

// Each item's width in its area: stretched, fixed, or fitted to the area.
void item_widths(Engine& e, const GridContainer& gc, Grid& g, float col_gap) {
    // Sets it.width, which the row pass measures heights at and place_in_area uses. An
    // unstretched, unsized item is measured with the room as its available width and a max-content
    // height.
    for (GridItem& it : g.items) {
        const Style& cs = *it.style;
        const float aw = area_size(g.cols, it.placement[0], col_gap);
        const Size<opt> cb{aw, std::nullopt};
        const Edges<float> m = resolve_edges(cs.margin, aw);
        const Box ib = resolve_box(cs, {}, cb);
        bool st = false;
        // Called only for its stretch flag; the fraction itself is not needed for widths.
        self_fraction(cs.justify_self, gc.style.justify_items, false, st);
        const bool stretched = st && cs.size.width.unit == Unit::Auto &&
                               cs.margin.left.unit != Unit::Auto &&
                               cs.margin.right.unit != Unit::Auto;
        const float room = aw - m.left - m.right;
        if (ib.size.width) {
            it.width = *ib.size.width;
        } else if (stretched) {
            it.width = std::max(clampf(room, ib.min.width, ib.max.width), ib.padding_border.width);
        } else {
            it.width = e.compute(it.id, {}, cb,
                                 {AvailableSpace::definite(std::max(0.0f, room)),
                                  AvailableSpace::max_content()},
                                 false)
                           .width;
        }
    }
}

void position_tracks(std::vector<Track>& tr, float inner, float gap, AlignContent mode) {
    float used = 0;
    int n = 0;
    for (const Track& t : tr) {
        used += t.base_size;
        n += t.collapsed ? 0 : 1;
    }
    used += gap * static_cast<float>(std::max(0, n - 1));
    // normal, stretch and flex-start all align tracks as start, and flex-end as end.
    if (mode == AlignContent::Normal || mode == AlignContent::Stretch ||
        mode == AlignContent::FlexStart)
        mode = AlignContent::Start;
    if (mode == AlignContent::FlexEnd) mode = AlignContent::End;
    // The track count passed is at least 1, even when there are no tracks or every track is
    // collapsed.
    const Spread sp = spread(mode, inner - used, static_cast<float>(std::max(n, 1)));
    float pos = sp.start;
    bool first = true;
    for (Track& t : tr) {
        // A collapsed track sits at the current position and takes no gap or spread.
        if (t.collapsed) {
            t.position = pos;
            continue;
        }
        if (!first) pos += gap + sp.between;
        first = false;
        t.position = pos;
        pos += t.base_size;
    }
}

// Needs position_tracks to have run on both axes and item_widths to have set each width.
void place_grid_items(Engine& e, const GridContainer& gc, Grid& g) {
    for (GridItem& it : g.items) {
        const auto [ax, aw] = span_rect(g.cols, it.placement[0].start, it.placement[0].end);
        const auto [ay, ah] = span_rect(g.rows, it.placement[1].start, it.placement[1].end);
        place_in_area(e, gc, it, ax, aw, ay, ah);
    }
}

}  // namespace platform::flex::detail
