#pragma once
// The toolkit's GPU context: bring-up, rebuild for a window after a device loss, the
// environment overrides and the device's handlers.
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform_gpu/gpu.hpp"
#include "platform_record/result.hpp"

namespace orvane_hal {

class WinitSurface;

// Set by the device-lost handler of any device of the process. A successful
// `Hal::recreate_for_window` clears it, so that the rebuilt stack presents again.
inline std::atomic<bool> DEVICE_PERDIDO_GLOBAL{false};

struct HalError {
    enum class Kind : uint8_t { NoAdapter, RequestDevice, CreateSurface };
    Kind kind = Kind::NoAdapter;
    std::string text;  // RequestDevice and CreateSurface only

    static HalError no_adapter() { return {Kind::NoAdapter, {}}; }
    static HalError request_device(std::string t) { return {Kind::RequestDevice, std::move(t)}; }
    static HalError create_surface(std::string t) { return {Kind::CreateSurface, std::move(t)}; }
    std::string display() const;
    std::string debug() const;
    bool operator==(const HalError&) const = default;
};

// The overrides that steer one bring-up, each read (and warned about) once for it.
struct Settings {
    std::optional<platform::gpu::Backends> forced;  // ORVANE_WGPU_BACKEND
    platform::gpu::PowerPreference power = platform::gpu::PowerPreference::HighPerformance;
    static Settings from_env();
};

struct EarlyBringUp;

// Instance, adapter, device and queue; copies share them.
struct Hal {
    platform::gpu::Instance instance;
    platform::gpu::Adapter adapter;
    platform::gpu::Device device;
    platform::gpu::Queue queue;

    // Brings the context up; the adapter must be able to present to `compatible`, if given.
    static std::future<platform::record::Result<Hal, HalError>> new_inner(
        const platform::gpu::Surface* compatible = nullptr);
    // The same bring-up started at once on a thread of its own, so that it overlaps what the
    // program does before it needs a device. OpenGL is left to the thread that draws, which
    // finishes the bring-up with `finish_early`.
    static std::future<EarlyBringUp> begin_early();
    // Finishes on the calling thread a bring-up begun by `begin_early`, without reading the
    // overrides again.
    static platform::record::Result<Hal, HalError> finish_early(
        EarlyBringUp early, const platform::gpu::Surface* compatible = nullptr);
    // A fresh context and a fresh window surface for `window`, in one step, with the same
    // overrides and fallbacks as the first bring-up.
    static platform::record::Result<std::pair<Hal, WinitSurface>, HalError> recreate_for_window(
        const std::shared_ptr<platform::gpu::Window>& window);
};

// How far the early bring-up on its own thread got: the overrides it read, and the result when
// it settled the bring-up (a device, or a refused one). Otherwise the drawing thread goes on.
struct EarlyBringUp {
    Settings settings;
    std::optional<platform::record::Result<Hal, HalError>> hal;
    bool first_set_tried = false;  // the first set was tried and offered no adapter
};

platform::gpu::Instance instancia(platform::gpu::Backends backends);
platform::gpu::Instance instancia_con(platform::gpu::Backends backends,
                                      const std::shared_ptr<platform::gpu::Window>& window);

// ORVANE_WGPU_BACKEND: the backend set it asks for, if it asks for one.
std::optional<platform::gpu::Backends> backend_override();
// ORVANE_WGPU_POWER.
platform::gpu::PowerPreference power_preference_override();
// ORVANE_WGPU_MEM, or what suits the adapter.
platform::gpu::MemoryHints resolver_memory_hint(const platform::gpu::Adapter& adapter);
platform::gpu::MemoryHints resolver_memory_hint(const platform::gpu::AdapterInfo& info);
// WebGPU's default limits, with the adapter's texture dimensions (2-D rounded down to a
// power of two).
platform::gpu::Limits limites_para(const platform::gpu::Adapter& adapter);
platform::gpu::Limits limites_para(const platform::gpu::Limits& adapter_limits);
void instalar_handler_errores(platform::gpu::Device& device);

}  // namespace orvane_hal
