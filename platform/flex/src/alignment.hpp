#pragma once
// Alignment shared by flex and grid: spreading free space over a run of boxes
// (justify-content, align-content) and a box's place on an axis (align-/justify-self).
#include "resolve.hpp"

namespace platform::flex::detail {

// Where the first of n boxes starts and the extra space between them, for free space `free`
// on an axis. Distributions that cannot spread negative space fall back to start.
struct Spread {
    float start = 0, between = 0;
};
Spread spread(AlignContent mode, float free, float n);

// A box's offset on the cross axis for free space `free`; under wrap-reverse the cross start
// and end trade places for start and end.
float align_offset(AlignItems align, float free, bool wrap_reverse);

// justify-self / align-self as used in a grid area: 0 start, 0.5 centre, 1 end; stretch
// when `stretch` comes back true.
float self_fraction(AlignItems self, AlignItems items, bool has_ratio, bool& stretch);

}  // namespace platform::flex::detail
