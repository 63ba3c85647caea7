#pragma once
// Glyph coverage masks for the GPU renderer's glyph atlas, rasterised by FreeType exactly as
// the cairo reference rasterises them (the same scale split, unhinted or lightly hinted
// outlines, grey coverage), so text drawn on the device matches the reference pixel for pixel.
// Also glyph outlines as paths, for stroked runs.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform_geom/geom.hpp"
#include "platform_vector/glyph.hpp"

namespace platform::vector::glyph_masks {

// A mask: its box relative to the glyph's rounded origin (pixels, y down), and its coverage
// rows (w bytes each).
struct Mask {
    int left = 0, top = 0;
    int w = 0, h = 0;
    std::vector<std::uint8_t> pixels;
};

// The face of a run: font bytes, face index and variation coordinates.
struct FaceKey {
    std::uint64_t blob = 0;
    std::uint32_t index = 0;
    std::vector<std::int16_t> coords;
    friend bool operator==(const FaceKey&, const FaceKey&) = default;
};

class Rasteriser {
  public:
    Rasteriser();
    ~Rasteriser();
    Rasteriser(const Rasteriser&) = delete;
    Rasteriser& operator=(const Rasteriser&) = delete;

    // The mask of `glyph` at the 2 × 2 scale `m` (font matrix times the transform: xx, yx,
    // xy, yy). None when the face cannot be opened; an empty mask for blank glyphs.
    std::optional<Mask> mask(const Font& font, std::span<const std::int16_t> coords,
                             std::uint32_t glyph, const double m[4], bool hint);

    // The outline of `glyph` in font-size units (em = font_size), y down, origin at the pen.
    // None when the face cannot be opened.
    std::optional<geom::BezPath> outline(const Font& font, std::span<const std::int16_t> coords,
                                         std::uint32_t glyph, double font_size);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::vector::glyph_masks
