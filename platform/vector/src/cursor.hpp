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

// Hands every draw tag of the scene to the replayer's handler of that kind, in order, until the
// cursor fails, `stop()` says so, or a tag is unknown (its data length is unknown, so nothing
// after it can be read); then closes the layers left open. Both renderers replay through it.
class StreamCursor;
template <class R, class Stop>
void replay_tags(const Encoding& enc, StreamCursor& c, R& r, Stop stop);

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

    // The head word of the brush after a path, and the map from brush space to the scene: the
    // path's transform, then the brush's own when it has one. False on a fault in the streams.
    bool read_brush_head(std::uint32_t& head, geom::Affine& brush_xf);

    // The blend word and alpha after a layer's clip path. False on a fault in the streams.
    bool read_layer_head(std::uint32_t& blend, float& alpha);

    // Moves past a brush without drawing it.
    void skip_brush(std::uint32_t head);

  private:
    const Encoding& enc_;
    std::size_t pt_ = 0, pd_ = 0, dd_ = 0, xf_ = 0, style_ = 0, patch_ = 0;
};

template <class R, class Stop>
void replay_tags(const Encoding& enc, StreamCursor& c, R& r, Stop stop) {
    for (std::uint32_t tag : enc.draw_tags) {
        switch (tag) {
            case draw_tag::FILL:
                r.fill();
                break;
            case draw_tag::BEGIN_LAYER:
                r.begin_layer();
                break;
            case draw_tag::END_LAYER:
                r.end_layer();
                break;
            case draw_tag::BLUR_RECT:
                r.blur_rect();
                break;
            case draw_tag::GLYPH_RUN:
                r.glyph_run();
                break;
            default:
                c.failed = true;
                return;
        }
        if (c.failed || stop()) return;
    }
    r.close_open_layers();
}

// Where a glyph run's glyphs go in run space: each glyph's outline under `font_matrix` (the
// font size, under the linear part of the run's glyph transform), moved to its (x, y) and then
// by (dx, dy), the glyph transform's translation.
struct GlyphPlacement {
    geom::Affine font_matrix;
    double dx = 0.0, dy = 0.0;
};
GlyphPlacement glyph_placement(const GlyphRunRecord& run);

}  // namespace platform::vector::detail
