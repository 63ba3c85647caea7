// The fake device's objects and queue: buffers hold their bytes in memory, everything else is
// counted.
#include <cstring>

#include "fake.hpp"

namespace platform::gpu::detail::fake {

// When the fake GPU is set to fail texture creation, a validation error is raised and the texture
// keeps its ok flag unchanged; otherwise the texture is only marked ok and gets no storage of any
// kind.
void FakeBackend::create_texture(DeviceState& dev, TextureState& t) const {
    if (device_of(dev).gpu->fail_texture_creation) {
        dev.raise(Error{ErrorFilter::Validation,
                        "la textura «" + t.desc.label + "» no se pudo crear (simulado)"});
        return;
    }
    t.ok = true;
}

void FakeBackend::create_buffer(DeviceState&, BufferState& b) const {
    // A buffer's contents are a zero-filled vector of desc.size bytes, which write_buffer copies
    // into and read_buffer returns.
    b.fake.bytes.assign(b.desc.size, 0);
}

std::vector<uint8_t> FakeBackend::read_buffer(BufferState& b) const {
    return b.fake.bytes;
}

void FakeBackend::create_shader(DeviceState& dev, ShaderState& m, std::string_view label,
                                const ShaderCode& code) const {
    // If spirv_words yields nothing, no entry points are set and no module is recorded; otherwise
    // the label is appended to the fake GPU's shader_modules.
    auto words = spirv_words(dev, label, code.vulkan);
    if (!words) return;
    m.entry_points = entry_points(*words);
    device_of(dev).gpu->shader_modules.emplace_back(label);
}

void FakeBackend::draw(EncoderState& e, uint32_t, uint32_t, uint32_t) const {
    ++device_of(*e.dev).gpu->draws;
}

void FakeBackend::dispatch(EncoderState& e, uint32_t, uint32_t, uint32_t) const {
    ++device_of(*e.dev).gpu->dispatches;
}

void FakeBackend::write_buffer(const std::shared_ptr<DeviceState>&, BufferState& b, uint64_t offset,
                               std::span<const uint8_t> data) const {
    // The range offset to offset plus data.size() must lie within the buffer's bytes; an empty
    // write is skipped.
    if (!data.empty()) std::memcpy(b.fake.bytes.data() + offset, data.data(), data.size());
}

std::span<uint8_t> FakeBackend::stage_texture(const std::shared_ptr<DeviceState>& dev,
                                              const Texture&, uint32_t, uint32_t,
                                              uint32_t bytes_per_row, Extent size) const {
    // Widening to 64 bits before multiplying keeps, for example, 65536 * 65536 from wrapping in 32
    // bits.
    return device_of(*dev).staging.take(uint64_t(bytes_per_row) * size.height);
}

void FakeBackend::submit(DeviceState& dev, std::vector<CommandBuffer>&) const {
    ++device_of(dev).gpu->submits;
    // Each submission is counted, then the staging blocks handed out since the last one are
    // finished under the device's retention.
    device_of(dev).staging.finished(dev.retention);
}

QueueLoad FakeBackend::queue_load(DeviceState& dev) const {
    return device_of(dev).staging.load();
}

}  // namespace platform::gpu::detail::fake
