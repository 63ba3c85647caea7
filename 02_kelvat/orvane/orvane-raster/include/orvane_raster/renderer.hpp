#pragma once
// Renders a finished vector scene into a frame's target texture on the GPU, with area
// antialiasing (platform/vector's GPU renderer), and keeps the list of images already seen.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "orvane_hal/hal.hpp"
#include "orvane_hal/surface.hpp"
#include "platform_gpu/gpu.hpp"
#include "platform_record/result.hpp"
#include "platform_vector/paint.hpp"
#include "platform_vector/scene.hpp"

namespace platform::vector {
class GpuRenderer;
}

namespace orvane_raster {

struct RasterError {
    enum class Kind : uint8_t { Init, Render };
    Kind kind = Kind::Render;
    std::string text;

    static RasterError init(std::string t) { return {Kind::Init, std::move(t)}; }
    static RasterError render(std::string t) { return {Kind::Render, std::move(t)}; }
    std::string display() const;
    std::string debug() const;
    bool operator==(const RasterError&) const = default;
};

class Renderer {
  public:
    static platform::record::Result<Renderer, RasterError> create(const orvane_hal::Hal& hal);
    Renderer(Renderer&&) noexcept;
    Renderer& operator=(Renderer&&) noexcept;
    ~Renderer();

    // Into the frame's intermediate texture 0, at the frame's size.
    platform::record::Result<void, RasterError> render(const orvane_hal::Hal& hal,
                                                       const platform::vector::Scene& scene,
                                                       const orvane_hal::Frame& frame,
                                                       const platform::vector::Color& base);
    // Into any rgba8unorm (or bgra8unorm) texture view usable as a render attachment; the work
    // is submitted and finished on return. `base` fills what the scene leaves empty.
    platform::record::Result<void, RasterError> render_to_view(
        const orvane_hal::Hal& hal, const platform::vector::Scene& scene,
        const platform::gpu::TextureView& target, uint32_t width, uint32_t height,
        const platform::vector::Color& base);

    // Image identifiers met so far, in first-seen order.
    const std::vector<uint64_t>& seen_images() const { return seen_images_; }

  private:
    Renderer();
    std::unique_ptr<platform::vector::GpuRenderer> gpu_;
    std::vector<uint64_t> seen_images_;
};

}  // namespace orvane_raster
