#pragma once
// What the Vulkan back end keeps in the layer's objects: their Vulkan handles (the device
// destroys them once the work that may use them has finished).
#include <vulkan/vulkan.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace platform::gpu::detail {
struct SwapchainHolder;
}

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

struct DeviceObjects {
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
};

struct InstanceObjects {
    VkInstance instance = VK_NULL_HANDLE;
};
// The device an adapter stands for, and its queue family with graphics.
struct AdapterObjects {
    VkPhysicalDevice pd = VK_NULL_HANDLE;
    uint32_t family = 0;
};

struct TextureObjects {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::shared_ptr<SwapchainHolder> swapchain;  // set for surface images (not owned)
};
struct ViewObjects {
    VkImageView view = VK_NULL_HANDLE;
};
struct SamplerObjects {
    VkSampler sampler = VK_NULL_HANDLE;
};
struct BufferObjects {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    uint8_t* mapped = nullptr;
};
struct ShaderObjects {
    VkShaderModule module = VK_NULL_HANDLE;
};
struct BindGroupLayoutObjects {
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
};
struct PipelineLayoutObjects {
    VkPipelineLayout layout = VK_NULL_HANDLE;
};
struct BindGroupObjects {
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
};
struct PipelineObjects {
    VkPipeline pipeline = VK_NULL_HANDLE;
};
// The window's Vulkan surface.
struct WindowObjects {
    VkSurfaceKHR surface = VK_NULL_HANDLE;
};
// The swap chain of the configured device, and the fence an acquire waits on.
struct SurfaceObjects {
    std::shared_ptr<SwapchainHolder> swapchain;
    VkFence acquire_fence = VK_NULL_HANDLE;
};
struct EncoderObjects {
    VkCommandBuffer cb = VK_NULL_HANDLE;
    std::vector<VkFramebuffer> framebuffers;
};

}  // namespace platform::gpu::detail::vulkan
