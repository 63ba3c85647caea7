#pragma once
// The fake back end: objects without a GPU behind them. It draws nothing; it counts what the
// program asked of it and answers what the installed FakeGpu says.
#include "../backend.hpp"
#include "../staging.hpp"

namespace platform::gpu::detail::fake {

// A fake device: the FakeGpu that counts its work, and the blocks of its staged writes.
struct DeviceObjects final : BackendDevice {
    std::shared_ptr<gpu::fake::FakeGpu> gpu;
    HostStaging staging;
};
inline DeviceObjects& device_of(DeviceState& dev) {
    return static_cast<DeviceObjects&>(*dev.backend_device);
}

class FakeBackend final : public BackendInterface {
  public:
    // Instances, adapters and devices (gpu.cpp).
    bool open(InstanceState& inst) const override;
    void enumerate_adapters(const std::shared_ptr<InstanceState>& inst,
                            std::vector<Adapter>& out) const override;
    // Its surfaces stand in for every window: it makes them for SDL's windows and raw handles.
    std::optional<platform::record::Result<Surface, std::string>> stand_in_surface(
        const std::shared_ptr<InstanceState>& inst,
        const std::shared_ptr<Window>& window) const override;
    bool is_surface_supported(const AdapterState& a, const Surface& s) const override;
    platform::record::Result<DeviceAndQueue, std::string> request_device(
        const AdapterState& a, const std::shared_ptr<DeviceState>& dev) const override;

    // Objects and the queue (objects.cpp).
    void create_texture(DeviceState& dev, TextureState& t) const override;
    void create_buffer(DeviceState& dev, BufferState& b) const override;
    bool buffer_ready(const BufferState&) const override { return true; }
    std::vector<uint8_t> read_buffer(BufferState& b) const override;
    void create_shader(DeviceState& dev, ShaderState& m, std::string_view label,
                       const ShaderCode& code) const override;
    void draw(EncoderState& e, uint32_t vertices, uint32_t instances,
              uint32_t first_vertex) const override;
    void dispatch(EncoderState& e, uint32_t x, uint32_t y, uint32_t z) const override;
    void write_buffer(const std::shared_ptr<DeviceState>& dev, BufferState& b, uint64_t offset,
                      std::span<const uint8_t> data) const override;
    std::span<uint8_t> stage_texture(const std::shared_ptr<DeviceState>& dev, const Texture& t,
                                     uint32_t x, uint32_t y, uint32_t bytes_per_row,
                                     Extent size) const override;
    void submit(DeviceState& dev, std::vector<CommandBuffer>& buffers) const override;
    QueueLoad queue_load(DeviceState& dev) const override;

    // Surfaces (fake_surface.cpp).
    SurfaceCapabilities capabilities(const Surface& s, const Adapter& a) const override;
    void configure(Surface& s, const std::shared_ptr<DeviceState>& dev,
                   const SurfaceConfiguration& c) const override;
    Acquired acquire(SurfaceState& s) const override;
    void present(SurfaceState& s, TextureState& image, uint32_t index) const override;
    void discard(DeviceState& dev) const override;
};

}  // namespace platform::gpu::detail::fake
