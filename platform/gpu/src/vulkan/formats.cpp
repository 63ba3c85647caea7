// Vulkan's names of the layer's formats, and the barriers every command is ordered with.
#include "vulkan.hpp"

namespace platform::gpu::detail::vulkan {

// Every TextureFormat listed has a case; any other value falls through to VK_FORMAT_UNDEFINED.
VkFormat vk_format(TextureFormat f) {
    switch (f) {
        case TextureFormat::R8Unorm:
            return VK_FORMAT_R8_UNORM;
        case TextureFormat::Rgba8Unorm:
            return VK_FORMAT_R8G8B8A8_UNORM;
        case TextureFormat::Rgba8UnormSrgb:
            return VK_FORMAT_R8G8B8A8_SRGB;
        case TextureFormat::Bgra8Unorm:
            return VK_FORMAT_B8G8R8A8_UNORM;
        case TextureFormat::Bgra8UnormSrgb:
            return VK_FORMAT_B8G8R8A8_SRGB;
        case TextureFormat::Rgb10a2Unorm:
            return VK_FORMAT_A2B10G10R10_UNORM_PACK32;
        case TextureFormat::Rgba16Float:
            return VK_FORMAT_R16G16B16A16_SFLOAT;
    }
    return VK_FORMAT_UNDEFINED;
}

// Inverts vk_format by searching the same seven formats, so any Vulkan format without a listed
// counterpart gives none. This list must stay in step with vk_format's cases, or a format would
// map one way only.
std::optional<TextureFormat> from_vk_format(VkFormat f) {
    for (auto t : {TextureFormat::R8Unorm, TextureFormat::Rgba8Unorm, TextureFormat::Rgba8UnormSrgb,
                   TextureFormat::Bgra8Unorm, TextureFormat::Bgra8UnormSrgb,
                   TextureFormat::Rgb10a2Unorm, TextureFormat::Rgba16Float})
        if (vk_format(t) == f) return t;
    return std::nullopt;
}

// Orders every memory read and write of all earlier commands in the buffer before those of all
// later ones, across all pipeline stages; it gives up any overlap between commands in exchange for
// needing no per-resource tracking.
void full_barrier(VkCommandBuffer cb) {
    VkMemoryBarrier b{VK_STRUCTURE_TYPE_MEMORY_BARRIER, nullptr,
                      VK_ACCESS_MEMORY_WRITE_BIT | VK_ACCESS_MEMORY_READ_BIT,
                      VK_ACCESS_MEMORY_WRITE_BIT | VK_ACCESS_MEMORY_READ_BIT};
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                         0, 1, &b, 0, nullptr, 0, nullptr);
}

// Moves every mip level and array layer of the colour aspect from `from` to GENERAL, with the same
// all-stage, all-access ordering as full_barrier. Queue family ownership is left unchanged, and
// `from` must name the image's current layout.
void image_to_general(VkCommandBuffer cb, VkImage image, VkImageLayout from) {
    VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT | VK_ACCESS_MEMORY_READ_BIT;
    b.dstAccessMask = VK_ACCESS_MEMORY_WRITE_BIT | VK_ACCESS_MEMORY_READ_BIT;
    b.oldLayout = from;
    b.newLayout = VK_IMAGE_LAYOUT_GENERAL;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, VK_REMAINING_MIP_LEVELS, 0,
                          VK_REMAINING_ARRAY_LAYERS};
    vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                         0, 0, nullptr, 0, nullptr, 1, &b);
}

}  // namespace platform::gpu::detail::vulkan
