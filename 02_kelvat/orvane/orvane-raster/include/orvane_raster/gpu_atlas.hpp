#pragma once
// A square single-channel texture filled rectangle by rectangle from a CPU-side image of the
// same size.
#include <cstdint>
#include <span>

#include "platform_gpu/gpu.hpp"

namespace orvane_raster::gpu_atlas {

// What the atlas's bind group is made with: a layout with the texture at binding 0 and a
// sampler at binding 1, and that sampler.
struct AtlasBindingLayout {
    platform::gpu::BindGroupLayout layout;
    platform::gpu::Sampler sampler;
};

struct AtlasTextura {
    platform::gpu::BindGroup bind_group;
    platform::gpu::Texture texture;
    platform::gpu::TextureView view;
    uint32_t edge = 1;

    // An edge of 0 is taken as 1.
    static AtlasTextura create(platform::gpu::Device& device,
                               const AtlasBindingLayout& binding_layout, uint32_t edge);
    // Copies the rectangle of `image` (edge × edge bytes, row-major) into the same place of
    // the texture, clipped to the atlas; one that starts outside or is empty copies nothing.
    void subir(platform::gpu::Queue& queue, std::span<const uint8_t> image, uint32_t x, uint32_t y,
               uint32_t w, uint32_t h) const;
};

}  // namespace orvane_raster::gpu_atlas
