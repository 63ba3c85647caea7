// What the Vulkan queue has in flight: each submission has a serial and a fence, and what it
// used (transfers, staging, objects dropped meanwhile) is taken back once the fence signals.
#include <algorithm>

#include "vulkan.hpp"

namespace platform::gpu::detail {

namespace vulkan {

QueueLoad queue_load(DeviceState& dev) {
    QueueLoad l;
    if (!dev.vk.dev) return l;
    dev.retire();
    l.submissions = uint32_t(dev.vk.in_flight.size());
    l.staging_buffers = uint32_t(dev.vk.staging_busy.size() + dev.vk.staging_free.size());
    for (auto& f : dev.vk.in_flight) l.staging_buffers += uint32_t(f.staging.size());
    l.idle_staging = uint32_t(dev.vk.staging_free.size());
    for (auto& st : dev.vk.staging_free) l.idle_staging_bytes += st.size;
    return l;
}

}  // namespace vulkan

bool DeviceState::submit_work(std::span<const VkCommandBuffer> cbs, VkSemaphore signal) {
    retire();
    vulkan::InFlight f;
    f.transfers = vk.pending;
    f.staging = std::move(vk.staging_busy);
    vk.staging_busy.clear();
    vk.pending = VK_NULL_HANDLE;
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
    if ((all.empty() && !signal) || lost) return drop();
    while (vk.in_flight.size() >= QueueLoad::MAX_SUBMISSIONS && !lost)
        wait_for(vk.in_flight.front().serial);
    if (lost) return drop();
    if (!vk.free_fences.empty()) {
        f.fence = vk.free_fences.back();
        vk.free_fences.pop_back();
    } else {
        VkFenceCreateInfo fi{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        if (!check(vkCreateFence(vk.dev, &fi, nullptr, &f.fence), "vkCreateFence")) {
            f.fence = VK_NULL_HANDLE;
            return drop();
        }
    }
    VkSubmitInfo si{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    si.commandBufferCount = uint32_t(all.size());
    si.pCommandBuffers = all.data();
    si.signalSemaphoreCount = signal ? 1 : 0;
    si.pSignalSemaphores = &signal;
    if (!check(vkQueueSubmit(vk.queue, 1, &si, f.fence), "vkQueueSubmit")) return drop();
    {
        std::lock_guard lk(deferred_mu);
        f.serial = vk.next_serial++;
    }
    vk.in_flight.push_back(std::move(f));
    return true;
}

void DeviceState::retire(uint64_t wait_until) {
    while (!vk.in_flight.empty()) {
        vulkan::InFlight& f = vk.in_flight.front();
        VkResult r = f.serial <= wait_until
                         ? vkWaitForFences(vk.dev, 1, &f.fence, VK_TRUE, UINT64_MAX)
                         : vkGetFenceStatus(vk.dev, f.fence);
        if (r == VK_NOT_READY || r == VK_TIMEOUT) break;
        if (r != VK_SUCCESS) {
            // A lost device finishes nothing more: once idle, its work counts as done.
            check(r, "vkWaitForFences");
            vkDeviceWaitIdle(vk.dev);
        }
        finish_oldest();
    }
    destroy_deferred();
}

void DeviceState::take_back(vulkan::InFlight& f) {
    if (f.transfers) recycle(f.transfers);
    for (auto& st : f.staging) vk.staging_free.push_back(st);
    if (f.fence) vk.free_fences.push_back(f.fence);
}

void DeviceState::destroy_staging(const vulkan::Staging& st) {
    vkDestroyBuffer(vk.dev, st.buffer, nullptr);
    vkFreeMemory(vk.dev, st.memory, nullptr);
}

void DeviceState::finish_oldest() {
    vulkan::InFlight& f = vk.in_flight.front();
    vkResetFences(vk.dev, 1, &f.fence);
    take_back(f);
    {
        std::lock_guard lk(deferred_mu);
        vk.completed = f.serial;
    }
    vk.in_flight.pop_front();
    // Keep the most recently freed for reuse, as much as the memory hint allows; the rest go
    // back to the system.
    keep_within(
        vk.staging_free, retention, [](const vulkan::Staging& s) { return s.size; },
        [this](const vulkan::Staging& s) { destroy_staging(s); });
}

void DeviceState::destroy_deferred() {
    // Destroy what only finished work used, outside the lock: a destructor may release more.
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lk(deferred_mu);
        while (!deferred.empty() && deferred.front().serial <= vk.completed) {
            ready.push_back(std::move(deferred.front().destroy));
            deferred.pop_front();
        }
    }
    for (auto& d : ready) d();
}

void DeviceState::wait_for(uint64_t serial) {
    // Pending transfers (a staged write) are part of the next submission: send them.
    if (serial >= vk.next_serial && vk.pending) submit_work({}, VK_NULL_HANDLE);
    retire(serial);
}

void DeviceState::wait_idle() {
    if (vk.pending) submit_work({}, VK_NULL_HANDLE);
    retire(UINT64_MAX);
}

}  // namespace platform::gpu::detail
