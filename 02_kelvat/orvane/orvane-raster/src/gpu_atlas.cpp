#include "orvane_raster/gpu_atlas.hpp"

#include <algorithm>
#include <vector>

namespace orvane_raster::gpu_atlas {

namespace gpu = platform::gpu;

AtlasTextura AtlasTextura::create(gpu::Device& device, const AtlasBindingLayout& binding_layout,
                                  uint32_t edge) {
    AtlasTextura a;
    a.edge = std::max<uint32_t>(edge, 1);
    gpu::TextureDescriptor d;
    d.label = "orvane-raster-gpu-atlas";
    d.size = {a.edge, a.edge, 1};
    d.format = gpu::TextureFormat::R8Unorm;
    d.usage = gpu::usage::COPY_DST | gpu::usage::TEXTURE_BINDING;
    a.texture = device.create_texture(d);
    a.view = a.texture.create_view();
    a.bind_group = device.create_bind_group("orvane-raster-gpu-atlas-bg", binding_layout.layout,
                                            {{0, a.view}, {1, binding_layout.sampler}});
    return a;
}

void AtlasTextura::subir(gpu::Queue& queue, std::span<const uint8_t> image, uint32_t x, uint32_t y,
                         uint32_t w, uint32_t h) const {
    if (w == 0 || h == 0 || x >= edge || y >= edge) return;
    const uint32_t cw = std::min(w, edge - x), ch = std::min(h, edge - y);
    // An image shorter than the rows it should supply is refused rather than read past.
    if (image.size() < uint64_t(y + ch - 1) * edge + x + cw) return;
    std::vector<uint8_t> rows(size_t(cw) * ch);
    for (uint32_t r = 0; r < ch; ++r)
        std::copy_n(image.begin() + ptrdiff_t(size_t(y + r) * edge + x), cw,
                    rows.begin() + ptrdiff_t(size_t(r) * cw));
    queue.write_texture(texture, x, y, rows, cw, {cw, ch, 1});
}

}  // namespace orvane_raster::gpu_atlas
