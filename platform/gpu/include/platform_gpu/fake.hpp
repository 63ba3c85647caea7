#pragma once
// The fake back end: while installed, every new Instance is fake. Its adapters, surface
// capabilities and answers are what the test puts here; nothing is drawn.
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform_gpu/gpu.hpp"

namespace platform::gpu::fake {

struct FakeAdapter {
    AdapterInfo info{"fake", Backend::Vulkan, DeviceType::Cpu};
    Limits limits = Limits::webgpu_default();
};

class FakeGpu {
  public:
    FakeGpu();
    ~FakeGpu();

    // What the fake offers; tests change these before making objects.
    std::vector<FakeAdapter> adapters;
    SurfaceCapabilities capabilities;
    std::optional<std::string> fail_request_device;

    // Answers of the next acquires, in order; when empty an acquire gives an image.
    std::deque<AcquireStatus> acquire_answers;
    // The next this-many configurations raise a validation error.
    int fail_configure = 0;
    // The next this-many native surfaces are not created.
    int fail_create_surface = 0;
    // While set, every texture creation raises a validation error.
    bool fail_texture_creation = false;

    // What happened, for the tests to look at.
    int configures = 0;
    int surfaces_created = 0;
    int acquires = 0;
    int presents = 0;
    int discarded = 0;
    int submits = 0;
    int draws = 0;
    int dispatches = 0;
    std::vector<std::string> shader_modules;  // their labels, in order of creation
    SurfaceConfiguration last_configuration;

    // Loses every device made while this back end was installed.
    void lose_devices(DeviceLostReason reason, const std::string& message);

    // Internal: devices register here so that lose_devices reaches them.
    void add_device(const std::weak_ptr<detail::DeviceState>& d);

  private:
    std::mutex mu_;
    std::vector<std::weak_ptr<detail::DeviceState>> devices_;
};

// Makes every later Instance::create fake, until uninstall.
void install(std::shared_ptr<FakeGpu> gpu);
void uninstall();
std::shared_ptr<FakeGpu> installed();

}  // namespace platform::gpu::fake
