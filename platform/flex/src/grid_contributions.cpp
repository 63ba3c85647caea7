// The grid items' outer size contributions to the tracks they span: min-content,
// max-content and minimum (the automatic minimum content-based only where CSS allows it).
#include "grid_layout.hpp"

namespace platform::flex::detail {

// Clears every cached contribution, so each sizing pass measures again at the current track state
// and item widths.
ItemContributions::ItemContributions(Engine& engine, Grid& grid, int a)
    : e(engine), g(grid), axis(a) {
    for (GridItem& it : g.items)
        it.contribution[0] = it.contribution[1] = it.contribution[2] = std::nullopt;
}

// The result is cached per item and per need. A later span for the same item reuses it. The
// returned value is an outer size, with margins included.
float ItemContributions::operator()(const Span& sp, Need need) {
    GridItem& it = g.items[sp.item];
    const int k = static_cast<int>(need);
    if (it.contribution[k]) return *it.contribution[k];
    const int a = axis;
    const Style& cs = *it.style;
    const std::vector<Track>& tr = g.tracks(a);
    // On the row axis the item is seen at its used width, and percentage margins resolve against
    // it. On the column axis nothing is known.
    const opt area_w = a == 1 ? opt(it.width) : std::nullopt;
    const Size<opt> cb{a == 1 ? area_w : std::nullopt, std::nullopt};
    const Edges<float> m = resolve_edges(cs.margin, area_w);
    const float margins = a == 0 ? m.left + m.right : m.top + m.bottom;
    const Box ib = resolve_box(cs, {}, cb);
    const opt min_style = a == 0 ? ib.min.width : ib.min.height;
    const opt max_style = a == 0 ? ib.max.width : ib.max.height;
    const float pb = a == 0 ? ib.padding_border.width : ib.padding_border.height;
    const auto content = [&](AvailableSpace::Kind kind, Raw raw) {
        const Size<opt> kn{a == 1 ? opt(it.width) : std::nullopt, std::nullopt};
        const Size<AvailableSpace> av{
            a == 1 ? AvailableSpace::definite(it.width) : AvailableSpace{kind, 0},
            AvailableSpace{kind, 0}};
        const Size<float> r = e.compute(it.id, kn, cb, av, false, raw);
        return a == 0 ? r.width : r.height;
    };
    float v = 0;
    if (need != Need::Minimum) {
        const opt fixed = a == 0 ? ib.size.width : ib.size.height;
        v = fixed ? *fixed
                  : content(need == Need::MinContent ? AvailableSpace::Kind::MinContent
                                                     : AvailableSpace::Kind::MaxContent,
                            Raw::None);
    } else if ((a == 0 ? cs.min_size.width : cs.min_size.height).unit != Unit::Auto) {
        // An explicit min size contributes its resolved value (0 if unresolved), never less than
        // padding plus border.
        v = std::max(min_style.value_or(0.0f), pb);
    } else {
        // The automatic minimum: content-based where the item is no scroll container and
        // spans an auto minimum (and no flexible track when it spans several).
        bool auto_min = false, flex = false, all_fixed = true;
        float fixed_sum = 0;
        for (int i = sp.start; i < sp.end; ++i) {
            auto_min = auto_min || tr[i].min.kind == Kind::Auto;
            flex = flex || flexible(tr[i]);
            const bool fx = tr[i].max.kind == Kind::Points;
            all_fixed = all_fixed && fx;
            if (fx) fixed_sum += tr[i].max.value;
        }
        // Only padding plus border is used for a scroll container, for a span with no auto minimum
        // track, or for a span of several tracks that crosses a flexible one.
        if (scroll_container(cs) || !auto_min || (flex && sp.end - sp.start > 1)) {
            v = pb;
        } else {
            v = content(AvailableSpace::Kind::MinContent, a == 0 ? Raw::Width : Raw::Height);
            if (opt sz = a == 0 ? ib.size.width : ib.size.height) v = std::min(v, *sz);
            if (max_style) v = std::min(v, *max_style);
            // When every spanned track has a fixed max, the minimum is capped at their sum less
            // the margins. For tracks of 40 and 30, margins 10 and a min-content of 100, the cap
            // gives 60.
            if (all_fixed) v = std::min(v, fixed_sum - margins);
            v = std::max(v, pb);
        }
    }
    // Stored with its margins, so cached and fresh results match.
    it.contribution[k] = v + margins;
    return *it.contribution[k];
}

}  // namespace platform::flex::detail
