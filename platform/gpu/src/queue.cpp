// The queue: the checks of its writes and submissions, then the back end.
#include <cstring>

#include "backend.hpp"

namespace platform::gpu {

using namespace detail;

// The range must fit: for a 256-byte buffer, offset 200 with 64 bytes gives 264 and fails.
void Queue::write_buffer(const Buffer& b, uint64_t offset, std::span<const uint8_t> data) {
    if (!b.valid() || offset + data.size() > b.size()) {
        state->raise(Error{ErrorFilter::Validation, "escritura fuera del búfer"});
        return;
    }
    state->backend->write_buffer(state, *state_of(b), offset, data);
}

std::span<uint8_t> Queue::write_texture_staged(const Texture& t, uint32_t x, uint32_t y,
                                               uint32_t bytes_per_row, Extent size) {
    // Multiplying in 64 bits keeps large rows times height from wrapping. Example: 4096 bytes by
    // 1024 rows is 4194304.
    const uint64_t bytes = uint64_t(bytes_per_row) * size.height;
    // The returned span is empty when the checks fail; otherwise the caller fills it.
    if (!copy_ok(*state, t, x, y, size, bytes, 0, bytes_per_row)) return {};
    return state->backend->stage_texture(state, t, x, y, bytes_per_row, size);
}

void Queue::write_texture(const Texture& t, uint32_t x, uint32_t y, std::span<const uint8_t> data,
                          uint32_t bytes_per_row, Extent size) {
    // Short data is refused before staging; the copy then takes the span's size.
    if (data.size() < uint64_t(bytes_per_row) * size.height) {
        state->raise(Error{ErrorFilter::Validation, "faltan datos para la textura"});
        return;
    }
    auto dst = write_texture_staged(t, x, y, bytes_per_row, size);
    if (!dst.empty()) std::memcpy(dst.data(), data.data(), dst.size());
}

void Queue::submit(std::vector<CommandBuffer> buffers) {
    // Every buffer is checked before any is sent, so one unfinished encoder means nothing is
    // submitted.
    for (auto& b : buffers) {
        if (!state_of(b)->finished) {
            state->raise(Error{ErrorFilter::Validation, "se envió un codificador sin terminar"});
            return;
        }
    }
    state->backend->submit(*state, buffers);
}

}  // namespace platform::gpu
