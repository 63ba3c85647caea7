// The queue: the checks of its writes and submissions, then the back end.
#include <cstring>

#include "fake/fake.hpp"
#include "gl/gl.hpp"
#include "vulkan/vulkan.hpp"

namespace platform::gpu {

using namespace detail;

void Queue::write_buffer(const Buffer& b, uint64_t offset, std::span<const uint8_t> data) {
    if (!b.valid() || offset + data.size() > b.size()) {
        state->raise(Error{ErrorFilter::Validation, "escritura fuera del búfer"});
        return;
    }
    if (state->is_gl()) return gl::write_buffer(*state, *b.state, offset, data);
    if (data.empty()) return;
    if (state->is_fake()) return detail::fake::write_buffer(*b.state, offset, data);
    vulkan::write_buffer(state, *b.state, offset, data);
}

std::span<uint8_t> Queue::write_texture_staged(const Texture& t, uint32_t x, uint32_t y,
                                               uint32_t bytes_per_row, Extent size) {
    const uint64_t bytes = uint64_t(bytes_per_row) * size.height;
    if (!copy_ok(*state, t, x, y, size, bytes, 0, bytes_per_row)) return {};
    if (state->is_fake()) return detail::fake::stage_texture(*state, bytes);
    if (state->is_gl()) return gl::stage_texture(*state, t, x, y, bytes_per_row, size);
    return vulkan::stage_texture(state, t, x, y, bytes_per_row, size);
}

void Queue::write_texture(const Texture& t, uint32_t x, uint32_t y, std::span<const uint8_t> data,
                          uint32_t bytes_per_row, Extent size) {
    if (data.size() < uint64_t(bytes_per_row) * size.height) {
        state->raise(Error{ErrorFilter::Validation, "faltan datos para la textura"});
        return;
    }
    auto dst = write_texture_staged(t, x, y, bytes_per_row, size);
    if (!dst.empty()) std::memcpy(dst.data(), data.data(), dst.size());
}

void Queue::submit(std::vector<CommandBuffer> buffers) {
    for (auto& b : buffers) {
        if (!b.state->finished) {
            state->raise(Error{ErrorFilter::Validation, "se envió un codificador sin terminar"});
            return;
        }
    }
    if (state->is_fake()) return detail::fake::submit(*state);
    if (state->is_gl()) return gl::submit(*state, buffers);
    vulkan::submit(*state, buffers);
}

}  // namespace platform::gpu
