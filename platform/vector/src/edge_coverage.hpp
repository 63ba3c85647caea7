#pragma once
// The coverage of the tiles a path's outline crosses, 8 bits a pixel, computed on the CPU from
// the tiler's pieces so that the device only reads it like a glyph mask: each pixel gets the
// exact area its row's carried value and its tile's pieces cover, or, where the outline crosses
// itself, the covered share of 16 sample lines.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "tiles.hpp"

namespace platform::vector::edge_coverage {

// Writes the coverage of the tile record `r` (kind TILE) into its w × h pixels at `dst`,
// rows `stride` bytes apart.
void tile(const tiles::Record& r, const tiles::Buffers& b, std::uint8_t* dst, std::size_t stride);

// Writes the coverage of the GROUP record `g` over its whole box: its boxes wholly covered,
// its tiles as `tile` computes them, nothing elsewhere.
void group(const tiles::Record& g, const tiles::Buffers& b, std::uint8_t* dst, std::size_t stride);

// Places w × h rectangles one after another in rows of a band `width` wide.
class Shelves {
  public:
    explicit Shelves(int width) : width_(width) {}
    std::pair<int, int> place(int w, int h);
    int height() const { return bottom_; }

  private:
    struct Shelf {
        int y, h, x;
    };
    int width_;
    int bottom_ = 0;
    std::vector<Shelf> shelves_;
};

}  // namespace platform::vector::edge_coverage
