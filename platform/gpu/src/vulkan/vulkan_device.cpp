// The Vulkan device: its command buffers, render passes, and the checks of Vulkan's results.
#include "vulkan.hpp"

namespace platform::gpu::detail::vulkan {

void VulkanBackend::destroy(DeviceState& d) const {
    // Nothing to destroy when no backend device was attached, or when attaching it succeeded but
    // vkCreateDevice failed and left dev null.
    if (!d.backend_device) return;
    DeviceObjects& vk = device_of(d);
    auto dev = vk.dev;
    if (!dev) return;
    // All queued work must finish before its fences, staging and deferred objects can be
    // destroyed.
    vkDeviceWaitIdle(dev);
    // Every object is gone but for what waited on the queue; nothing runs any more.
    for (auto& x : vk.deferred) x.destroy();
    vk.deferred.clear();
    for (auto& f : vk.in_flight) {
        // In-flight entries are not taken back to the free lists; their staging and fences are
        // destroyed outright since the device goes too.
        for (auto& st : f.staging) vk.destroy_staging(st);
        vkDestroyFence(dev, f.fence, nullptr);
    }
    for (auto* list : {&vk.staging_busy, &vk.staging_free})
        for (auto& st : *list) vk.destroy_staging(st);
    for (VkFence f : vk.free_fences) vkDestroyFence(dev, f, nullptr);
    for (auto& [k, rp] : vk.render_passes) vkDestroyRenderPass(dev, rp, nullptr);
    // The pool takes its command buffers with it: pending, in flight and free.
    if (vk.pool) vkDestroyCommandPool(dev, vk.pool, nullptr);
    // The device goes last, after every object made from it.
    vkDestroyDevice(dev, nullptr);
}

void VulkanBackend::wait_idle(DeviceState& dev) const {
    DeviceObjects& vk = device_of(dev);
    if (vk.dev) vk.wait_idle();
}

// Device loss marks the owner lost instead of raising an error; out-of-host or out-of-device
// memory raise an OutOfMemory error, and every other failure an Internal one carrying the numeric
// result.
bool DeviceObjects::check(VkResult r, std::string_view what) {
    if (r == VK_SUCCESS) return true;
    if (r == VK_ERROR_DEVICE_LOST) {
        owner.mark_lost(DeviceLostReason::Unknown,
                        std::string(what) + ": el dispositivo se perdió");
        return false;
    }
    bool oom = r == VK_ERROR_OUT_OF_HOST_MEMORY || r == VK_ERROR_OUT_OF_DEVICE_MEMORY;
    owner.raise(Error{oom ? ErrorFilter::OutOfMemory : ErrorFilter::Internal,
                      std::string(what) + " devolvió " + std::to_string(int(r))});
    return false;
}

// Picks the first type allowed by `bits` whose flags include all of `props`. Example: bits 0b0110
// with props host-visible, type 1 lacking it and type 2 having it, gives 2. UINT32_MAX means none
// fits.
uint32_t DeviceObjects::memory_type(uint32_t bits, VkMemoryPropertyFlags props) const {
    for (uint32_t i = 0; i < mem.memoryTypeCount; ++i)
        if ((bits & (1u << i)) && (mem.memoryTypes[i].propertyFlags & props) == props) return i;
    return UINT32_MAX;
}

VkCommandBuffer DeviceObjects::pending_cmd() {
    // Started lazily by the first queue write and kept until a submission takes it, so many writes
    // share one transfer command buffer.
    if (!pending) pending = begin_command_buffer();
    return pending;
}

VkCommandBuffer DeviceObjects::begin_command_buffer() {
    VkCommandBuffer cb = VK_NULL_HANDLE;
    {
        // The free list is shared with recycle, which may run from a deferred destroy on another
        // thread, hence the lock.
        std::lock_guard lk(deferred_mu);
        if (!free_cbs.empty()) {
            cb = free_cbs.back();
            free_cbs.pop_back();
        }
    }
    if (!cb) {
        VkCommandBufferAllocateInfo ai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
        ai.commandPool = pool;
        ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        ai.commandBufferCount = 1;
        // On failure the error has been raised and callers get a null buffer, which the encoder
        // code treats as "record nothing".
        if (!check(vkAllocateCommandBuffers(dev, &ai, &cb), "vkAllocateCommandBuffers"))
            return VK_NULL_HANDLE;
    }
    VkCommandBufferBeginInfo bi{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cb, &bi);
    return cb;
}

void DeviceObjects::recycle(VkCommandBuffer cb) {
    // It may still be recording (an encoder never finished); a reset makes it new again.
    vkResetCommandBuffer(cb, 0);
    // Resetting one buffer on its own relies on the pool having been created with the
    // reset-command-buffer flag.
    std::lock_guard lk(deferred_mu);
    free_cbs.push_back(cb);
}

void DeviceObjects::release(std::function<void()> destroy) {
    {
        std::lock_guard lk(deferred_mu);
        // Pending transfers belong to the next submission; else the last one may use it.
        const uint64_t serial = pending ? next_serial : next_serial - 1;
        if (serial > completed) {
            deferred.push_back({serial, std::move(destroy)});
            return;
        }
    }
    // Runs outside the lock, since a destroy may itself take deferred_mu (recycle does).
    destroy();
}

VkRenderPass DeviceObjects::render_pass(VkFormat f, bool clear) {
    auto key = std::make_pair(f, clear);
    // Render passes are cached per (format, clear) pair and live until the device is destroyed.
    if (auto it = render_passes.find(key); it != render_passes.end()) return it->second;
    VkAttachmentDescription a{};
    a.format = f;
    a.samples = VK_SAMPLE_COUNT_1_BIT;
    a.loadOp = clear ? VK_ATTACHMENT_LOAD_OP_CLEAR : VK_ATTACHMENT_LOAD_OP_LOAD;
    a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    a.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    a.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // Every attachment stays in GENERAL layout before, during and after the pass, so no layout
    // transitions are needed between passes and copies.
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
    // A failed creation is not cached; the null handle is returned and the next call tries again.
    if (!check(vkCreateRenderPass(dev, &ci, nullptr, &rp), "vkCreateRenderPass")) return rp;
    render_passes[key] = rp;
    return rp;
}

}  // namespace platform::gpu::detail::vulkan
