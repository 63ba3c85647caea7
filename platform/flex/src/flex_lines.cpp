// Collecting the flex items into lines, and the lines' cross sizes.
#include "flex_layout.hpp"

namespace platform::flex::detail {

// Splits the items into half-open index ranges [begin, end) by greedy packing. Each item adds the
// gap and its outer hypothetical main size, and an item that would overflow the limit starts a new
// line. A line always keeps at least its first item, even when that item alone is larger than the
// limit.
std::vector<FlexLine> collect_flex_lines(const FlexContainer& fc,
                                         const std::vector<FlexItem>& items) {
    std::vector<FlexLine> lines;
    if (items.empty()) return lines;
    // A nowrap container puts every item on one line, whatever the available space.
    if (!fc.wrap) {
        lines.push_back({0, items.size()});
        return lines;
    }
    const bool row = fc.row;
    // The block axis never fits its auto size to the space offered: a column container with
    // an auto height wraps only against its max height.
    AvailableSpace ma = main_of(fc.inner_available, row);
    if (!row && !main_of(fc.inner, row) && ma.is_definite())
        ma = main_of(fc.box.max, row)
                 ? AvailableSpace::definite(*main_of(fc.box.max, row) -
                                            main_of(fc.box.padding_border, row))
                 : AvailableSpace::max_content();
    // A min-content limit of 0 puts each item on a line of its own. An indefinite, max-content
    // space gives an infinite limit and so a single line.
    const float limit = ma.is_definite()                              ? ma.value
                        : ma.kind == AvailableSpace::Kind::MinContent ? 0.0f
                                                                      : INF;
    FlexLine cur{0, 0};
    float len = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const float outer = items[i].outer_main(items[i].hypothetical_main_size);
        // The 1e-3 tolerance keeps float rounding from breaking a line that fits exactly. With
        // limit 100, gap 10 and items 45, 45, 20: the running sum reaches 45+10+45=100, so the
        // second item fits. The third makes 130 and starts a new line, giving lines [0,2) and
        // [2,3).
        if (i > cur.begin && len + fc.main_gap + outer > limit + 1e-3f) {
            cur.end = i;
            lines.push_back(cur);
            cur = {i, i};
            len = outer;
        } else {
            len += (i > cur.begin ? fc.main_gap : 0.0f) + outer;
        }
    }
    // Closes the last line; there is always one, because items is non-empty here.
    cur.end = items.size();
    lines.push_back(cur);
    return lines;
}

// A line's cross size is the larger of two values. One is the largest outer cross size among items
// without a baseline. The other is the largest ascent plus the largest descent among items with
// one. For baselines 10 (outer 30) and 20 (outer 25), that is 20 + max(20, 5) = 40.
void line_cross_sizes(const std::vector<FlexItem>& items, std::vector<FlexLine>& lines) {
    for (FlexLine& l : lines) {
        l.cross_size = 0;
        float above = 0, below = 0;
        for (std::size_t i = l.begin; i < l.end; ++i) {
            const FlexItem& it = items[i];
            const float outer = it.cross_size + it.margin.cross_start + it.margin.cross_end;
            if (it.baseline) {
                above = std::max(above, *it.baseline);
                below = std::max(below, outer - *it.baseline);
            } else {
                l.cross_size = std::max(l.cross_size, outer);
            }
        }
        l.baseline = above;
        l.cross_size = std::max(l.cross_size, above + below);
    }
}

}  // namespace platform::flex::detail
