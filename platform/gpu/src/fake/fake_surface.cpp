// The fake surface: configurations and acquires answer what the installed FakeGpu says.
#include "fake.hpp"

namespace platform::gpu::detail::fake {

SurfaceCapabilities capabilities(const InstanceState& inst) {
    return inst.fake->capabilities;
}

void configure(SurfaceState& s, const std::shared_ptr<DeviceState>& dev,
               const SurfaceConfiguration& c) {
    auto fail = [&](std::string msg) {
        dev->raise(Error{ErrorFilter::Validation, std::move(msg)});
    };
    auto& f = *dev->fake;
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
    s.dev = dev;
    s.config = c;
    s.configured = true;
}

Acquired acquire(SurfaceState& s) {
    auto& f = *s.dev->fake;
    ++f.acquires;
    Acquired out;
    if (!f.acquire_answers.empty()) {
        out.status = f.acquire_answers.front();
        f.acquire_answers.pop_front();
    }
    if (out.status == AcquireStatus::Success || out.status == AcquireStatus::Suboptimal)
        out.texture = surface_image(s, s.config.width, s.config.height);
    return out;
}

void present(DeviceState& dev) {
    ++dev.fake->presents;
}

void discard(DeviceState& dev) {
    ++dev.fake->discarded;
}

}  // namespace platform::gpu::detail::fake
