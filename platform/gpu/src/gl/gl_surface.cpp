// OpenGL surfaces: the images are the layer's own textures, copied onto the window's EGL
// surface at present.
#include <algorithm>

#include "gl.hpp"

namespace platform::gpu::detail::gl {

std::optional<std::string> GlBackend::add_window(InstanceState&, NativeSurface& n, void* x_display,
                                                 uint64_t x_window) const {
    n.gl.x_display = x_display;
    n.gl.x_window = x_window;
    return std::nullopt;
}

bool GlBackend::is_surface_supported(const AdapterState& a, const Surface& s) const {
    return state_of(s) && state_of(s)->native && state_of(s)->native->gl.x_window &&
           state_of(s)->inst == a.inst && a.inst->egl && a.inst->egl->windows;
}

SurfaceCapabilities GlBackend::capabilities(const Surface& surface, const Adapter& a) const {
    const auto& state = state_of(surface);
    SurfaceCapabilities c;
    if (!a.is_surface_supported(surface)) return c;
    auto intervals = swap_intervals(*state->inst->egl, *state->native);
    if (!intervals) return c;
    c.formats = {TextureFormat::Bgra8Unorm, TextureFormat::Rgba8Unorm};
    // EGL has a swap interval and nothing else: 1 waits for the vertical blank (fifo), 0
    // does not (immediate), each where the window's configuration admits it. It has no
    // queue of its own to replace (mailbox) nor late frames shown at once (relaxed).
    const auto [lo, hi] = *intervals;
    if (lo <= 1 && hi >= 1) c.present_modes.push_back(PresentMode::Fifo);
    if (lo == 0) c.present_modes.push_back(PresentMode::Immediate);
    c.alpha_modes = {CompositeAlphaMode::Opaque};
    return c;
}

void GlBackend::configure(Surface& surface, const std::shared_ptr<DeviceState>& dev,
                          const SurfaceConfiguration& c) const {
    auto& state = state_of(surface);
    auto fail = [&](std::string msg) {
        dev->raise(Error{ErrorFilter::Validation, std::move(msg)});
    };
    Adapter a{std::make_shared<AdapterState>()};
    state_of(a)->inst = state->inst;
    state_of(a)->backend = this;
    state_of(a)->info.backend = Backend::Gl;
    SurfaceCapabilities caps = surface.capabilities(a);
    auto mode = offered_mode(*dev, caps, c);
    if (!mode) return;
    if (c.alpha_mode != CompositeAlphaMode::Auto && !has(caps.alpha_modes, c.alpha_mode))
        return fail("modo alfa no ofrecido");
    if (auto e = ensure_window_surface(*dev, *state->native)) return fail(*e);
    // As with Vulkan, the images take the window's extent when the caller's size is stale.
    Extent size{c.width, c.height, 1};
    if (auto w = window_size(*state->native)) size = *w;
    std::vector<std::shared_ptr<TextureState>> images;
    for (uint32_t i = 0; i < std::max<uint32_t>(c.desired_maximum_frame_latency, 1); ++i) {
        auto t = std::make_shared<TextureState>();
        t->dev = dev;
        t->desc = TextureDescriptor{
            "surface", size, 1, 1, c.format, usage::RENDER_ATTACHMENT | usage::COPY_SRC};
        create_texture(*dev, *t);
        if (!t->ok) return;
        images.push_back(t);
    }
    state->gl.images = std::move(images);
    state->gl.next = 0;
    state->dev = dev;
    state->config = c;
    state->config.present_mode = *mode;  // what present swaps with
    state->configured = true;
}

Acquired GlBackend::acquire(SurfaceState& s) const {
    Acquired out;
    if (s.native->gl.lost || s.dev->lost || s.gl.images.empty()) {
        out.status = AcquireStatus::Lost;
        return out;
    }
    out.texture = s.gl.images[s.gl.next];
    out.index = s.gl.next;
    s.gl.next = (s.gl.next + 1) % uint32_t(s.gl.images.size());
    return out;
}

void GlBackend::present(SurfaceState& s, TextureState& image, uint32_t) const {
    auto& dev = s.dev;
    if (dev->lost || !s.native || !s.native->gl.surface) return;
    Queue{dev}.submit({});
    const int interval = s.config.present_mode == PresentMode::Immediate ? 0 : 1;
    if (!present_image(*dev, *s.native, image, interval)) s.native->gl.lost = true;
}

}  // namespace platform::gpu::detail::gl
