#pragma once
// The fake back end: objects without a GPU behind them. It draws nothing; it counts what the
// program asked of it and answers what the installed FakeGpu says.
#include "../internal.hpp"

namespace platform::gpu::detail::fake {

// Instances and devices (gpu.cpp).
void enumerate_adapters(const std::shared_ptr<InstanceState>& inst, std::vector<Adapter>& out);
platform::record::Result<DeviceAndQueue, std::string> request_device(
    const std::shared_ptr<DeviceState>& dev);
// A surface (or the fake's refusal, when it has one to give).
platform::record::Result<Surface, std::string> create_surface(
    const std::shared_ptr<InstanceState>& inst, std::shared_ptr<Window> window);
bool is_surface_supported(const Surface& s);

// Objects and the queue (objects.cpp).
void create_texture(DeviceState& dev, TextureState& t);
void create_buffer(BufferState& b);
std::vector<uint8_t> read_buffer(const BufferState& b);
void write_buffer(BufferState& b, uint64_t offset, std::span<const uint8_t> data);
std::span<uint8_t> stage_texture(DeviceState& dev, uint64_t bytes);
void draw(DeviceState& dev);
void dispatch(DeviceState& dev);
void submit(DeviceState& dev);

// Surfaces (fake_surface.cpp).
SurfaceCapabilities capabilities(const InstanceState& inst);
void configure(SurfaceState& s, const std::shared_ptr<DeviceState>& dev,
               const SurfaceConfiguration& c);
Acquired acquire(SurfaceState& s);
void present(DeviceState& dev);
void discard(DeviceState& dev);

}  // namespace platform::gpu::detail::fake
