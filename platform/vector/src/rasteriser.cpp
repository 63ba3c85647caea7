// The cairo reference rasteriser: its caches (cairo_caches.cpp) kept across renders, and render,
// which checks the target, replays the scene onto it (cairo_replay.cpp) and puts the pixels in
// the order asked for.
#include "platform_vector/rasteriser.hpp"

#include <cairo.h>

#include <cstring>
#include <string>

#include "cairo_caches.hpp"
#include "cairo_replay.hpp"

namespace platform::vector {

using platform::record::Err;
using platform::record::Ok;
using platform::record::Result;

struct Rasteriser::Impl {
    reference::Caches caches;
};

Rasteriser::Rasteriser() : impl_(std::make_unique<Impl>()) {}
Rasteriser::~Rasteriser() = default;

void Rasteriser::image_changed(std::uint64_t blob_id) {
    auto& images = impl_->caches.images;
    auto it = images.find(blob_id);
    if (it == images.end()) return;
    cairo_surface_destroy(it->second.surface);
    images.erase(it);
}

std::size_t Rasteriser::cached_image_count() const {
    return impl_->caches.images.size();
}

void Rasteriser::clear_caches() {
    impl_->caches.clear();
}

Result<void, RasterError> Rasteriser::render(const Scene& scene, const RasterTarget& target,
                                             const Color& base) {
    if (!target.pixels || target.width == 0 || target.height == 0 ||
        target.width > reference::MAX_SIDE || target.height > reference::MAX_SIDE ||
        target.stride < static_cast<std::size_t>(target.width) * 4 ||
        target.stride > static_cast<std::size_t>(INT32_MAX))
        return Err(RasterError{RasterErrorKind::InvalidTarget,
                               std::to_string(target.width) + "×" + std::to_string(target.height)});
    const int w = static_cast<int>(target.width), h = static_cast<int>(target.height);
    // cairo draws into rows whose stride is a multiple of 4; other strides go through a copy.
    const bool direct = target.stride % 4 == 0;
    cairo_surface_t* surface =
        direct ? cairo_image_surface_create_for_data(target.pixels, CAIRO_FORMAT_ARGB32, w, h,
                                                     static_cast<int>(target.stride))
               : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return Err(RasterError{RasterErrorKind::Cairo, "superficie"});
    }
    const reference::ReplayOutcome replay =
        reference::replay_scene(impl_->caches, scene.encoding(), surface, w, h, base);
    if (!replay.began) {
        cairo_surface_destroy(surface);
        return Err(RasterError{RasterErrorKind::Cairo, "contexto"});
    }
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* out = target.pixels + static_cast<std::size_t>(y) * target.stride;
        const unsigned char* in = data + static_cast<std::ptrdiff_t>(y) * stride;
        if (!direct) std::memcpy(out, in, static_cast<std::size_t>(w) * 4);
        if (target.order == PixelOrder::Rgba) {
            // ARGB32 words are B, G, R, A in memory on little-endian machines.
            for (int x = 0; x < w; ++x) {
                std::uint32_t v;
                std::memcpy(&v, out + 4 * x, 4);
                v = (v & 0xff00ff00u) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16);
                std::memcpy(out + 4 * x, &v, 4);
            }
        }
    }
    cairo_surface_destroy(surface);
    impl_->caches.end_render();
    if (replay.status != CAIRO_STATUS_SUCCESS)
        return Err(RasterError{RasterErrorKind::Cairo, cairo_status_to_string(replay.status)});
    if (replay.malformed) return Err(RasterError{RasterErrorKind::MalformedScene, ""});
    if (replay.font_failed) return Err(RasterError{RasterErrorKind::UnreadableFont, ""});
    if (replay.image_failed) return Err(RasterError{RasterErrorKind::UnreadableImage, ""});
    return Ok{};
}

}  // namespace platform::vector
