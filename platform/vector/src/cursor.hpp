#pragma once
// Reading a scene's streams in draw order: the draw data, the patches, the transforms and the
// paths with the transform and style current for each. Both renderers replay through it.
#include <cstddef>
#include <cstdint>

#include "platform_geom/geom.hpp"
#include "platform_vector/encoding.hpp"

namespace platform::vector::detail {

float word_f32(std::uint32_t w);

// A transform that can be inverted and holds only finite numbers. Shapes under any other are
// skipped.
bool usable(const geom::Affine& a);

class StreamCursor {
  public:
    explicit StreamCursor(const Encoding& enc) : enc_(enc) {}

    // Set when the streams do not add up; everything after is unreliable.
    bool failed = false;
    // The transform and style of the last path read.
    geom::Affine transform;
    Style style;

    // The k-th word of the current draw's data.
    std::uint32_t dd(std::size_t k);
    // Moves past n words of draw data.
    void advance(std::size_t n) { dd_ += n; }
    const Patch* next_patch();
    geom::Affine next_transform();

    // Reads the next path in its own coordinates; false when it cannot be drawn (a transform
    // that is not usable, points that are not finite, or a fault in the streams). The path is
    // consumed either way.
    bool read_path(geom::BezPath& path);

    // The run of the next glyph-run patch, its ranges checked; none on a fault.
    const GlyphRunRecord* next_glyph_run();

    // Moves past a brush without drawing it.
    void skip_brush(std::uint32_t head);

  private:
    const Encoding& enc_;
    std::size_t pt_ = 0, pd_ = 0, dd_ = 0, xf_ = 0, style_ = 0, patch_ = 0;
};

}  // namespace platform::vector::detail
