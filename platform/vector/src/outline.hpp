#pragma once
// Paths as the GPU renderer needs them: curves flattened to lines within a tolerance, and
// strokes turned into closed outlines that fill with the non-zero rule.
#include <cstdint>
#include <vector>

#include "platform_geom/geom.hpp"
#include "platform_vector/paint.hpp"

namespace platform::vector::outline {

// How far, in device pixels, a flattened curve may stray from the curve, in both renderers.
// Cairo's default (0.1) shifts the edges of wide arcs by a tenth of a pixel, beyond the 1/16
// of coverage allowed at edges; 0.02 keeps that shift to a few levels.
inline constexpr double TOLERANCE = 0.02;

struct Line {
    double x0, y0, x1, y1;
};

// A subpath as a polyline; `closed` when it ended with a close.
struct Polyline {
    std::vector<geom::Point> points;
    bool closed = false;
    bool drawn = false;  // had a segment (a lone move draws nothing)
};

// Flattens `path` mapped by `xf` into polylines whose distance from the curves stays within
// `tolerance` (in the mapped space).
std::vector<Polyline> flatten(const geom::BezPath& path, const geom::Affine& xf, double tolerance);

// Lines of the filled outline: every polyline closed back to its start.
void fill_lines(const std::vector<Polyline>& polylines, std::vector<Line>& out);

// Lines of the outline of a stroke of `polylines` (in the stroke's own space, then mapped
// by `xf`), joins, caps and miter limit as cairo draws them; arcs within `tolerance` of the
// stroke's own space.
void stroke_lines(const std::vector<Polyline>& polylines, const StrokeStyle& style,
                  const geom::Affine& xf, double tolerance, std::vector<Line>& out);

}  // namespace platform::vector::outline
