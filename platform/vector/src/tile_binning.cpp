// The tiler's binning: the clipped segments cut at band and column edges into pieces, each
// counted in its tile and carrying its height per pixel row into the tiles right of it; then
// the pieces put in tile order.
#include <algorithm>
#include <cmath>

#include "tiles.hpp"

namespace platform::vector::tiles {

namespace {

// Splits the segment at the vertical lines x = k·TILE_W between its ends and calls f with each
// part.
template <class F>
void split_columns(double x0, double y0, double x1, double y1, F&& f) {
    const double lo = std::min(x0, x1), hi = std::max(x0, x1);
    int k0 = static_cast<int>(std::floor(lo / TILE_W)) + 1;
    const int k1 = static_cast<int>(std::ceil(hi / TILE_W)) - 1;
    if (k1 < k0 || x0 == x1) {
        f(x0, y0, x1, y1);
        return;
    }
    const double dx = x1 - x0, dy = y1 - y0;
    double px = x0, py = y0;
    const int step = x1 > x0 ? 1 : -1;
    int k = step > 0 ? k0 : k1;
    for (int n = 0; n <= k1 - k0; ++n, k += step) {
        const double cx = double(k) * TILE_W;
        const double cy = y0 + (cx - x0) / dx * dy;
        f(px, py, cx, cy);
        px = cx;
        py = cy;
    }
    f(px, py, x1, y1);
}

}  // namespace

void Tiler::bin(const std::vector<Segment>& clipped, const Grid& grid) {
    const int cx0 = grid.first_column, cols = grid.columns;
    const int by0 = grid.first_band, by1 = grid.first_band + grid.bands - 1;
    carry_.assign(std::size_t(grid.bands) * (cols + 1) * TILE_H, 0.0f);
    counts_.assign(grid.tiles() + 1, 0);
    for (const Segment& s : clipped) {
        // Split at band edges, then at column edges.
        const double ya = std::min(s.y0, s.y1), yb = std::max(s.y0, s.y1);
        const int b0 = static_cast<int>(std::floor(ya / TILE_H));
        const int b1 = static_cast<int>(std::ceil(yb / TILE_H)) - 1;
        const double dir = s.y1 > s.y0 ? 1.0 : -1.0;
        for (int b = std::max(b0, by0); b <= std::min(b1, by1); ++b) {
            const double t0 = std::max(ya, double(b) * TILE_H),
                         t1 = std::min(yb, double(b + 1) * TILE_H);
            if (t1 <= t0) continue;
            auto xat = [&](double y) { return s.x0 + (y - s.y0) / (s.y1 - s.y0) * (s.x1 - s.x0); };
            // Keep the segment's direction.
            const double ys = dir > 0 ? t0 : t1, ye = dir > 0 ? t1 : t0;
            split_columns(
                xat(ys), ys, xat(ye), ye, [&](double ax, double ay, double bx, double by) {
                    if (ay == by) return;
                    const double mid = (ax + bx) * 0.5;
                    int c = static_cast<int>(std::floor(mid / TILE_W)) - cx0;
                    if (c >= cols) return;  // right of every visible pixel
                    c = std::max(c, 0);
                    const std::size_t tile = std::size_t(b - by0) * cols + c;
                    pieces_.push_back({static_cast<std::uint32_t>(tile),
                                       {float(ax), float(ay), float(bx), float(by)}});
                    ++counts_[tile];
                    // The piece covers every pixel right of its column: carry its height per row.
                    float* carry = &carry_[(std::size_t(b - by0) * (cols + 1) + c + 1) * TILE_H];
                    const double lo = std::min(ay, by) - double(b) * TILE_H,
                                 hi = std::max(ay, by) - double(b) * TILE_H;
                    for (int r = std::max(0, int(std::floor(lo)));
                         r < std::min(TILE_H, int(std::ceil(hi))); ++r) {
                        const double o = std::min(hi, double(r + 1)) - std::max(lo, double(r));
                        if (o > 0) carry[r] += float(dir * o);
                    }
                });
        }
    }
}

std::uint32_t Tiler::sort_into_tiles(const Grid& grid, std::vector<std::uint32_t>& start,
                                     Buffers& out) {
    const std::size_t tiles = grid.tiles();
    start.assign(tiles + 1, 0);
    for (std::size_t t = 0; t < tiles; ++t) start[t + 1] = start[t] + counts_[t];
    const std::uint32_t base = static_cast<std::uint32_t>(out.segments.size());
    out.segments.resize(base + pieces_.size());
    std::vector<std::uint32_t> at(start.begin(), start.end() - 1);
    for (const Piece& p : pieces_) out.segments[base + at[p.tile]++] = p.s;
    return base;
}

}  // namespace platform::vector::tiles
