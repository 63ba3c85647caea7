// Free space spread over a run of boxes, and one box's place in the space it is given.
#include "alignment.hpp"

namespace platform::flex::detail {

Spread spread(AlignContent mode, float free, float n) {
    switch (mode) {
        case AlignContent::FlexEnd:
        case AlignContent::End:
            return {free, 0};
        case AlignContent::Center:
            return {free / 2, 0};
        case AlignContent::SpaceBetween:
            return {0, free > 0 && n > 1 ? free / (n - 1) : 0.0f};
        case AlignContent::SpaceAround:
            return free > 0 ? Spread{free / n / 2, free / n} : Spread{};
        case AlignContent::SpaceEvenly:
            return free > 0 ? Spread{free / (n + 1), free / (n + 1)} : Spread{};
        default:
            return {};
    }
}

float align_offset(AlignItems align, float free, bool wrap_reverse) {
    switch (align) {
        case AlignItems::FlexEnd:
            return free;
        case AlignItems::Center:
            return free / 2;
        case AlignItems::Start:
            return wrap_reverse ? free : 0.0f;
        case AlignItems::End:
            return wrap_reverse ? 0.0f : free;
        default:
            return 0.0f;
    }
}

float self_fraction(AlignItems self, AlignItems items, bool has_ratio, bool& stretch) {
    const AlignItems a = self == AlignItems::Normal ? items : self;
    stretch = a == AlignItems::Stretch || (a == AlignItems::Normal && !has_ratio);
    // The other keywords place the box as a flex item is placed without wrap-reverse.
    return align_offset(a, 1.0f, false);
}

}  // namespace platform::flex::detail
