// First baselines: a leaf's measured one, or that of the child its container takes it from;
// in a flex row, the baselines its aligned items share; in a grid, its first item's.
#include "flex_layout.hpp"
#include "grid_layout.hpp"

namespace platform::flex::detail {

// The baseline comes from the last full layout. A leaf that is not a grid calls the measure
// function again with its content box: the border box minus padding and border, never below zero.
// For example, a leaf 100 tall with 20 of vertical padding and border is measured at a content
// height of 80. A container returns the baseline of its baseline_child plus that child's y offset,
// repeating this one level at a time down the chain.
opt Engine::first_baseline(NodeId id, Size<float> size) {
    const Node& n = t.nodes[id];
    if (n.style.display == Display::None) return std::nullopt;
    if (n.children.empty() && n.style.display != Display::Grid) {
        if (!measure) return std::nullopt;
        const Size<opt> content{std::max(0.0f, size.width - n.padding_border.width),
                                std::max(0.0f, size.height - n.padding_border.height)};
        const Measured m = (*measure)(MeasureInput{
            content,
            {AvailableSpace::definite(*content.width), AvailableSpace::definite(*content.height)},
            id,
            nullptr,
            &n.style});
        // The measured baseline counts from the content box top, so content_top, the top padding
        // and border stored by the last full layout, moves it to the border box top.
        return m.baseline ? opt(n.content_top + *m.baseline) : std::nullopt;
    }
    // A container whose last full layout chose no baseline child, or zeroed it, has no baseline.
    if (n.baseline_child == NO_PARENT) return std::nullopt;
    return t.nodes[n.baseline_child].unrounded.y + baseline_of(n.baseline_child);
}

float Engine::baseline_of(NodeId c) {
    const Layout& l = t.nodes[c].unrounded;
    // A child without a baseline uses its own height, so its bottom edge acts as its baseline.
    return first_baseline(c, {l.width, l.height}).value_or(l.height);
}

void item_baselines(Engine& e, const FlexContainer& fc, std::vector<FlexItem>& items) {
    for (FlexItem& it : items) {
        // Only baseline-aligned items whose cross margins are not auto get a baseline. The others
        // keep whatever baseline value they already had.
        if (it.align != AlignItems::Baseline || it.auto_margin.cross_start ||
            it.auto_margin.cross_end)
            continue;
        const Size<float> b = make_size(it.target_main_size, it.cross_size, fc.row);
        // The item gets a full layout at its resolved main and cross sizes before its baseline is
        // read, because first_baseline reads only what the last full layout stored.
        e.compute(it.id, {b.width, b.height}, fc.percent_basis,
                  {AvailableSpace::definite(b.width), AvailableSpace::definite(b.height)}, true,
                  Raw::None, it.height_indefinite);
        // The baseline is measured from the item's outer cross-start margin edge. An item with no
        // baseline uses its cross height in its place.
        it.baseline = it.margin.cross_start + e.first_baseline(it.id, b).value_or(b.height);
    }
}

// The first baseline-aligned item of the first line, else its first item.
NodeId flex_baseline_child(const std::vector<FlexItem>& items, const std::vector<FlexLine>& lines) {
    // With no lines there is no item to take a baseline from.
    if (lines.empty()) return NO_PARENT;
    const FlexLine& l = lines[0];
    for (std::size_t i = l.begin; i < l.end; ++i)
        if (items[i].baseline) return items[i].id;
    return items[l.begin].id;
}

NodeId grid_baseline_child(const Grid& g) {
    std::size_t first_item = g.items.size();
    for (std::size_t i = 0; i < g.items.size(); ++i) {
        const GridItem& it = g.items[i];
        // Keeps the item with the smallest pair of placement[1].start, then placement[0].start.
        // The comparison is strict, so on a tie the earlier item in g.items wins.
        if (first_item == g.items.size() ||
            std::pair(it.placement[1].start, it.placement[0].start) <
                std::pair(g.items[first_item].placement[1].start,
                          g.items[first_item].placement[0].start))
            first_item = i;
    }
    // An empty grid yields NO_PARENT.
    return first_item < g.items.size() ? g.items[first_item].id : NO_PARENT;
}

}  // namespace platform::flex::detail
