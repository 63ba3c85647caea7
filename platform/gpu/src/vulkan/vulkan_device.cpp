// The Vulkan device: its command buffers, render passes, and the checks of Vulkan's results.
#include "vulkan.hpp"

namespace platform::gpu::detail {

namespace vulkan {

void destroy(DeviceState& d) {
    auto dev = d.vk.dev;
    vkDeviceWaitIdle(dev);
    // Every object is gone but for what waited on the queue; nothing runs any more.
    for (auto& x : d.deferred) x.destroy();
    d.deferred.clear();
    for (auto& f : d.vk.in_flight) {
        for (auto& st : f.staging) d.destroy_staging(st);
        vkDestroyFence(dev, f.fence, nullptr);
    }
    for (auto* list : {&d.vk.staging_busy, &d.vk.staging_free})
        for (auto& st : *list) d.destroy_staging(st);
    for (VkFence f : d.vk.free_fences) vkDestroyFence(dev, f, nullptr);
    for (auto& [k, rp] : d.vk.render_passes) vkDestroyRenderPass(dev, rp, nullptr);
    // The pool takes its command buffers with it: pending, in flight and free.
    if (d.vk.pool) vkDestroyCommandPool(dev, d.vk.pool, nullptr);
    vkDestroyDevice(dev, nullptr);
}

}  // namespace vulkan

bool DeviceState::check(VkResult r, std::string_view what) {
    if (r == VK_SUCCESS) return true;
    if (r == VK_ERROR_DEVICE_LOST) {
        mark_lost(DeviceLostReason::Unknown, std::string(what) + ": el dispositivo se perdió");
        return false;
    }
    bool oom = r == VK_ERROR_OUT_OF_HOST_MEMORY || r == VK_ERROR_OUT_OF_DEVICE_MEMORY;
    raise(Error{oom ? ErrorFilter::OutOfMemory : ErrorFilter::Internal,
                std::string(what) + " devolvió " + std::to_string(int(r))});
    return false;
}

uint32_t DeviceState::memory_type(uint32_t bits, VkMemoryPropertyFlags props) const {
    for (uint32_t i = 0; i < vk.mem.memoryTypeCount; ++i)
        if ((bits & (1u << i)) && (vk.mem.memoryTypes[i].propertyFlags & props) == props) return i;
    return UINT32_MAX;
}

VkCommandBuffer DeviceState::pending_cmd() {
    if (!vk.pending) vk.pending = begin_command_buffer();
    return vk.pending;
}

VkCommandBuffer DeviceState::begin_command_buffer() {
    VkCommandBuffer cb = VK_NULL_HANDLE;
    {
        std::lock_guard lk(deferred_mu);
        if (!vk.free_cbs.empty()) {
            cb = vk.free_cbs.back();
            vk.free_cbs.pop_back();
        }
    }
    if (!cb) {
        VkCommandBufferAllocateInfo ai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        ai.commandPool = vk.pool;
        ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        ai.commandBufferCount = 1;
        if (!check(vkAllocateCommandBuffers(vk.dev, &ai, &cb), "vkAllocateCommandBuffers"))
            return VK_NULL_HANDLE;
    }
    VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cb, &bi);
    return cb;
}

void DeviceState::recycle(VkCommandBuffer cb) {
    // It may still be recording (an encoder never finished); a reset makes it new again.
    vkResetCommandBuffer(cb, 0);
    std::lock_guard lk(deferred_mu);
    vk.free_cbs.push_back(cb);
}

void DeviceState::release(std::function<void()> destroy) {
    {
        std::lock_guard lk(deferred_mu);
        // Pending transfers belong to the next submission; else the last one may use it.
        const uint64_t serial = vk.pending ? vk.next_serial : vk.next_serial - 1;
        if (serial > vk.completed) {
            deferred.push_back({serial, std::move(destroy)});
            return;
        }
    }
    destroy();
}

VkRenderPass DeviceState::render_pass(VkFormat f, bool clear) {
    auto key = std::make_pair(f, clear);
    if (auto it = vk.render_passes.find(key); it != vk.render_passes.end()) return it->second;
    VkAttachmentDescription a{};
    a.format = f;
    a.samples = VK_SAMPLE_COUNT_1_BIT;
    a.loadOp = clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    a.initialLayout = VK_IMAGE_LAYOUT_GENERAL;
    a.finalLayout = VK_IMAGE_LAYOUT_GENERAL;
    VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_GENERAL};
    VkSubpassDescription sp{};
    sp.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    sp.colorAttachmentCount = 1;
    sp.pColorAttachments = &ref;
    VkRenderPassCreateInfo ci{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    ci.attachmentCount = 1;
    ci.pAttachments = &a;
    ci.subpassCount = 1;
    ci.pSubpasses = &sp;
    VkRenderPass rp = VK_NULL_HANDLE;
    if (!check(vkCreateRenderPass(vk.dev, &ci, nullptr, &rp), "vkCreateRenderPass")) return rp;
    vk.render_passes[key] = rp;
    return rp;
}

}  // namespace platform::gpu::detail
