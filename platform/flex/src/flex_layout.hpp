#pragma once
// The flex layout algorithm's state shared by its steps: the container with its axes, the
// flex items and the flex lines, and the steps in the order the container runs them.
#include <vector>

#include "engine.hpp"

namespace platform::flex::detail {

template <class T>
T& main_of(Size<T>& s, bool row) {
    return row ? s.width : s.height;
}
template <class T>
T& cross_of(Size<T>& s, bool row) {
    return row ? s.height : s.width;
}
template <class T>
T main_of(const Size<T>& s, bool row) {
    return row ? s.width : s.height;
}
template <class T>
T cross_of(const Size<T>& s, bool row) {
    return row ? s.height : s.width;
}
template <class T>
Size<T> make_size(T main, T cross, bool row) {
    return row ? Size<T>{main, cross} : Size<T>{cross, main};
}

// The four sides of a box in flex-relative terms.
template <class T>
struct FlexSides {
    T main_start{}, main_end{}, cross_start{}, cross_end{};
};

// A flex container as its items see it.
struct FlexContainer {
    const Style& style;
    bool row = true, reverse = false, wrap = false, wrap_reverse = false;
    Box box{};
    // The definite inner size, and the space it offers its items.
    Size<opt> inner{};
    Size<AvailableSpace> inner_available{};
    // What the items' percentages resolve against: a height found from content is no basis.
    Size<opt> percent_basis{};
    float main_gap = 0, cross_gap = 0;
};

struct FlexItem {
    NodeId id = 0;
    const Style* style = nullptr;
    Size<opt> size, min_size, max_size;
    FlexSides<float> margin;
    FlexSides<bool> auto_margin;
    Size<float> padding_border;
    AlignItems align = AlignItems::Stretch;
    float flex_base_size = 0, hypothetical_main_size = 0;
    // The main size while the flexible lengths are resolved, then the used one.
    float target_main_size = 0;
    float cross_size = 0;
    // How far clamping moved the target main size in the last round.
    float violation = 0;
    // The min main size, the automatic one found only when needed.
    float min_main_size = 0;
    bool min_main_known = false;
    bool frozen = false, stretched = false;
    // Its height, once laid out, is not a basis for its children's percentages.
    bool height_indefinite = false;
    opt max_main_size;
    // What its intrinsic measurements know (the stretched cross size), and the cross space.
    Size<opt> known_for_measure;
    AvailableSpace cross_available;
    float main_position = 0, cross_position = 0;
    opt baseline;  // from the margin box's cross start

    float outer_main(float main) const { return main + margin.main_start + margin.main_end; }
};

// Items [begin, end) of the container's items.
struct FlexLine {
    std::size_t begin = 0, end = 0;
    float cross_size = 0, cross_offset = 0, baseline = 0;
};

// Generating the flex items with their flex base size and hypothetical main size
// (flex_items.cpp).
std::vector<FlexItem> collect_flex_items(Engine& e, const FlexContainer& fc,
                                         const std::vector<NodeId>& children);
// The min main size, the automatic minimum measured on first use.
float min_main_size(Engine& e, FlexItem& it, Size<opt> percent_basis, bool row);
// The outer min-content contribution on the main axis.
float min_content_contribution(Engine& e, const FlexContainer& fc, FlexItem& it);

// Collecting the items into flex lines (flex_lines.cpp).
std::vector<FlexLine> collect_flex_lines(const FlexContainer& fc,
                                         const std::vector<FlexItem>& items);
// Each line's cross size, with the baseline its aligned items share.
void line_cross_sizes(const std::vector<FlexItem>& items, std::vector<FlexLine>& lines);

// The container's inner main and cross sizes (flex_container_size.cpp).
float inner_main_size(Engine& e, const FlexContainer& fc, std::vector<FlexItem>& items,
                      const std::vector<FlexLine>& lines);
float inner_cross_size(const FlexContainer& fc, const std::vector<FlexLine>& lines);

// Resolving the flexible lengths of one line (flexible_lengths.cpp).
void resolve_flexible_lengths(Engine& e, const FlexContainer& fc, float inner_main,
                              std::vector<FlexItem>& items, const FlexLine& line);

// Each item's hypothetical cross size, and the cross size of stretched items once their line
// has its size (flex_cross_sizes.cpp).
void hypothetical_cross_sizes(Engine& e, const FlexContainer& fc, std::vector<FlexItem>& items);
void stretch_items(const FlexContainer& fc, std::vector<FlexItem>& items, const FlexLine& line);

// justify-content as the main axis uses it; auto margins and justify-content placing the
// items of one line on the main axis (flex_justify.cpp).
AlignContent used_justify_content(const FlexContainer& fc);
void justify_line(const FlexContainer& fc, AlignContent justify, float inner_main,
                  std::vector<FlexItem>& items, const FlexLine& line);

// align-content over the lines, and auto margins, baselines and align-self placing the items
// of one line on the cross axis (flex_alignment.cpp).
void align_lines(const FlexContainer& fc, float inner_cross, std::vector<FlexLine>& lines);
void align_items_in_line(const FlexContainer& fc, std::vector<FlexItem>& items,
                         const FlexLine& line);

// Baselines of the baseline-aligned items, laid out at their hypothetical sizes, and the
// item whose baseline is the container's (baselines.cpp).
void item_baselines(Engine& e, const FlexContainer& fc, std::vector<FlexItem>& items);
NodeId flex_baseline_child(const std::vector<FlexItem>& items, const std::vector<FlexLine>& lines);

// Absolutely positioned children at the static position of a sole item (absolute.cpp).
void place_flex_absolute_children(Engine& e, const FlexContainer& fc, AlignContent justify,
                                  const std::vector<NodeId>& children, Size<float> border_box,
                                  Size<float> inner);

}  // namespace platform::flex::detail
