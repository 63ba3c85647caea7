#pragma once
// The three effect passes on a frame's intermediate texture: a separable Gaussian blur of a
// rectangle, a colour matrix over a rectangle, and compositing a texture over a rectangle.
// Each is made once per device, with its pipeline, bind-group layout and sampler.
#include <array>
#include <optional>

#include "platform_gpu/gpu.hpp"

namespace orvane_hal {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
};

// The scissor of a rectangle on a W x H target; none when nothing of it is on the target.
struct Scissor {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Scissor&) const = default;
};
std::optional<Scissor> scissor_for(Rect r, uint32_t target_w, uint32_t target_h);
// min(ceil(3 sigma), 32).
uint32_t blur_radius(float sigma);
// A pixel rectangle as x0, y0, x1, y1 in normalised device coordinates (0 sizes count as 1).
std::array<float, 4> rect_a_ndc(Rect r, uint32_t target_w, uint32_t target_h);
// ORVANE_OVERLAY_BLEND says "straight" (any case, surrounding blanks ignored).
bool overlay_blend_straight();

struct BlurScratch {
    platform::gpu::Texture texture;
    platform::gpu::TextureView view;
    uint32_t width = 0, height = 0;
};

class BlurCompositor {
  public:
    explicit BlurCompositor(platform::gpu::Device& device);
    void blur(platform::gpu::Device& device, platform::gpu::Queue& queue,
              platform::gpu::CommandEncoder& encoder, const platform::gpu::TextureView& target,
              uint32_t width, uint32_t height, Rect rect, float sigma);
    const std::optional<BlurScratch>& scratch() const { return scratch_; }
    const platform::gpu::RenderPipeline& pipeline() const { return pipeline_; }

  private:
    platform::gpu::BindGroupLayout layout_;
    platform::gpu::RenderPipeline pipeline_;
    platform::gpu::Sampler sampler_;
    std::optional<BlurScratch> scratch_;
};

// Rows for red, green, blue and alpha; in each, four weights and a constant.
using ColorMatrix = std::array<float, 20>;

class ColorFilterCompositor {
  public:
    explicit ColorFilterCompositor(platform::gpu::Device& device);
    void apply(platform::gpu::Device& device, platform::gpu::Queue& queue,
               platform::gpu::CommandEncoder& encoder, const platform::gpu::TextureView& target,
               uint32_t width, uint32_t height, Rect rect, const ColorMatrix& matrix);
    const std::optional<BlurScratch>& scratch() const { return scratch_; }
    const platform::gpu::RenderPipeline& pipeline() const { return pipeline_; }

  private:
    platform::gpu::BindGroupLayout layout_;
    platform::gpu::RenderPipeline pipeline_;
    platform::gpu::Sampler sampler_;
    std::optional<BlurScratch> scratch_;
};

class OverlayCompositor {
  public:
    // Reads ORVANE_OVERLAY_BLEND: pre-multiplied source unless it says straight.
    explicit OverlayCompositor(platform::gpu::Device& device);
    void composite_rect(platform::gpu::Device& device, platform::gpu::Queue& queue,
                        platform::gpu::CommandEncoder& encoder,
                        const platform::gpu::TextureView& target,
                        const platform::gpu::TextureView& source, Rect rect, uint32_t width,
                        uint32_t height);
    void composite_ndc(platform::gpu::Device& device, platform::gpu::Queue& queue,
                       platform::gpu::CommandEncoder& encoder,
                       const platform::gpu::TextureView& target,
                       const platform::gpu::TextureView& source, std::array<float, 4> ndc);
    void composite(platform::gpu::Device& device, platform::gpu::Queue& queue,
                   platform::gpu::CommandEncoder& encoder, const platform::gpu::TextureView& target,
                   const platform::gpu::TextureView& source);
    bool straight() const { return straight_; }
    // Written on every composite: x0, y0, x1, y1.
    const platform::gpu::Buffer& uniforms() const { return uniforms_; }
    const platform::gpu::RenderPipeline& pipeline() const { return pipeline_; }

  private:
    bool straight_;
    platform::gpu::BindGroupLayout layout_;
    platform::gpu::RenderPipeline pipeline_;
    platform::gpu::Sampler sampler_;
    platform::gpu::Buffer uniforms_;
};

}  // namespace orvane_hal
