// Generating the flex items: their resolved sizes and flex-relative margins, their
// alignment, their flex base size and their hypothetical main size.
#include "flex_layout.hpp"

namespace platform::flex::detail {

namespace {

bool is_auto(Dimension d) {
    return d.unit == Unit::Auto;
}

// Physical sides in flex-relative terms: reverse swaps the main sides, wrap-reverse the cross
// sides.
template <class T>
FlexSides<T> flex_relative(const FlexContainer& fc, const Edges<T>& e) {
    const auto pick = [](bool swap, const T& a, const T& b) { return swap ? b : a; };
    const bool rev = fc.reverse, wrap_rev = fc.wrap_reverse;
    if (fc.row)
        return {pick(rev, e.left, e.right), pick(rev, e.right, e.left),
                pick(wrap_rev, e.top, e.bottom), pick(wrap_rev, e.bottom, e.top)};
    return {pick(rev, e.top, e.bottom), pick(rev, e.bottom, e.top), pick(wrap_rev, e.left, e.right),
            pick(wrap_rev, e.right, e.left)};
}

// The item with everything but its base and hypothetical sizes.
FlexItem flex_item(const FlexContainer& fc, NodeId c, const Style& cs) {
    const bool row = fc.row;
    const Size<opt> pct = fc.percent_basis;
    FlexItem it;
    it.id = c;
    it.style = &cs;
    it.min_size = resolve_size(cs.min_size, pct);
    it.max_size = resolve_size(cs.max_size, pct);
    it.size = resolve_size(cs.size, pct);
    it.margin = flex_relative(fc, resolve_edges(cs.margin, fc.inner.width));
    it.auto_margin =
        flex_relative(fc, Edges<bool>{is_auto(cs.margin.left), is_auto(cs.margin.right),
                                      is_auto(cs.margin.top), is_auto(cs.margin.bottom)});
    const Edges<float> ip = resolve_edges(cs.padding, fc.inner.width);
    const Edges<float> ib = resolve_edges(cs.border, fc.inner.width);
    it.padding_border = {ip.left + ip.right + ib.left + ib.right,
                         ip.top + ip.bottom + ib.top + ib.bottom};
    AlignItems al = cs.align_self == AlignItems::Normal ? fc.style.align_items : cs.align_self;
    it.align = al == AlignItems::Normal ? AlignItems::Stretch : al;
    // Baselines are aligned in single-direction rows only; elsewhere they start.
    if (it.align == AlignItems::Baseline && (!row || fc.wrap_reverse))
        it.align = AlignItems::FlexStart;
    it.max_main_size = main_of(it.max_size, row);
    const float cross_margins = it.margin.cross_start + it.margin.cross_end;
    // A cross size that is not auto (a percentage of an indefinite size included) is
    // never stretched; a stretched aspect ratio gives the main size instead.
    it.stretched = it.align == AlignItems::Stretch &&
                   (row ? cs.size.height : cs.size.width).unit == Unit::Auto &&
                   !it.auto_margin.cross_start && !it.auto_margin.cross_end;
    if (!it.stretched) it.size = apply_aspect(it.size, cs.aspect_ratio);
    // The main size feeds the flex base size unclamped; the flex algorithm clamps it.
    cross_of(it.size, row) =
        clamp_opt(cross_of(it.size, row), cross_of(it.min_size, row), cross_of(it.max_size, row));

    opt cross_known = cross_of(it.size, row);
    const opt inner_cross = cross_of(fc.inner, row);
    if (!cross_known && it.stretched && !fc.wrap && inner_cross)
        cross_known = clampf(*inner_cross - cross_margins, cross_of(it.min_size, row),
                             cross_of(it.max_size, row));
    it.known_for_measure = make_size<opt>(std::nullopt, cross_known, row);
    it.cross_available = shrink_by(cross_of(fc.inner_available, row), cross_margins);

    const Dimension main_min_style = row ? cs.min_size.width : cs.min_size.height;
    if (main_min_style.unit != Unit::Auto) {
        it.min_main_size = main_of(it.min_size, row).value_or(0.0f);
        it.min_main_known = true;
    }
    return it;
}

// The flex base size; true when it was measured from the content.
bool flex_base_size(Engine& e, const FlexContainer& fc, FlexItem& it) {
    const bool row = fc.row;
    const Style& cs = *it.style;
    const Size<opt> pct = fc.percent_basis;
    const opt cross_known = cross_of(it.known_for_measure, row);
    bool content_based = false;
    const bool basis_content = cs.flex_basis.unit == Unit::Content;
    const bool has_ratio = cs.aspect_ratio && *cs.aspect_ratio > 0.0f;
    // A percentage height that finds no basis sizes as auto but, not being auto, is not
    // stretched either. Only a stretched or definite height is a basis for the item's own
    // children; on the main axis, a definite container or flex basis gives one.
    const opt basis_def = resolve(cs.flex_basis, main_of(pct, row));
    it.height_indefinite = row ? !it.stretched && !cross_of(it.size, row)
                               : !main_of(pct, row) && !basis_def &&
                                     !(cs.flex_basis.unit == Unit::Auto && main_of(it.size, row));
    if (opt b = basis_def) {
        it.flex_base_size = *b;
    } else if (!basis_content && main_of(it.size, row)) {
        it.flex_base_size = *main_of(it.size, row);
    } else if (!basis_content && has_ratio && cross_known) {
        it.flex_base_size = row ? *cross_known * *cs.aspect_ratio : *cross_known / *cs.aspect_ratio;
    } else {
        Size<AvailableSpace> av = make_size(AvailableSpace::max_content(), it.cross_available, row);
        it.flex_base_size = main_of(
            e.compute(it.id, it.known_for_measure, pct, av, false, row ? Raw::Width : Raw::Height),
            row);
        content_based = true;
    }
    it.flex_base_size = std::max(it.flex_base_size, main_of(it.padding_border, row));
    return content_based;
}

}  // namespace

float min_main_size(Engine& e, FlexItem& it, Size<opt> percent_basis, bool row) {
    if (it.min_main_known) return it.min_main_size;
    // Automatic minimum: the min-content size, capped by a definite size and the max size;
    // a scroll container's is 0.
    if (scroll_container(*it.style)) {
        it.min_main_size = 0;
        it.min_main_known = true;
        return 0;
    }
    Size<AvailableSpace> av = make_size(AvailableSpace::min_content(), it.cross_available, row);
    float content = main_of(e.compute(it.id, it.known_for_measure, percent_basis, av, false,
                                      row ? Raw::Width : Raw::Height),
                            row);
    if (main_of(it.size, row)) content = std::min(content, *main_of(it.size, row));
    if (it.max_main_size) content = std::min(content, *it.max_main_size);
    it.min_main_size = content;
    it.min_main_known = true;
    return content;
}

float min_content_contribution(Engine& e, const FlexContainer& fc, FlexItem& it) {
    const bool row = fc.row;
    float v = main_of(it.size, row) ? *main_of(it.size, row)
                                    : min_main_size(e, it, fc.percent_basis, row);
    if (it.min_main_known) v = std::max(v, it.min_main_size);
    v = clampf(v, std::nullopt, it.max_main_size);
    return it.outer_main(std::max(v, main_of(it.padding_border, row)));
}

std::vector<FlexItem> collect_flex_items(Engine& e, const FlexContainer& fc,
                                         const std::vector<NodeId>& children) {
    std::vector<FlexItem> items;
    items.reserve(children.size());
    for (NodeId c : children) {
        const Style& cs = e.t.nodes[c].style;
        if (cs.position == Position::Absolute) continue;
        items.push_back(flex_item(fc, c, cs));
        FlexItem& it = items.back();
        const bool content_based = flex_base_size(e, fc, it);
        // A content-based basis is already at least the min-content size.
        const float lo = it.min_main_known ? it.min_main_size
                         : content_based   ? 0.0f
                                           : min_main_size(e, it, fc.percent_basis, fc.row);
        it.hypothetical_main_size = std::max(clampf(it.flex_base_size, lo, it.max_main_size),
                                             main_of(it.padding_border, fc.row));
    }
    return items;
}

}  // namespace platform::flex::detail
