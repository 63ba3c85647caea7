#pragma once
// Replays a scene onto a premultiplied 8-bit pixel buffer with cairo. What cairo lacks (sweep
// gradients, luminance masks, Gaussian box shadows, a non-normal mix with a compose other than
// source-over, images with a different extend per axis) is done by our own code on the pixels.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform_record/result.hpp"
#include "platform_vector/paint.hpp"
#include "platform_vector/raster_error.hpp"
#include "platform_vector/scene.hpp"

namespace platform::vector {

enum class PixelOrder : std::uint8_t {
    Rgba = 0,  // bytes R, G, B, A (what textures of format RGBA8 take)
    Bgra = 1,  // bytes B, G, R, A (cairo's own order on little-endian machines; no swizzle)
};

// A caller-owned buffer of premultiplied pixels, 4 bytes each, rows `stride` bytes apart.
struct RasterTarget {
    std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0;
    PixelOrder order = PixelOrder::Rgba;
};

// Holds the caches that make replays cheap: decoded images by blob id and font faces by
// (blob id, face index, variation coords). One per thread that renders; not thread-safe.
class Rasteriser {
  public:
    Rasteriser();
    ~Rasteriser();
    Rasteriser(const Rasteriser&) = delete;
    Rasteriser& operator=(const Rasteriser&) = delete;

    // Fills the target with `base` (straight colour, premultiplied on the way) and draws the
    // scene over it. Layers left open by the scene are closed at the end.
    platform::record::Result<void, RasterError> render(const Scene& scene,
                                                       const RasterTarget& target,
                                                       const Color& base);

    // Drops the decoded copy of an image so the next render reads its pixels again.
    void image_changed(std::uint64_t blob_id);
    // Drops every cached image and font face.
    void clear_caches();
    // Decoded images held; an image not drawn in the last 8 renders is dropped.
    std::size_t cached_image_count() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::vector

// For code that draws with cairo directly (benchmarks, comparisons): the same Gaussian box
// shadow the rasteriser draws, issued on a cairo context under its current clip. `transform`
// maps the rectangle's space to the context's device space.
typedef struct _cairo cairo_t;
namespace platform::vector {
void cairo_blurred_rounded_rect(cairo_t* cr, const geom::Affine& transform, const geom::Rect& rect,
                                const Color& color, double radius, double std_dev);
}  // namespace platform::vector
