// The tiler's first phases: the bounds narrowed to the pixels the outline reaches, the outline
// cut to them, and the grid of tiles what is left spans.
#include <algorithm>
#include <cmath>

#include "tiles.hpp"

namespace platform::vector::tiles {

namespace {

bool finite(const outline::Line& l) {
    return std::isfinite(l.x0) && std::isfinite(l.y0) && std::isfinite(l.x1) && std::isfinite(l.y1);
}

}  // namespace

Bounds Tiler::narrow_to_outline(const std::vector<outline::Line>& lines, const Bounds& outer) {
    // Nothing is drawn beyond the pixels the outline reaches: the records are cut to them, so
    // that a path's tiles at its sides do not draw their empty columns and rows.
    double lx0 = 1e300, ly0 = 1e300, lx1 = -1e300, ly1 = -1e300;
    for (const outline::Line& l : lines) {
        if (!finite(l)) continue;
        lx0 = std::min({lx0, l.x0, l.x1});
        ly0 = std::min({ly0, l.y0, l.y1});
        lx1 = std::max({lx1, l.x0, l.x1});
        ly1 = std::max({ly1, l.y0, l.y1});
    }
    Bounds bounds = outer;
    if (lx0 > bounds.x0 && lx0 < bounds.x1) bounds.x0 = int(std::floor(lx0));
    if (ly0 > bounds.y0 && ly0 < bounds.y1) bounds.y0 = int(std::floor(ly0));
    if (lx1 < bounds.x1 && lx1 > bounds.x0) bounds.x1 = int(std::ceil(lx1));
    if (ly1 < bounds.y1 && ly1 > bounds.y0) bounds.y1 = int(std::ceil(ly1));
    return bounds;
}

Tiler::Clipped Tiler::clip(const std::vector<outline::Line>& lines, const Bounds& bounds) {
    // Parts above, below or right of the bounds touch no pixel in them; parts left of them
    // cover whole rows, as they would at the left edge.
    const double left = bounds.x0, right = bounds.x1, top = bounds.y0, bottom = bounds.y1;
    Clipped out{{}, right, left, bottom, top, false};
    out.segments.reserve(lines.size());
    // Keeps a part that lies within the rows, cut to the columns.
    auto keep = [&](double ax, double ay, double bx, double by) {
        if (ay == by) return;
        if (std::min(ax, bx) >= right) {
            out.cut_right = true;
            return;
        }
        ax = std::clamp(ax, left, right);
        bx = std::clamp(bx, left, right);
        out.segments.push_back({float(ax), float(ay), float(bx), float(by)});
        out.min_x = std::min({out.min_x, ax, bx});
        out.max_x = std::max({out.max_x, ax, bx});
        out.min_y = std::min({out.min_y, ay, by});
        out.max_y = std::max({out.max_y, ay, by});
    };
    for (const outline::Line& l : lines) {
        double x0 = l.x0, y0 = l.y0, x1 = l.x1, y1 = l.y1;
        if (!finite(l)) continue;
        if (y0 == y1) continue;
        // Clip to the rows.
        const double ya = std::min(y0, y1), yb = std::max(y0, y1);
        if (yb <= top || ya >= bottom) continue;
        auto at_y = [&](double y) { return x0 + (y - y0) / (y1 - y0) * (x1 - x0); };
        if (ya < top) {
            if (y0 < y1) {
                x0 = at_y(top);
                y0 = top;
            } else {
                x1 = at_y(top);
                y1 = top;
            }
        }
        if (yb > bottom) {
            if (y0 > y1) {
                x0 = at_y(bottom);
                y0 = bottom;
            } else {
                x1 = at_y(bottom);
                y1 = bottom;
            }
        }
        // Split at the left and right edges.
        double cuts[2];
        int n = 0;
        for (double edge : {left, right})
            if ((x0 < edge) != (x1 < edge) && x0 != x1) cuts[n++] = (edge - x0) / (x1 - x0);
        if (n == 2 && cuts[0] > cuts[1]) std::swap(cuts[0], cuts[1]);
        double px = x0, py = y0;
        for (int i = 0; i < n; ++i) {
            const double cx = x0 + cuts[i] * (x1 - x0), cy = y0 + cuts[i] * (y1 - y0);
            keep(px, py, cx, cy);
            px = cx;
            py = cy;
        }
        keep(px, py, x1, y1);
    }
    return out;
}

Tiler::Grid Tiler::grid_of(const Clipped& clipped, const Bounds& bounds) {
    const double right = bounds.x1;
    const int first_column = static_cast<int>(std::floor(clipped.min_x / TILE_W));
    const int last_column = static_cast<int>(std::ceil(right / TILE_W)) - 1;
    const int end_column =
        clipped.cut_right
            ? last_column
            : std::min(static_cast<int>(std::floor(clipped.max_x / TILE_W)), last_column);
    const int first_band = static_cast<int>(std::floor(clipped.min_y / TILE_H));
    const int last_band = static_cast<int>(std::ceil(clipped.max_y / TILE_H)) - 1;
    return {first_column, end_column - first_column + 1, first_band, last_band - first_band + 1};
}

}  // namespace platform::vector::tiles
