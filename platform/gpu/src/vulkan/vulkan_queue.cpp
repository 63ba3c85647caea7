// The Vulkan queue's writes and submissions. A write into a buffer that no queued work uses
// goes straight into its memory; otherwise, and for textures, through staging memory copied in
// queue order ahead of the next submission.
#include <cstring>

#include "vulkan.hpp"

namespace platform::gpu::detail::vulkan {

namespace {
// Staging memory of `bytes` for a transfer of the pending command buffer.
std::optional<Staging> staging_for(const std::shared_ptr<DeviceState>& dev, uint64_t bytes) {
    DeviceObjects& vk = device_of(*dev);
    // The smallest free one that holds it, so that large ones stay for large writes.
    Staging st;
    if (auto kept = take_fitting(vk.staging_free, bytes, [](const Staging& s) { return s.size; })) {
        st = *kept;
    } else {
        auto b = make_buffer(dev, {"staging", bytes, buffer_usage::COPY_SRC});
        if (!buffer_ok(b.get())) return std::nullopt;
        st = Staging{b->vk.buffer, b->vk.memory, b->vk.mapped, bytes};
        b->vk.buffer = VK_NULL_HANDLE;
        b->vk.memory = VK_NULL_HANDLE;
    }
    vk.staging_busy.push_back(st);
    return st;
}
}  // namespace

void VulkanBackend::write_buffer(const std::shared_ptr<DeviceState>& dev, BufferState& dst,
                                 uint64_t offset, std::span<const uint8_t> data) const {
    if (data.empty()) return;
    DeviceObjects& vk = device_of(*dev);
    if (dst.last_use > vk.completed) vk.retire();
    if (dst.last_use <= vk.completed) {
        // No queued work touches it: the host writes it in place.
        std::memcpy(dst.vk.mapped + offset, data.data(), data.size());
        return;
    }
    // Queued work still reads it: the copy runs in queue order, after that work.
    auto staging = staging_for(dev, data.size());
    if (!staging) return;
    std::memcpy(staging->mapped, data.data(), data.size());
    VkCommandBuffer cb = vk.pending_cmd();
    full_barrier(cb);
    VkBufferCopy r{0, offset, data.size()};
    vkCmdCopyBuffer(cb, staging->buffer, dst.vk.buffer, 1, &r);
    full_barrier(cb);
    dst.last_use = vk.next_serial;
}

std::span<uint8_t> VulkanBackend::stage_texture(const std::shared_ptr<DeviceState>& dev,
                                                const Texture& t, uint32_t x, uint32_t y,
                                                uint32_t bytes_per_row, Extent size) const {
    const uint64_t bytes = uint64_t(bytes_per_row) * size.height;
    auto staging = staging_for(dev, bytes);
    if (!staging) return {};
    VkCommandBuffer cb = device_of(*dev).pending_cmd();
    full_barrier(cb);
    auto r = copy_region(t, 0, bytes_per_row, x, y, size);
    vkCmdCopyBufferToImage(cb, staging->buffer, state_of(t)->vk.image, VK_IMAGE_LAYOUT_GENERAL, 1,
                           &r);
    full_barrier(cb);
    return {staging->mapped, size_t(bytes)};
}

void VulkanBackend::submit(DeviceState& dev, std::vector<CommandBuffer>& buffers) const {
    DeviceObjects& vk = device_of(dev);
    std::vector<VkCommandBuffer> cbs;
    for (auto& b : buffers) {
        if (state_of(b)->vk.cb) cbs.push_back(state_of(b)->vk.cb);
        // Host writes wait for this submission from now on.
        for (BufferState* buf : state_of(b)->buffers) buf->last_use = vk.next_serial;
    }
    vk.submit_work(cbs, VK_NULL_HANDLE);
}

}  // namespace platform::gpu::detail::vulkan
