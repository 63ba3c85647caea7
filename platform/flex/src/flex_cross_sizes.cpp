// The items' cross sizes: hypothetical ones before the lines are sized, then those of
// stretched items once their line has its size.
#include "flex_layout.hpp"

namespace platform::flex::detail {

namespace {

// A stretched item fills the line's cross size less its margins, within its min and max.
float stretched_cross(const FlexItem& it, float line_cross, bool row) {
    return std::max(clampf(line_cross - it.margin.cross_start - it.margin.cross_end,
                           cross_of(it.min_size, row), cross_of(it.max_size, row)),
                    cross_of(it.padding_border, row));
}

}  // namespace

void hypothetical_cross_sizes(Engine& e, const FlexContainer& fc, std::vector<FlexItem>& items) {
    const bool row = fc.row;
    const opt definite_inner_cross = cross_of(fc.inner, row);
    for (FlexItem& it : items) {
        if (const opt cs = cross_of(it.size, row)) {
            it.cross_size = *cs;
        } else if (it.stretched && !fc.wrap && definite_inner_cross) {
            it.cross_size = stretched_cross(it, *definite_inner_cross, row);
        } else {
            const Size<opt> k = make_size<opt>(it.target_main_size, std::nullopt, row);
            const Size<AvailableSpace> av =
                make_size(AvailableSpace::definite(it.target_main_size), it.cross_available, row);
            it.cross_size = cross_of(e.compute(it.id, k, fc.percent_basis, av, false), row);
        }
    }
}

void stretch_items(const FlexContainer& fc, std::vector<FlexItem>& items, const FlexLine& line) {
    for (std::size_t i = line.begin; i < line.end; ++i)
        if (items[i].stretched)
            items[i].cross_size = stretched_cross(items[i], line.cross_size, fc.row);
}

}  // namespace platform::flex::detail
