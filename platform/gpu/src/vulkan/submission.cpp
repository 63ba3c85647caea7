// What the Vulkan queue has in flight: each submission has a serial and a fence, and what it
// used (transfers, staging, objects dropped meanwhile) is taken back once the fence signals.
#include <algorithm>

#include "vulkan.hpp"

namespace platform::gpu::detail::vulkan {

QueueLoad VulkanBackend::queue_load(DeviceState& dev) const {
    QueueLoad l;
    DeviceObjects& vk = device_of(dev);
    if (!vk.dev) return l;
    vk.retire();
    l.submissions = uint32_t(vk.in_flight.size());
    l.staging_buffers = uint32_t(vk.staging_busy.size() + vk.staging_free.size());
    for (auto& f : vk.in_flight) l.staging_buffers += uint32_t(f.staging.size());
    l.idle_staging = uint32_t(vk.staging_free.size());
    for (auto& st : vk.staging_free) l.idle_staging_bytes += st.size;
    return l;
}

bool DeviceObjects::submit_work(std::span<const VkCommandBuffer> cbs, VkSemaphore signal) {
    retire();
    InFlight f;
    f.transfers = pending;
    f.staging = std::move(staging_busy);
    staging_busy.clear();
    pending = VK_NULL_HANDLE;
    std::vector<VkCommandBuffer> all;
    if (f.transfers) {
        vkEndCommandBuffer(f.transfers);
        all.push_back(f.transfers);
    }
    all.insert(all.end(), cbs.begin(), cbs.end());
    auto drop = [&] {
        take_back(f);
        return false;
    };
    if ((all.empty() && !signal) || owner.lost) return drop();
    while (in_flight.size() >= QueueLoad::MAX_SUBMISSIONS && !owner.lost)
        wait_for(in_flight.front().serial);
    if (owner.lost) return drop();
    if (!free_fences.empty()) {
        f.fence = free_fences.back();
        free_fences.pop_back();
    } else {
        VkFenceCreateInfo fi{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        if (!check(vkCreateFence(dev, &fi, nullptr, &f.fence), "vkCreateFence")) {
            f.fence = VK_NULL_HANDLE;
            return drop();
        }
    }
    VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    si.commandBufferCount = uint32_t(all.size());
    si.pCommandBuffers = all.data();
    si.signalSemaphoreCount = signal ? 1 : 0;
    si.pSignalSemaphores = &signal;
    if (!check(vkQueueSubmit(queue, 1, &si, f.fence), "vkQueueSubmit")) return drop();
    {
        std::lock_guard lk(deferred_mu);
        f.serial = next_serial++;
    }
    in_flight.push_back(std::move(f));
    return true;
}

void DeviceObjects::retire(uint64_t wait_until) {
    while (!in_flight.empty()) {
        InFlight& f = in_flight.front();
        VkResult r = f.serial <= wait_until ? vkWaitForFences(dev, 1, &f.fence, VK_TRUE, UINT64_MAX)
                                            : vkGetFenceStatus(dev, f.fence);
        if (r == VK_NOT_READY || r == VK_TIMEOUT) break;
        if (r != VK_SUCCESS) {
            // A lost device finishes nothing more: once idle, its work counts as done.
            check(r, "vkWaitForFences");
            vkDeviceWaitIdle(dev);
        }
        finish_oldest();
    }
    destroy_deferred();
}

void DeviceObjects::take_back(InFlight& f) {
    if (f.transfers) recycle(f.transfers);
    for (auto& st : f.staging) staging_free.push_back(st);
    if (f.fence) free_fences.push_back(f.fence);
}

void DeviceObjects::destroy_staging(const Staging& st) {
    vkDestroyBuffer(dev, st.buffer, nullptr);
    vkFreeMemory(dev, st.memory, nullptr);
}

void DeviceObjects::finish_oldest() {
    InFlight& f = in_flight.front();
    vkResetFences(dev, 1, &f.fence);
    take_back(f);
    {
        std::lock_guard lk(deferred_mu);
        completed = f.serial;
    }
    in_flight.pop_front();
    // Keep the most recently freed for reuse, as much as the memory hint allows; the rest go
    // back to the system.
    keep_within(
        staging_free, owner.retention, [](const Staging& s) { return s.size; },
        [this](const Staging& s) { destroy_staging(s); });
}

void DeviceObjects::destroy_deferred() {
    // Destroy what only finished work used, outside the lock: a destructor may release more.
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lk(deferred_mu);
        while (!deferred.empty() && deferred.front().serial <= completed) {
            ready.push_back(std::move(deferred.front().destroy));
            deferred.pop_front();
        }
    }
    for (auto& d : ready) d();
}

void DeviceObjects::wait_for(uint64_t serial) {
    // Pending transfers (a staged write) are part of the next submission: send them.
    if (serial >= next_serial && pending) submit_work({}, VK_NULL_HANDLE);
    retire(serial);
}

void DeviceObjects::wait_idle() {
    if (pending) submit_work({}, VK_NULL_HANDLE);
    retire(UINT64_MAX);
}

}  // namespace platform::gpu::detail::vulkan
