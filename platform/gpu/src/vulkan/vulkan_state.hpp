#pragma once
// What the Vulkan back end keeps in the layer's objects: their Vulkan handles (the device
// destroys them once the work that may use them has finished).
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::gpu::detail {
struct SwapchainHolder;
}

namespace platform::gpu::detail::vulkan {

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
