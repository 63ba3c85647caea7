// Vulkan textures, views, samplers and buffers. Every buffer is host visible: the queue
// writes into it in place while no queued work uses it.
#include <cstring>

#include "vulkan.hpp"

namespace platform::gpu::detail::vulkan {

namespace {
VkFilter vk_filter(FilterMode m) {
    return m == FilterMode::Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
}
VkSamplerAddressMode vk_address(AddressMode m) {
    switch (m) {
        case AddressMode::Repeat:
            return VK_SAMPLER_ADDRESS_MODE_REPEAT;
        case AddressMode::MirrorRepeat:
            return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        default:
            return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    }
}
}  // namespace

void create_texture(DeviceState& dev, TextureState& t) {
    const TextureDescriptor& d = t.desc;
    VkImageCreateInfo ci{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    ci.imageType = VK_IMAGE_TYPE_2D;
    ci.format = vk_format(d.format);
    ci.extent = {d.size.width, d.size.height, 1};
    ci.mipLevels = d.mip_level_count;
    ci.arrayLayers = 1;
    ci.samples = VK_SAMPLE_COUNT_1_BIT;
    ci.tiling = VK_IMAGE_TILING_OPTIMAL;
    ci.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (d.usage & usage::TEXTURE_BINDING) ci.usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (d.usage & usage::STORAGE_BINDING) ci.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    if (d.usage & usage::RENDER_ATTACHMENT) ci.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageFormatProperties fp;
    if (vkGetPhysicalDeviceImageFormatProperties(dev.vk.pd, ci.format, ci.imageType, ci.tiling,
                                                 ci.usage, 0, &fp) != VK_SUCCESS) {
        dev.raise(Error{ErrorFilter::Validation,
                        "el formato " + std::string(format_name(d.format)) +
                            " no admite los usos pedidos para «" + d.label + "»"});
        return;
    }
    if (!dev.check(vkCreateImage(dev.vk.dev, &ci, nullptr, &t.vk.image), "vkCreateImage")) {
        t.vk.image = VK_NULL_HANDLE;
        return;
    }
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(dev.vk.dev, t.vk.image, &req);
    VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    ai.allocationSize = req.size;
    ai.memoryTypeIndex = dev.memory_type(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (ai.memoryTypeIndex == UINT32_MAX)
        ai.memoryTypeIndex = dev.memory_type(req.memoryTypeBits, 0);
    if (!dev.check(vkAllocateMemory(dev.vk.dev, &ai, nullptr, &t.vk.memory), "vkAllocateMemory")) {
        t.vk.memory = VK_NULL_HANDLE;
        return;
    }
    vkBindImageMemory(dev.vk.dev, t.vk.image, t.vk.memory, 0);
    // New textures start transparent black, as in WebGPU.
    VkCommandBuffer cb = dev.pending_cmd();
    image_to_general(cb, t.vk.image, VK_IMAGE_LAYOUT_UNDEFINED);
    VkClearColorValue zero{};
    VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, d.mip_level_count, 0, 1};
    vkCmdClearColorImage(cb, t.vk.image, VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &range);
    full_barrier(cb);
    t.ok = true;
}

void create_view(const TextureState& t, ViewState& v) {
    VkImageViewCreateInfo ci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    ci.image = t.vk.image;
    ci.viewType = VK_IMAGE_VIEW_TYPE_2D;
    ci.format = vk_format(t.desc.format);
    ci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, t.desc.mip_level_count, 0, 1};
    if (!t.dev->check(vkCreateImageView(t.dev->vk.dev, &ci, nullptr, &v.vk.view),
                      "vkCreateImageView"))
        v.vk.view = VK_NULL_HANDLE;
}

void create_sampler(DeviceState& dev, SamplerState& s, const SamplerDescriptor& d) {
    VkSamplerCreateInfo ci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    ci.magFilter = vk_filter(d.mag_filter);
    ci.minFilter = vk_filter(d.min_filter);
    ci.mipmapMode = d.mipmap_filter == FilterMode::Linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                          : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    ci.addressModeU = vk_address(d.address_u);
    ci.addressModeV = vk_address(d.address_v);
    ci.addressModeW = vk_address(d.address_w);
    ci.minLod = d.lod_min_clamp;
    ci.maxLod = d.lod_max_clamp;
    if (!dev.check(vkCreateSampler(dev.vk.dev, &ci, nullptr, &s.vk.sampler), "vkCreateSampler"))
        s.vk.sampler = VK_NULL_HANDLE;
}

void create_buffer(DeviceState& dev, BufferState& b) {
    const BufferDescriptor& d = b.desc;
    VkBufferCreateInfo ci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    ci.size = d.size;
    ci.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (d.usage & buffer_usage::UNIFORM) ci.usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    if (d.usage & buffer_usage::STORAGE) ci.usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (d.usage & buffer_usage::VERTEX) ci.usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (d.usage & buffer_usage::INDEX) ci.usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (!dev.check(vkCreateBuffer(dev.vk.dev, &ci, nullptr, &b.vk.buffer), "vkCreateBuffer")) {
        b.vk.buffer = VK_NULL_HANDLE;
        return;
    }
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(dev.vk.dev, b.vk.buffer, &req);
    // Every buffer is host visible: the queue writes into it in place while no queued work
    // uses it.
    VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    ai.allocationSize = req.size;
    ai.memoryTypeIndex =
        dev.memory_type(req.memoryTypeBits,
                        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    if (ai.memoryTypeIndex == UINT32_MAX ||
        !dev.check(vkAllocateMemory(dev.vk.dev, &ai, nullptr, &b.vk.memory), "vkAllocateMemory")) {
        b.vk.memory = VK_NULL_HANDLE;
        return;
    }
    vkBindBufferMemory(dev.vk.dev, b.vk.buffer, b.vk.memory, 0);
    void* p = nullptr;
    vkMapMemory(dev.vk.dev, b.vk.memory, 0, VK_WHOLE_SIZE, 0, &p);
    b.vk.mapped = static_cast<uint8_t*>(p);
    // Buffers start zeroed, as in WebGPU; the driver's memory holds whatever it held.
    if (b.vk.mapped) std::memset(b.vk.mapped, 0, d.size);
}

std::vector<uint8_t> read_buffer(BufferState& b) {
    b.dev->wait_for(b.last_use);
    return std::vector<uint8_t>(b.vk.mapped, b.vk.mapped + b.desc.size);
}

// Vulkan objects go once the queued work that may use them has finished (DeviceState::release).
void release(TextureState& t) {
    if (!t.dev || !t.dev->vk.dev || t.vk.swapchain || (!t.vk.image && !t.vk.memory)) return;
    t.dev->release([d = t.dev->vk.dev, i = t.vk.image, m = t.vk.memory] {
        if (i) vkDestroyImage(d, i, nullptr);
        if (m) vkFreeMemory(d, m, nullptr);
    });
}
void release(ViewState& v) {
    if (v.vk.view)
        v.tex->dev->release(
            [d = v.tex->dev->vk.dev, x = v.vk.view] { vkDestroyImageView(d, x, nullptr); });
}
void release(SamplerState& s) {
    if (s.vk.sampler)
        s.dev->release([d = s.dev->vk.dev, x = s.vk.sampler] { vkDestroySampler(d, x, nullptr); });
}
void release(BufferState& b) {
    if (!b.dev || !b.dev->vk.dev || (!b.vk.buffer && !b.vk.memory)) return;
    b.dev->release([d = b.dev->vk.dev, x = b.vk.buffer, m = b.vk.memory] {
        if (x) vkDestroyBuffer(d, x, nullptr);
        if (m) vkFreeMemory(d, m, nullptr);
    });
}

}  // namespace platform::gpu::detail::vulkan
