// The tiler's top level: fill runs its phases in order. Each phase lives in a file named after
// it: tile_clipping.cpp (the bounds and the outline cut to them), tile_binning.cpp (pieces per
// tile and the coverage they carry), tile_records.cpp (boxes and tile records), and
// tile_groups.cpp (few records per path for the device).
#include "tiles.hpp"

namespace platform::vector::tiles {

void Tiler::fill(const std::vector<outline::Line>& lines, bool even_odd, std::uint32_t paint,
                 const Bounds& outer, Buffers& out) {
    const Bounds bounds = narrow_to_outline(lines, outer);
    if (bounds.x1 <= bounds.x0 || bounds.y1 <= bounds.y0) return;
    pieces_.clear();
    const Clipped clipped = clip(lines, bounds);
    if (clipped.segments.empty()) return;
    const Grid grid = grid_of(clipped, bounds);
    if (grid.columns <= 0 || grid.bands <= 0) return;
    bin(clipped.segments, grid);
    std::vector<std::uint32_t> start;
    const std::uint32_t base = sort_into_tiles(grid, start, out);
    emit_records(grid, bounds, even_odd, paint, base, start, out);
}

}  // namespace platform::vector::tiles
