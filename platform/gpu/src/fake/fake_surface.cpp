// The fake surface: configurations and acquires answer what the installed FakeGpu says.
#include "fake.hpp"

namespace platform::gpu::detail::fake {

SurfaceCapabilities FakeBackend::capabilities(const Surface& s, const Adapter&) const {
    return state_of(s)->inst->fake->capabilities;
}

// Every call is counted and its configuration kept, even a call that then fails. A nonzero
// fail_configure fails that many calls in a row before the format and present-mode checks run. A
// failed call leaves the surface's device, configuration and configured flag as they were.
void FakeBackend::configure(Surface& surface, const std::shared_ptr<DeviceState>& dev,
                            const SurfaceConfiguration& c) const {
    auto fail = [&](std::string msg) {
        dev->raise(Error{ErrorFilter::Validation, std::move(msg)});
    };
    auto& f = *device_of(*dev).gpu;
    ++f.configures;
    f.last_configuration = c;
    if (f.fail_configure > 0) {
        --f.fail_configure;
        return fail("la configuración de la superficie falló (simulado)");
    }
    if (!has(f.capabilities.formats, c.format))
        return fail("formato " + std::string(format_name(c.format)) + " no ofrecido");
    if (!present_mode_for(c.present_mode, f.capabilities.present_modes))
        return fail("modo de presentación no ofrecido");
    SurfaceState& s = *state_of(surface);
    s.dev = dev;
    s.config = c;
    s.configured = true;
}

Acquired FakeBackend::acquire(SurfaceState& s) const {
    auto& f = *device_of(*s.dev).gpu;
    ++f.acquires;
    Acquired out;
    // Queued answers are used one per acquire, in order; once they run out, the status stays at
    // Acquired's default.
    if (!f.acquire_answers.empty()) {
        out.status = f.acquire_answers.front();
        f.acquire_answers.pop_front();
    }
    // Only Success and Suboptimal carry an image, sized from the configured width and height.
    if (out.status == AcquireStatus::Success || out.status == AcquireStatus::Suboptimal)
        out.texture = surface_image(s, s.config.width, s.config.height);
    return out;
}

void FakeBackend::present(SurfaceState& s, TextureState&, uint32_t) const {
    ++device_of(*s.dev).gpu->presents;
}

void FakeBackend::discard(DeviceState& dev) const {
    ++device_of(dev).gpu->discarded;
}

}  // namespace platform::gpu::detail::fake
