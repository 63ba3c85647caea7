#pragma once
// The Vulkan side of a device: its queue, the submissions in flight with what they hold, and
// the objects waiting for that work before they are destroyed.
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <span>

#include "../internal.hpp"

namespace platform::gpu::detail::vulkan {

// Host-visible buffers for the queue's transfers; raw, since the device owns them.
struct Staging {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    uint8_t* mapped = nullptr;
    uint64_t size = 0;
};

// The queue does not wait for its work: each submission has a serial and a fence, and what it
// uses is released once the fence has signalled. Only raw handles are held here (the objects'
// states hold the device, so shares would keep it alive).
struct InFlight {
    uint64_t serial = 0;
    VkFence fence = VK_NULL_HANDLE;
    VkCommandBuffer transfers = VK_NULL_HANDLE;
    std::vector<Staging> staging;
};

struct DeviceObjects final : BackendDevice {
    // The layer's device it belongs to: its errors, loss and retention.
    explicit DeviceObjects(DeviceState& owner) : owner(owner) {}
    DeviceState& owner;

    VkPhysicalDevice pd = VK_NULL_HANDLE;
    VkDevice dev = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    uint32_t family = 0;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties mem{};
    std::map<std::pair<VkFormat, bool>, VkRenderPass> render_passes;
    // Transfers queued by the queue's writes, run ahead of the next submission.
    VkCommandBuffer pending = VK_NULL_HANDLE;
    // Staging of the pending transfers, and staging whose transfers have finished.
    std::vector<Staging> staging_busy, staging_free;
    std::deque<InFlight> in_flight;  // oldest first
    uint64_t next_serial = 1;        // the serial of the next submission
    uint64_t completed = 0;          // every submission up to this serial has finished
    std::vector<VkFence> free_fences;
    std::vector<VkCommandBuffer> free_cbs;

    // Objects dropped while a submission up to `serial` might still use them.
    struct Deferred {
        uint64_t serial = 0;
        std::function<void()> destroy;
    };
    std::mutex deferred_mu;  // states may be dropped on any thread
    std::deque<Deferred> deferred;

    // Checks a Vulkan result; failures become errors (or a lost device). True on success.
    bool check(VkResult r, std::string_view what);
    uint32_t memory_type(uint32_t bits, VkMemoryPropertyFlags props) const;
    VkCommandBuffer pending_cmd();
    // A command buffer in the recording state, reused when one has finished its work.
    VkCommandBuffer begin_command_buffer();
    // Back to the free list once the work that recorded it has finished.
    void recycle(VkCommandBuffer cb);
    // Destroys now when nothing queued may use the object, else once that work has finished.
    void release(std::function<void()> destroy);
    // The same for one handle of the device and its vkDestroy function, when there is one.
    template <class Handle>
    void release(Handle h, void (*destroy)(VkDevice, Handle, const VkAllocationCallbacks*)) {
        if (h) release([d = dev, h, destroy] { destroy(d, h, nullptr); });
    }
    // Hands the pending transfers and `cbs` to the queue, signalling `signal` when they are
    // done (none: VK_NULL_HANDLE), and returns without waiting; a submission beyond
    // QueueLoad::MAX_SUBMISSIONS first waits for the oldest. False when nothing was submitted.
    bool submit_work(std::span<const VkCommandBuffer> cbs, VkSemaphore signal);
    // Frees what finished submissions held, first waiting for those up to `wait_until`.
    void retire(uint64_t wait_until = 0);
    void finish_oldest();  // the oldest submission has finished: take back what it held
    // Its command buffer, staging and fence back to the free lists.
    void take_back(InFlight& f);
    void destroy_staging(const Staging& st);
    void destroy_deferred();
    // Waits until the submission of `serial` (pending transfers included) has finished.
    void wait_for(uint64_t serial);
    // Everything submitted or pending finished, and every deferred object destroyed.
    void wait_idle();
    VkRenderPass render_pass(VkFormat f, bool clear);
};

// The Vulkan side of a device of this back end.
inline DeviceObjects& device_of(DeviceState& dev) {
    return static_cast<DeviceObjects&>(*dev.backend_device);
}

}  // namespace platform::gpu::detail::vulkan
