// The fake device's objects and queue: buffers hold their bytes in memory, everything else is
// counted.
#include <cstring>

#include "fake.hpp"

namespace platform::gpu::detail::fake {

void create_texture(DeviceState& dev, TextureState& t) {
    if (dev.fake->fail_texture_creation) {
        dev.raise(Error{ErrorFilter::Validation,
                        "la textura «" + t.desc.label + "» no se pudo crear (simulado)"});
        return;
    }
    t.ok = true;
}

void create_buffer(BufferState& b) {
    b.fake.bytes.assign(b.desc.size, 0);
}

std::vector<uint8_t> read_buffer(const BufferState& b) {
    return b.fake.bytes;
}

void write_buffer(BufferState& b, uint64_t offset, std::span<const uint8_t> data) {
    std::memcpy(b.fake.bytes.data() + offset, data.data(), data.size());
}

std::span<uint8_t> stage_texture(DeviceState& dev, uint64_t bytes) {
    return dev.host_staging.take(bytes);
}

void draw(DeviceState& dev) {
    ++dev.fake->draws;
}

void dispatch(DeviceState& dev) {
    ++dev.fake->dispatches;
}

void submit(DeviceState& dev) {
    ++dev.fake->submits;
    dev.host_staging.finished(dev.retention);
}

}  // namespace platform::gpu::detail::fake
