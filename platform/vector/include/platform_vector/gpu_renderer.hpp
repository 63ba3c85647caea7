#pragma once
// Renders a scene into a texture. The processor flattens paths (strokes become outlines), bins
// them into 16-pixel tiles and works out each pixel's exact covered area of the edge tiles on a
// worker pool, into a mask uploaded with the frame; the device paints each path with its brush
// through that coverage (wholly covered tiles need none) and blends it over. Glyphs come from
// an atlas of masks rasterised once per glyph and size, images from an atlas uploaded once per
// image; layers are drawn into their own textures and the device composites them through their
// clip.
#include <cstdint>
#include <memory>
#include <string>

#include "platform_gpu/gpu.hpp"
#include "platform_record/result.hpp"
#include "platform_vector/paint.hpp"
#include "platform_vector/raster_error.hpp"
#include "platform_vector/scene.hpp"

namespace platform::vector {

class GpuRenderer {
  public:
    static platform::record::Result<GpuRenderer, RasterError> create(const gpu::Device& device,
                                                                     const gpu::Queue& queue);
    GpuRenderer(GpuRenderer&&) noexcept;
    GpuRenderer& operator=(GpuRenderer&&) noexcept;
    ~GpuRenderer();

    // Fills the top-left width × height of `target` (rgba8unorm or bgra8unorm, usable as a
    // render attachment) with `base` and draws the scene over it; the work is submitted and
    // finished when this returns. Layers left open are closed at the end.
    platform::record::Result<void, RasterError> render(const Scene& scene,
                                                       const gpu::TextureView& target,
                                                       std::uint32_t width, std::uint32_t height,
                                                       const Color& base);

    // The image's pixels are uploaded again before its next use.
    void image_changed(std::uint64_t blob_id);

    // The device objects, caches and frame tables (renderer_state.hpp).
    struct Impl;

  private:
    GpuRenderer();
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::vector
