#include "orvane_hal/hal.hpp"

#include "env.hpp"
#include "orvane_hal/aviso.hpp"
#include "orvane_hal/surface.hpp"

namespace orvane_hal {

namespace gpu = platform::gpu;
using platform::record::Err;
using platform::record::Result;

std::string HalError::display() const {
    switch (kind) {
        case Kind::NoAdapter:
            return "no GPU adapter available";
        case Kind::RequestDevice:
            return "request_device failed: " + text;
        case Kind::CreateSurface:
            return "create_surface failed: " + text;
    }
    return {};
}

std::string HalError::debug() const {
    switch (kind) {
        case Kind::NoAdapter:
            return "NoAdapter";
        case Kind::RequestDevice:
            return "RequestDevice(\"" + text + "\")";
        case Kind::CreateSurface:
            return "CreateSurface(\"" + text + "\")";
    }
    return {};
}

gpu::Instance instancia(gpu::Backends backends) {
    return gpu::Instance::create({backends, nullptr});
}

gpu::Instance instancia_con(gpu::Backends backends, const std::shared_ptr<gpu::Window>& window) {
    return gpu::Instance::create({backends, window});
}

std::optional<gpu::Backends> backend_override() {
    auto v = env::lookup("ORVANE_WGPU_BACKEND");
    if (!v) return std::nullopt;
    if (*v == "gl" || *v == "gles" || *v == "opengl" || *v == "egl") return gpu::Backends::gl();
    if (*v == "vulkan" || *v == "vk") return gpu::Backends::vulkan();
    if (*v == "primary") return gpu::Backends::primary();
    if (*v == "all") return gpu::Backends::all();
    aviso::escribir("orvane-hal: ORVANE_WGPU_BACKEND=«" + *v +
                    "» no reconocido; uso el default (PRIMARY)");
    return std::nullopt;
}

gpu::PowerPreference power_preference_override() {
    auto v = env::lookup("ORVANE_WGPU_POWER");
    if (!v || v->empty()) return gpu::PowerPreference::HighPerformance;
    if (*v == "low" || *v == "ahorro" || *v == "integrada") return gpu::PowerPreference::LowPower;
    if (*v == "high" || *v == "alto" || *v == "discreta")
        return gpu::PowerPreference::HighPerformance;
    aviso::escribir("orvane-hal: ORVANE_WGPU_POWER=«" + *v +
                    "» no reconocido; uso HighPerformance");
    return gpu::PowerPreference::HighPerformance;
}

gpu::MemoryHints resolver_memory_hint(const gpu::AdapterInfo& info) {
    auto v = env::lookup("ORVANE_WGPU_MEM");
    if (v && !v->empty()) {
        if (*v == "low" || *v == "min" || *v == "ram" || *v == "memoria")
            return gpu::MemoryHints::MemoryUsage;
        if (*v == "perf" || *v == "performance" || *v == "velocidad")
            return gpu::MemoryHints::Performance;
        aviso::escribir("orvane-hal: ORVANE_WGPU_MEM=«" + *v + "» no reconocido; autodetecto");
    }
    // A software rasteriser shares the machine's memory: keep its use small.
    return info.device_type == gpu::DeviceType::Cpu ? gpu::MemoryHints::MemoryUsage
                                                    : gpu::MemoryHints::Performance;
}

gpu::MemoryHints resolver_memory_hint(const gpu::Adapter& adapter) {
    return resolver_memory_hint(adapter.info());
}

gpu::Limits limites_para(const gpu::Limits& adapter_limits) {
    gpu::Limits l = gpu::Limits::webgpu_default();
    l.max_texture_dimension_1d = adapter_limits.max_texture_dimension_1d;
    l.max_texture_dimension_3d = adapter_limits.max_texture_dimension_3d;
    uint32_t d2 = adapter_limits.max_texture_dimension_2d;
    // Round down to a power of two; 0 and powers of two stay.
    if (d2 != 0) {
        uint32_t p = 1;
        while (p <= d2 / 2) p <<= 1;
        d2 = p;
    }
    l.max_texture_dimension_2d = d2;
    l.max_push_constant_size = 0;
    l.max_non_sampler_bindings = 1'000'000;
    return l;
}

gpu::Limits limites_para(const gpu::Adapter& adapter) {
    return limites_para(adapter.limits());
}

void instalar_handler_errores(gpu::Device& device) {
    device.set_device_lost_callback([](gpu::DeviceLostReason reason, std::string message) {
        DEVICE_PERDIDO_GLOBAL.store(true, std::memory_order_relaxed);
        aviso::escribir("orvane-hal: DEVICE PERDIDO (" +
                        std::string(gpu::device_lost_reason_name(reason)) + "): " + message);
    });
    device.set_uncaptured_error_callback([](const gpu::Error& e) {
        aviso::escribir("orvane-hal: error platform_gpu no capturado (no fatal, ignorado): " +
                        e.display());
    });
}

namespace {

// Steps shared by bring-up and rebuild once an adapter is chosen.
Result<Hal, HalError> with_device(gpu::Instance instance, gpu::Adapter adapter) {
    gpu::DeviceDescriptor d{"orvane-hal-device", limites_para(adapter),
                            resolver_memory_hint(adapter)};
    auto dq = adapter.request_device(d);
    if (!dq) return Err(HalError::request_device(dq.error()));
    instalar_handler_errores(dq->device);
    return Hal{std::move(instance), std::move(adapter), dq->device, dq->queue};
}

}  // namespace

Settings Settings::from_env() {
    Settings a;
    a.power = power_preference_override();
    a.forced = backend_override();
    return a;
}

namespace {

// The context on the first adapter of `backends`, or nothing when they offer none.
std::optional<Result<Hal, HalError>> with_backends(gpu::Backends backends,
                                                   gpu::PowerPreference power,
                                                   const gpu::Surface* compatible) {
    gpu::Instance inst = instancia(backends);
    auto adapter = inst.request_adapter({power, false, compatible});
    if (!adapter) return std::nullopt;
    return with_device(std::move(inst), *adapter);
}

// An instance for the window, its native surface and an adapter that presents to it.
struct Choice {
    gpu::Instance instance;
    gpu::Surface surface;
    gpu::Adapter adapter;
};

// Nothing when the set offers no adapter for the window's surface.
Result<std::optional<Choice>, HalError> choose_for_window(
    gpu::Backends backends, const std::shared_ptr<gpu::Window>& window,
    gpu::PowerPreference power) {
    gpu::Instance inst = instancia_con(backends, window);
    auto surface = inst.create_surface(window);
    if (!surface) return Err(HalError::create_surface(surface.error()));
    auto adapter = inst.request_adapter({power, false, &*surface});
    if (!adapter) return std::optional<Choice>();
    return std::optional<Choice>(Choice{std::move(inst), std::move(*surface), *adapter});
}

}  // namespace

std::future<Result<Hal, HalError>> Hal::new_inner(const gpu::Surface* compatible) {
    // Deferred: it runs on the thread that waits for it, as the runtime does.
    return std::async(std::launch::deferred, [compatible]() -> Result<Hal, HalError> {
        return finish_early(EarlyBringUp{Settings::from_env(), std::nullopt, false}, compatible);
    });
}

std::future<EarlyBringUp> Hal::begin_early() {
    return std::async(std::launch::async, []() -> EarlyBringUp {
        EarlyBringUp a{Settings::from_env(), std::nullopt, false};
        const gpu::Backends backends = a.settings.forced.value_or(gpu::Backends::primary());
        // An OpenGL context stays with the thread that made it current: OpenGL is brought up
        // by the thread that draws.
        if (backends.contains(gpu::Backend::Gl)) return a;
        a.hal = with_backends(backends, a.settings.power, nullptr);
        a.first_set_tried = !a.hal;
        return a;
    });
}

Result<Hal, HalError> Hal::finish_early(EarlyBringUp a, const gpu::Surface* compatible) {
    if (a.hal) return std::move(*a.hal);
    const std::optional<gpu::Backends>& forced = a.settings.forced;
    if (!a.first_set_tried) {
        if (auto hal = with_backends(forced.value_or(gpu::Backends::primary()), a.settings.power,
                                     compatible))
            return std::move(*hal);
    }
    if (forced) return Err(HalError::no_adapter());
    if (auto hal = with_backends(gpu::Backends::all(), a.settings.power, compatible))
        return std::move(*hal);
    return Err(HalError::no_adapter());
}

Result<std::pair<Hal, WinitSurface>, HalError> Hal::recreate_for_window(
    const std::shared_ptr<gpu::Window>& window) {
    const Settings aj = Settings::from_env();
    auto chosen = choose_for_window(aj.forced.value_or(gpu::Backends::primary()), window, aj.power);
    if (aj.forced) {
        if (!chosen) return Err(chosen.error());
        if (!*chosen) return Err(HalError::no_adapter());
    } else if (!chosen || !*chosen) {
        // As at the first bring-up: when the primary set cannot serve the window (no adapter,
        // or no back end of it can even make a surface, as without a Vulkan driver), the full
        // set may. The first surface goes here; the second instance carries on.
        chosen = choose_for_window(gpu::Backends::all(), window, aj.power);
        if (!chosen) return Err(chosen.error());
        if (!*chosen) return Err(HalError::no_adapter());
    }
    Choice& e = **chosen;
    auto hal = with_device(std::move(e.instance), e.adapter);
    if (!hal) return Err(hal.error());
    auto ws = WinitSurface::from_surface(*hal, window, std::move(e.surface));
    if (!ws) return Err(ws.error());
    // The new device is sound: the flag the old one raised no longer applies.
    DEVICE_PERDIDO_GLOBAL.store(false, std::memory_order_relaxed);
    return std::pair<Hal, WinitSurface>(std::move(*hal), std::move(*ws));
}

}  // namespace orvane_hal
