#pragma once
// Bins a path's line segments into 16 × 4 pixel tiles for the GPU: a tile its outline crosses
// gets its pieces of the segments and, per pixel row, the signed coverage that the pieces left
// of it carry into it; runs of tiles wholly inside become solid boxes; tiles outside vanish.
// The fragment shader adds each piece's exact area to the row's carried value.
#include <cstdint>
#include <vector>

#include "outline.hpp"

namespace platform::vector::tiles {

// Tiles are wide and short: a pixel's shader walks the pieces of its tile, and fewer rows
// mean fewer pieces.
constexpr int TILE_W = 16, TILE_H = 4;
// Sample lines per pixel row in tiles where the outline crosses itself.
constexpr int SUBROWS = 16;

// One record of the GPU's record buffer (std430, 48 bytes).
struct Record {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    std::uint32_t first_segment = 0, segment_count = 0, paint = 0, flags = 0;
    // aux0, aux1: where a mask record's coverage lies; aux2, aux3: see region::piece.
    std::uint32_t aux0 = 0, aux1 = 0, aux2 = 0, aux3 = 0;
};
static_assert(sizeof(Record) == 48);

namespace kind {
// GROUP records stand for tile and box records kept in Buffers::parts (first_segment, then
// segment_count of them); they become MASK records once the CPU has put their coverage in the
// mask texture.
constexpr std::uint32_t TILE = 0, BOX = 1, MASK = 2, GROUP = 3;
constexpr std::uint32_t EVEN_ODD = 16;
constexpr std::uint32_t EXACT = 32;  // aux1: the winding left of the tile on each sample line
}  // namespace kind

struct Segment {
    float x0, y0, x1, y1;
};

// What the tiler appends to, for a whole frame.
struct Buffers {
    std::vector<Record> records;
    std::vector<Segment> segments;
    std::vector<float> rows;
    std::vector<Record> parts;  // what GROUP records stand for

    void clear() {
        records.clear();
        segments.clear();
        rows.clear();
        parts.clear();
    }
};

// Each record costs a software device far more than a pixel does, so a path's records from
// `first` on are drawn as few: a small path becomes one GROUP over its bounding box; a large
// one keeps its boxes and has each row of neighbouring edge tiles grouped.
void group(Buffers& b, std::size_t first);

// Pixel box that what is binned is cut to.
struct Bounds {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool operator==(const Bounds&) const = default;
};

// Whether two boxes share a pixel.
inline bool meets(const Bounds& a, const Bounds& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

class Tiler {
  public:
    // Appends the records of `lines` filled by `even_odd` or non-zero, painted with `paint`,
    // inside `bounds`.
    void fill(const std::vector<outline::Line>& lines, bool even_odd, std::uint32_t paint,
              const Bounds& bounds, Buffers& out);

  private:
    // The outline cut to the bounds (tile_clipping.cpp).
    struct Clipped {
        std::vector<Segment> segments;
        double min_x, max_x, min_y, max_y;  // how far the segments reach
        // Outline cut away right of the bounds leaves the rows it closed covered up to the edge.
        bool cut_right = false;
    };
    // The tile columns and bands the clipped outline spans.
    struct Grid {
        int first_column = 0, columns = 0;
        int first_band = 0, bands = 0;
        std::size_t tiles() const { return std::size_t(columns) * bands; }
    };
    struct Piece {
        std::uint32_t tile;
        Segment s;
    };

    // The phases of fill, in order.
    static Bounds narrow_to_outline(const std::vector<outline::Line>& lines, const Bounds& outer);
    static Clipped clip(const std::vector<outline::Line>& lines, const Bounds& bounds);
    static Grid grid_of(const Clipped& clipped, const Bounds& bounds);
    // Cuts the segments at band and column edges into pieces_, counting them per tile and
    // carrying each piece's height into the tiles right of it (tile_binning.cpp).
    void bin(const std::vector<Segment>& clipped, const Grid& grid);
    // Appends the pieces to `out.segments` in tile order; `start` gets where each tile's
    // pieces begin, from the returned base.
    std::uint32_t sort_into_tiles(const Grid& grid, std::vector<std::uint32_t>& start,
                                  Buffers& out);
    // Walks the tiles band by band: runs of wholly inside tiles become boxes, tiles the outline
    // crosses become tile records (tile_records.cpp).
    void emit_records(const Grid& grid, const Bounds& bounds, bool even_odd, std::uint32_t paint,
                      std::uint32_t base, const std::vector<std::uint32_t>& start,
                      Buffers& out) const;

    std::vector<Piece> pieces_;
    std::vector<float> carry_;  // per band, per column + 1, per row: signed height
    std::vector<std::uint32_t> counts_;
};

}  // namespace platform::vector::tiles
