#include "orvane_raster/renderer.hpp"

#include <algorithm>

#include "platform_vector/gpu_renderer.hpp"

namespace orvane_raster {

namespace gpu = platform::gpu;
namespace vec = platform::vector;
using platform::record::Err;
using platform::record::Ok;
using platform::record::Result;

std::string RasterError::display() const {
    return std::string("gpu ") + (kind == Kind::Init ? "init: " : "render: ") + text;
}

std::string RasterError::debug() const {
    return std::string(kind == Kind::Init ? "Init" : "Render") + "(" + text + ")";
}

Renderer::Renderer() = default;
Renderer::Renderer(Renderer&&) noexcept = default;
Renderer& Renderer::operator=(Renderer&&) noexcept = default;
Renderer::~Renderer() = default;

Result<Renderer, RasterError> Renderer::create(const orvane_hal::Hal& hal) {
    auto gpu = vec::GpuRenderer::create(hal.device, hal.queue);
    if (!gpu) return Err(RasterError::init(gpu.error().message()));
    Renderer r;
    r.gpu_ = std::make_unique<vec::GpuRenderer>(std::move(*gpu));
    return r;
}

Result<void, RasterError> Renderer::render(const orvane_hal::Hal& hal, const vec::Scene& scene,
                                           const orvane_hal::Frame& frame, const vec::Color& base) {
    return render_to_view(hal, scene, frame.intermediate0, frame.width, frame.height, base);
}

Result<void, RasterError> Renderer::render_to_view(const orvane_hal::Hal& hal,
                                                   const vec::Scene& scene,
                                                   const gpu::TextureView& target, uint32_t width,
                                                   uint32_t height, const vec::Color& base) {
    const vec::Resources& res = scene.encoding().resources;
    if (res.patches.empty()) {
        seen_images_.clear();
    } else {
        // An image met for the first time is read afresh: its id may have been seen before
        // the list was last emptied, with a cached copy still in the rasteriser.
        for (const vec::Patch& p : res.patches) {
            if (p.kind != vec::PatchKind::Image || p.first >= res.images.size()) continue;
            uint64_t id = res.images[p.first].data.id();
            if (std::find(seen_images_.begin(), seen_images_.end(), id) != seen_images_.end())
                continue;
            seen_images_.push_back(id);
            gpu_->image_changed(id);
        }
    }
    if (width == 0 || height == 0) return Ok{};
    // The renderer draws on the device of the context it was made with, which is this one.
    if (hal.device.is_lost()) return Err(RasterError::render("el dispositivo está perdido"));
    if (!target.valid()) return Err(RasterError::render("la vista de destino no es válida"));
    if (width > target.width() || height > target.height())
        return Err(RasterError::render("el destino mide " + std::to_string(target.width()) + "x" +
                                       std::to_string(target.height()) + "; no caben " +
                                       std::to_string(width) + "x" + std::to_string(height)));
    auto r = gpu_->render(scene, target, width, height, base);
    if (!r) return Err(RasterError::render(r.error().message()));
    return Ok{};
}

}  // namespace orvane_raster
