// Distributing a line's free main space: to the items' auto margins first, else by
// justify-content; then each item's main position.
#include "flex_layout.hpp"

namespace platform::flex::detail {

// Normal and Stretch act as flex-start on the main axis. Start and End follow the physical
// direction, so reverse swaps them to the opposite flex-relative ends.
AlignContent used_justify_content(const FlexContainer& fc) {
    AlignContent jc = fc.style.justify_content;
    if (jc == AlignContent::Normal || jc == AlignContent::Stretch) jc = AlignContent::FlexStart;
    if (jc == AlignContent::Start)
        jc = fc.reverse ? AlignContent::FlexEnd : AlignContent::FlexStart;
    if (jc == AlignContent::End) jc = fc.reverse ? AlignContent::FlexStart : AlignContent::FlexEnd;
    return jc;
}

void justify_line(const FlexContainer& fc, AlignContent justify, float inner_main,
                  std::vector<FlexItem>& items, const FlexLine& line) {
    const float n = static_cast<float>(line.end - line.begin);
    // Free space after gaps and the items' outer target sizes: inner_main 300, gap 10 and three
    // items of outer size 80 give 300 - 20 - 240 = 40.
    float free = inner_main - fc.main_gap * (n - 1);
    int autos = 0;
    for (std::size_t i = line.begin; i < line.end; ++i) {
        const FlexItem& it = items[i];
        free -= it.outer_main(it.target_main_size);
        autos += (it.auto_margin.main_start ? 1 : 0) + (it.auto_margin.main_end ? 1 : 0);
    }
    // Auto main margins absorb all positive free space before justify-content sees any. For
    // example, 40 split over two auto margins gives 20 each, and free becomes 0 so spread adds
    // nothing.
    if (free > 0 && autos > 0) {
        const float each = free / static_cast<float>(autos);
        for (std::size_t i = line.begin; i < line.end; ++i) {
            if (items[i].auto_margin.main_start) items[i].margin.main_start = each;
            if (items[i].auto_margin.main_end) items[i].margin.main_end = each;
        }
        free = 0;
    }
    const Spread sp = spread(justify, free, n);
    float pos = sp.start;
    for (std::size_t i = line.begin; i < line.end; ++i) {
        FlexItem& it = items[i];
        // Each item's position comes after its start margin. The cursor then moves past its size,
        // end margin, the gap and justify-content's extra spacing.
        pos += it.margin.main_start;
        it.main_position = pos;
        pos += it.target_main_size + it.margin.main_end + fc.main_gap + sp.between;
    }
}

}  // namespace platform::flex::detail
