#pragma once
// Image masks: what a masked node and its subtree draw is kept only where the mask images let
// it through (alpha or luminance), sized and tiled like CSS mask layers.
#include <optional>
#include <utility>
#include <vector>

#include "orvane_compositor/view.hpp"
#include "platform_geom/geom.hpp"
#include "platform_vector/scene.hpp"

namespace orvane_compositor::render::pintado {

using MaskList = std::vector<std::pair<platform::vector::Image, MaskCompose>>;

// What the painter keeps on its layer stack for a masked node until its subtree is closed.
struct MaskRecord {
    platform::vector::Image primary;
    MaskList further;
    platform::geom::Rect rect;         // the node rectangle
    platform::geom::Affine transform;  // current when the content layer was opened
    std::optional<MaskPlacement> placement;
};

// Draws the masks over the content drawn so far; the caller then pops the content layer.
void paint_mask_close(platform::vector::Scene& scene, const platform::vector::Image& primary,
                      const MaskList& further, const platform::geom::Rect& rect,
                      const platform::geom::Affine& transform,
                      const std::optional<MaskPlacement>& placement);

// Draws one mask image into `draw_box` (placed, sized and repeated as `placement` says).
void draw_mask_layer(platform::vector::Scene& scene, const platform::vector::Image& mask,
                     const platform::geom::Rect& draw_box, const platform::geom::Affine& transform,
                     const std::optional<MaskPlacement>& placement);

// The tiles draw_mask_layer fills: every pair of a column and a row position, columns outer,
// rows inner. Only the two position lists are held (at most 4096 each); a tile's transform is
// made when it is asked for, so a tiny repeated tile costs no list of millions.
struct MaskTiling {
    std::vector<double> xs, ys;           // tile origins relative to the draw box
    platform::geom::Affine transform;     // the caller's
    double box_x = 0.0, box_y = 0.0;      // the draw box's origin
    double scale_x = 1.0, scale_y = 1.0;  // tile size over image size

    std::size_t size() const { return xs.size() * ys.size(); }
    // The image-space to scene transform of tile k, k < size().
    platform::geom::Affine at(std::size_t k) const;
};
MaskTiling mask_tiling(std::uint32_t image_width, std::uint32_t image_height,
                       const platform::geom::Rect& draw_box,
                       const platform::geom::Affine& transform,
                       const std::optional<MaskPlacement>& placement);

// The positions of the tiles along one axis: `offset` alone without repeat; with repeat,
// from the offset pulled back below 0 by whole tiles up to the extent.
std::vector<double> tile_positions(double offset, double tile, double extent, bool repeat);

}  // namespace orvane_compositor::render::pintado
