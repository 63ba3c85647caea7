#pragma once
// A clip's wholly covered region, and records cut along it. What a layer drawn over its parent
// with full opacity holds is the same drawn straight into the parent wherever the clip covers
// every pixel wholly; only the rest needs the layer's texture.
#include <vector>

#include "tiles.hpp"

namespace platform::vector::region {

// The boxes among `n` records from `recs`, with boxes of neighbouring rows that span the same
// columns joined into one. The result does not overlap.
std::vector<tiles::Bounds> inner(const tiles::Record* recs, std::size_t n);

// The part of `r` inside `b` (which it must meet), drawing the same pixels as `r` there: a mask
// record reads its mask further on; a group keeps its whole box for its coverage, in aux2
// (offset of the piece in it) and aux3 (its size), until its mask is placed.
tiles::Record piece(const tiles::Record& r, const tiles::Bounds& b);

// Appends the pieces of `r` inside `region` to `in` and those outside to `out`.
void cut(const tiles::Record& r, const std::vector<tiles::Bounds>& region,
         std::vector<tiles::Record>& in, std::vector<tiles::Record>& out);

// The whole box a (piece of a) group stands for, and where the piece lies in it.
struct GroupBox {
    tiles::Bounds whole;
    int dx = 0, dy = 0;
};
GroupBox group_box(const tiles::Record& r);

}  // namespace platform::vector::region
