#pragma once
// Painting a run of the mounted node list into a vector scene: underlays, shadows, fills,
// borders, images, custom paint and text, inside the layers that transforms, blend modes,
// opacity, masks and clips ask for. The walk is flat: every layer, transform or clip a node
// opens is recorded with the node's subtree end and undone when the walk reaches it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "orvane_compositor/mounted.hpp"
#include "orvane_layout/layout.hpp"
#include "orvane_text/typesetter.hpp"
#include "platform_geom/geom.hpp"
#include "platform_vector/scene.hpp"

namespace orvane_compositor::render {

namespace geometria {

// The node's rounded rectangle shrunk by `inset`: corner radii from radius_corners (each less
// the inset) or the uniform radius, never below 0 nor above half the smaller side.
platform::geom::RoundedRect node_rrect(double x0, double y0, double x1, double y1, double radius,
                                       const std::optional<std::array<double, 4>>& radius_corners,
                                       double inset);

}  // namespace geometria

namespace pintado {

// The node's own transform about its pivot, or none without transform and translate_pct;
// hit testing applies it as painting does.
std::optional<Affine> resolve_node_transform(
    const std::optional<Affine>& transform,
    const std::optional<std::pair<double, double>>& translate_pct,
    const std::optional<TransformOrigin>& origin, const LayoutRect& rect);

// How far a sticky node moves to stay inside `clip` (the nearest clip ancestor's rectangle,
// or the whole plane) by the given insets (top, right, bottom, left).
std::pair<double, double> sticky_offset(const std::array<std::optional<float>, 4>& insets,
                                        const LayoutRect& node,
                                        const std::optional<LayoutRect>& clip);

// Where an image of iw × ih pixels lands in a w × h box at the origin for a fit code:
// the image-space to box-space transform (scale, then offset).
platform::geom::Affine image_fit_transform(std::uint8_t fit, double w, double h, double iw,
                                           double ih);

// The clip shape of a clip node over its rectangle, with its fill rule; none when its SVG path
// text does not parse.
std::optional<std::pair<platform::geom::BezPath, platform::geom::FillRule>> clip_shape(
    const MountedBase& node, const LayoutRect& rect);

}  // namespace pintado

namespace rango {

// The layer census of one painted range: the deepest layer nesting met at a clip or an image,
// the images drawn, the nodes carrying an image and the range's node count.
struct RangeCensus {
    std::uint64_t depth = 0;
    std::uint64_t images = 0;
    std::uint64_t image_nodes = 0;
    std::uint64_t nodes = 0;
    bool operator==(const RangeCensus&) const = default;
};

// Paints nodes start <= i < end and returns the range's layer census, which it also reports
// when the census is switched on. `transform` is the current transform, used and changed in
// place (callers set it afresh before every call). hover and drop_target are node indices.
RangeCensus paint_range(platform::vector::Scene& scene, NodeSeq nodes,
                        const orvane_layout::ComputedLayout& layout, orvane_text::Typesetter& ts,
                        std::optional<std::size_t> hover, std::optional<std::size_t> drop_target,
                        std::size_t start, std::size_t end, platform::geom::Affine& transform);

template <class Msg>
RangeCensus paint_range(platform::vector::Scene& scene, const Mounted<Msg>& mounted,
                        const orvane_layout::ComputedLayout& layout, orvane_text::Typesetter& ts,
                        std::optional<std::size_t> hover, std::optional<std::size_t> drop_target,
                        std::size_t start, std::size_t end, platform::geom::Affine& transform) {
    return paint_range(scene, node_seq(mounted.nodes), layout, ts, hover, drop_target, start, end,
                       transform);
}

}  // namespace rango

}  // namespace orvane_compositor::render
