// Cross-axis alignment in a flex container: align-content spreading the lines, then auto
// margins, shared baselines and align-self placing each item in its line.
#include "flex_layout.hpp"

namespace platform::flex::detail {

// Cross space left after the lines and gaps is handed out by align-content. Start and End become
// FlexEnd and FlexStart when wrap-reverse is set, since the flex-relative cross start then lies at
// the physical end.
void align_lines(const FlexContainer& fc, float inner_cross, std::vector<FlexLine>& lines) {
    if (lines.empty()) return;
    // A single-line container's line is as large as the container.
    if (!fc.wrap) {
        lines[0].cross_size = inner_cross;
        return;
    }
    const float n = static_cast<float>(lines.size());
    // Free space after all lines and gaps: with inner_cross 100, two lines of 30 and a gap of 10,
    // free is 100 - 10 - 60 = 30.
    float free = inner_cross - fc.cross_gap * (n - 1);
    for (const FlexLine& l : lines) free -= l.cross_size;
    AlignContent ac = fc.style.align_content;
    if (ac == AlignContent::Normal) ac = AlignContent::Stretch;
    if (ac == AlignContent::Start)
        ac = fc.wrap_reverse ? AlignContent::FlexEnd : AlignContent::FlexStart;
    if (ac == AlignContent::End)
        ac = fc.wrap_reverse ? AlignContent::FlexStart : AlignContent::FlexEnd;
    // Only positive free space stretches lines, split equally: 30 over two lines adds 15 to each.
    // Negative free space passes on to spread unchanged.
    if (ac == AlignContent::Stretch && free > 0) {
        for (FlexLine& l : lines) l.cross_size += free / n;
        free = 0;
    }
    const Spread sp = spread(ac, free, n);
    float pos = sp.start;
    for (FlexLine& l : lines) {
        l.cross_offset = pos;
        pos += l.cross_size + fc.cross_gap + sp.between;
    }
}

void align_items_in_line(const FlexContainer& fc, std::vector<FlexItem>& items,
                         const FlexLine& line) {
    for (std::size_t i = line.begin; i < line.end; ++i) {
        FlexItem& it = items[i];
        const float free =
            line.cross_size - it.cross_size - it.margin.cross_start - it.margin.cross_end;
        float off = 0;
        // Auto cross margins take only non-negative space. Both auto centres the item, a
        // start-only auto margin pushes it to the end, and an end-only one leaves it at the start.
        if (it.auto_margin.cross_start || it.auto_margin.cross_end) {
            const float f = std::max(free, 0.0f);
            off = it.auto_margin.cross_start ? (it.auto_margin.cross_end ? f / 2 : f) : 0.0f;
        } else if (it.baseline) {
            // Shifts the item so its baseline, measured from its margin box's cross start, meets
            // the baseline the line's aligned items share.
            off = line.baseline - *it.baseline;
        } else {
            off = align_offset(it.align, free, fc.wrap_reverse);
        }
        it.cross_position = line.cross_offset + it.margin.cross_start + off;
    }
}

}  // namespace platform::flex::detail
