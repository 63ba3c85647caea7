#pragma once
// Box shadows: the coverage of a rounded rectangle blurred by a Gaussian, as an 8-bit mask over
// its device box. Both renderers draw shadows through these masks.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform_geom/geom.hpp"

namespace platform::vector::detail {

// The mask's pixel box in the target.
struct ShadowBox {
    int x0 = 0, y0 = 0, w = 0, h = 0;
};

// The device box that the shadow of `rect` under `ctm` may touch (3 standard deviations and a
// pixel around it), cut to `bounds`; none when empty, larger than `max_side` or not drawable.
std::optional<ShadowBox> shadow_box(const geom::Affine& ctm, const geom::Rect& rect, double std_dev,
                                    const geom::Rect& bounds, int max_side);

// Fills the box's rows (`stride` bytes apart) with the shadow's coverage at pixel centres.
void shadow_fill(const ShadowBox& box, const geom::Affine& ctm, const geom::Rect& rect,
                 double radius, double std_dev, std::uint8_t* data, std::size_t stride);

}  // namespace platform::vector::detail
