// The flex container's inner main size (from its items where it is not definite) and its
// inner cross size (from its lines).
#include "flex_layout.hpp"

namespace platform::flex::detail {

namespace {

// Lengths of the container's content box clamped by its min and max, which are border-box
// sizes.
float clamp_inner(float content, opt min, opt max, float padding_border) {
    const opt lo = min ? opt(*min - padding_border) : std::nullopt;
    const opt hi = max ? opt(*max - padding_border) : std::nullopt;
    return std::max(0.0f, clampf(content, lo, hi));
}

// The content's main size under a max-content or definite constraint: the longest line; a
// definite row wrapping into several lines fills the space, one overflowing line shrinks
// no further than its items' min-content contributions.
float lines_main_size(Engine& e, const FlexContainer& fc, std::vector<FlexItem>& items,
                      const std::vector<FlexLine>& lines, AvailableSpace ma) {
    float content = 0;
    for (const FlexLine& l : lines) {
        float len = 0;
        for (std::size_t i = l.begin; i < l.end; ++i)
            len += items[i].outer_main(items[i].hypothetical_main_size) +
                   (i > l.begin ? fc.main_gap : 0.0f);
        content = std::max(content, len);
    }
    if (ma.is_definite() && fc.row) {
        if (lines.size() > 1) {
            content = ma.value;
        } else if (content > ma.value) {
            float floor = 0;
            for (std::size_t i = 0; i < items.size(); ++i)
                floor += min_content_contribution(e, fc, items[i]) + (i > 0 ? fc.main_gap : 0.0f);
            content = std::max(ma.value, std::min(content, floor));
        }
    }
    return content;
}

}  // namespace

float inner_main_size(Engine& e, const FlexContainer& fc, std::vector<FlexItem>& items,
                      const std::vector<FlexLine>& lines) {
    const bool row = fc.row;
    if (main_of(fc.inner, row)) return *main_of(fc.inner, row);
    const AvailableSpace ma = main_of(fc.inner_available, row);
    float content = 0;
    if (ma.kind == AvailableSpace::Kind::MinContent) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            const float c = min_content_contribution(e, fc, items[i]);
            content = fc.wrap ? std::max(content, c) : content + c + (i > 0 ? fc.main_gap : 0.0f);
        }
    } else {
        content = lines_main_size(e, fc, items, lines, ma);
    }
    return clamp_inner(content, main_of(fc.box.min, row), main_of(fc.box.max, row),
                       main_of(fc.box.padding_border, row));
}

float inner_cross_size(const FlexContainer& fc, const std::vector<FlexLine>& lines) {
    const bool row = fc.row;
    if (cross_of(fc.inner, row)) return *cross_of(fc.inner, row);
    float total = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
        total += lines[i].cross_size + (i > 0 ? fc.cross_gap : 0.0f);
    return clamp_inner(total, cross_of(fc.box.min, row), cross_of(fc.box.max, row),
                       cross_of(fc.box.padding_border, row));
}

}  // namespace platform::flex::detail
