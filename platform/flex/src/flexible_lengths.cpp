// Resolving the flexible lengths of a line: items grow or shrink by their factors into the
// free space, those clamped by their min or max frozen round by round.
#include <cmath>

#include "flex_layout.hpp"

namespace platform::flex::detail {

namespace {

struct LineSpace {
    const FlexLine& line;
    float inner_main = 0, gaps = 0;
    bool growing = false;
};

// Sizes inflexible items: each starts at its hypothetical size, and those that cannot flex
// the way the line does are frozen there.
void freeze_inflexible(Engine& e, const FlexContainer& fc, std::vector<FlexItem>& items,
                       const LineSpace& ls) {
    for (std::size_t i = ls.line.begin; i < ls.line.end; ++i) {
        FlexItem& it = items[i];
        it.target_main_size = it.hypothetical_main_size;
        const float factor = ls.growing ? it.style->flex_grow : it.style->flex_shrink;
        it.frozen = factor == 0.0f ||
                    (ls.growing && it.flex_base_size > it.hypothetical_main_size) ||
                    (!ls.growing && it.flex_base_size < it.hypothetical_main_size);
        if (!ls.growing && !it.frozen) min_main_size(e, it, fc.percent_basis, fc.row);
    }
}

float free_space(const std::vector<FlexItem>& items, const LineSpace& ls) {
    float sp = ls.inner_main - ls.gaps;
    for (std::size_t i = ls.line.begin; i < ls.line.end; ++i) {
        const FlexItem& it = items[i];
        sp -= it.margin.main_start + it.margin.main_end +
              (it.frozen ? it.target_main_size : it.flex_base_size);
    }
    return sp;
}

// One round: the free space shared among the unfrozen items, each clamped; then the items
// whose clamping goes the way of the total violation are frozen. False once all are frozen.
bool flex_round(const FlexContainer& fc, std::vector<FlexItem>& items, const LineSpace& ls,
                float initial_free) {
    const bool row = fc.row, growing = ls.growing;
    bool any = false;
    float sum_factors = 0, sum_scaled = 0;
    for (std::size_t i = ls.line.begin; i < ls.line.end; ++i) {
        const FlexItem& it = items[i];
        if (it.frozen) continue;
        any = true;
        sum_factors += growing ? it.style->flex_grow : it.style->flex_shrink;
        sum_scaled += it.style->flex_shrink * (it.flex_base_size - main_of(it.padding_border, row));
    }
    if (!any) return false;
    float remaining = free_space(items, ls);
    if (sum_factors < 1.0f) {
        const float alt = initial_free * sum_factors;
        if (std::fabs(alt) < std::fabs(remaining)) remaining = alt;
    }
    float total = 0;
    for (std::size_t i = ls.line.begin; i < ls.line.end; ++i) {
        FlexItem& it = items[i];
        if (it.frozen) continue;
        float target = it.flex_base_size;
        if (remaining != 0.0f) {
            if (growing && sum_factors > 0.0f) {
                target = it.flex_base_size + remaining * it.style->flex_grow / sum_factors;
            } else if (!growing && sum_scaled > 0.0f) {
                const float scaled =
                    it.style->flex_shrink * (it.flex_base_size - main_of(it.padding_border, row));
                target = it.flex_base_size + remaining * scaled / sum_scaled;
            }
        }
        const float lo =
            std::max(it.min_main_known ? it.min_main_size : 0.0f, main_of(it.padding_border, row));
        const float clamped = clampf(target, lo, it.max_main_size);
        it.violation = clamped - target;
        it.target_main_size = clamped;
        total += it.violation;
    }
    for (std::size_t i = ls.line.begin; i < ls.line.end; ++i) {
        FlexItem& it = items[i];
        if (it.frozen) continue;
        if (total == 0.0f || (total > 0.0f && it.violation > 0.0f) ||
            (total < 0.0f && it.violation < 0.0f))
            it.frozen = true;
    }
    return true;
}

}  // namespace

void resolve_flexible_lengths(Engine& e, const FlexContainer& fc, float inner_main,
                              std::vector<FlexItem>& items, const FlexLine& line) {
    float used = 0;
    for (std::size_t i = line.begin; i < line.end; ++i)
        used += items[i].outer_main(items[i].hypothetical_main_size);
    const float gaps = fc.main_gap * static_cast<float>(line.end - line.begin - 1);
    used += gaps;
    const LineSpace ls{line, inner_main, gaps, used < inner_main};
    freeze_inflexible(e, fc, items, ls);
    const float initial_free = free_space(items, ls);
    for (std::size_t round = 0; round <= line.end - line.begin; ++round)
        if (!flex_round(fc, items, ls, initial_free)) break;
}

}  // namespace platform::flex::detail
