// Vulkan textures, views, samplers and buffers. Every buffer is host visible: the queue
// writes into it in place while no queued work uses it.
#include <cstring>

#include "vulkan.hpp"

namespace platform::gpu::detail::vulkan {

namespace {
VkFilter vk_filter(FilterMode m) {
    // Every mode other than Linear becomes nearest filtering.
    return m == FilterMode::Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
}
VkSamplerAddressMode vk_address(AddressMode m) {
    switch (m) {
        case AddressMode::Repeat:
            return VK_SAMPLER_ADDRESS_MODE_REPEAT;
        case AddressMode::MirrorRepeat:
            return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        // Every mode other than the two repeat modes clamps to the edge.
        default:
            return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    }
}
}  // namespace

// Creation runs in a fixed order: check format support, create the image, allocate and bind
// memory, then record a clear. t.ok is set only when every step has succeeded.
void VulkanBackend::create_texture(DeviceState& dev, TextureState& t) const {
    DeviceObjects& vk = device_of(dev);
    const TextureDescriptor& d = t.desc;
    VkImageCreateInfo ci{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    ci.imageType = VK_IMAGE_TYPE_2D;
    ci.format = vk_format(d.format);
    ci.extent = {d.size.width, d.size.height, 1};
    ci.mipLevels = d.mip_level_count;
    ci.arrayLayers = 1;
    ci.samples = VK_SAMPLE_COUNT_1_BIT;
    ci.tiling = VK_IMAGE_TILING_OPTIMAL;
    // Both transfer bits are always set, whatever usage was asked for, so the clear below and any
    // staging copy can target the image.
    ci.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (d.usage & usage::TEXTURE_BINDING) ci.usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (d.usage & usage::STORAGE_BINDING) ci.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    if (d.usage & usage::RENDER_ATTACHMENT) ci.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImageFormatProperties fp;
    // The format and usage combination is checked before vkCreateImage, so an unsupported request
    // becomes a validation error naming the format and the label.
    if (vkGetPhysicalDeviceImageFormatProperties(vk.pd, ci.format, ci.imageType, ci.tiling,
                                                 ci.usage, 0, &fp) != VK_SUCCESS) {
        dev.raise(Error{ErrorFilter::Validation,
                        "el formato " + std::string(format_name(d.format)) +
                            " no admite los usos pedidos para «" + d.label + "»"});
        return;
    }
    if (!vk.check(vkCreateImage(vk.dev, &ci, nullptr, &t.vk.image), "vkCreateImage")) {
        t.vk.image = VK_NULL_HANDLE;
        return;
    }
    VkMemoryRequirements req;
    vkGetImageMemoryRequirements(vk.dev, t.vk.image, &req);
    VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    ai.allocationSize = req.size;
    // Device-local memory is preferred. When memory_type finds no such type it returns UINT32_MAX,
    // and the search is retried with no required properties.
    ai.memoryTypeIndex = vk.memory_type(req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    if (ai.memoryTypeIndex == UINT32_MAX)
        ai.memoryTypeIndex = vk.memory_type(req.memoryTypeBits, 0);
    if (!vk.check(vkAllocateMemory(vk.dev, &ai, nullptr, &t.vk.memory), "vkAllocateMemory")) {
        t.vk.memory = VK_NULL_HANDLE;
        return;
    }
    vkBindImageMemory(vk.dev, t.vk.image, t.vk.memory, 0);
    // New textures start transparent black, as in WebGPU.
    VkCommandBuffer cb = vk.pending_cmd();
    // The move from UNDEFINED to GENERAL discards the old contents, which are cleared next anyway.
    // Later uses, such as bind groups and staging copies, expect GENERAL.
    image_to_general(cb, t.vk.image, VK_IMAGE_LAYOUT_UNDEFINED);
    VkClearColorValue zero{};
    // The clear covers every mip level of the single layer.
    VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, d.mip_level_count, 0, 1};
    vkCmdClearColorImage(cb, t.vk.image, VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &range);
    full_barrier(cb);
    t.ok = true;
}

// The view spans all mip levels in the texture's own format, and it is created on the texture's
// device.
void VulkanBackend::create_view(const TextureState& t, ViewState& v) const {
    VkImageViewCreateInfo ci{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    ci.image = t.vk.image;
    ci.viewType = VK_IMAGE_VIEW_TYPE_2D;
    ci.format = vk_format(t.desc.format);
    ci.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, t.desc.mip_level_count, 0, 1};
    DeviceObjects& vk = device_of(*t.dev);
    if (!vk.check(vkCreateImageView(vk.dev, &ci, nullptr, &v.vk.view), "vkCreateImageView"))
        v.vk.view = VK_NULL_HANDLE;
}

void VulkanBackend::create_sampler(DeviceState& dev, SamplerState& s,
                                   const SamplerDescriptor& d) const {
    DeviceObjects& vk = device_of(dev);
    VkSamplerCreateInfo ci{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    ci.magFilter = vk_filter(d.mag_filter);
    ci.minFilter = vk_filter(d.min_filter);
    ci.mipmapMode = d.mipmap_filter == FilterMode::Linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                          : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    ci.addressModeU = vk_address(d.address_u);
    ci.addressModeV = vk_address(d.address_v);
    ci.addressModeW = vk_address(d.address_w);
    // The LOD clamps pass through unchanged.
    ci.minLod = d.lod_min_clamp;
    ci.maxLod = d.lod_max_clamp;
    if (!vk.check(vkCreateSampler(vk.dev, &ci, nullptr, &s.vk.sampler), "vkCreateSampler"))
        s.vk.sampler = VK_NULL_HANDLE;
}

void VulkanBackend::create_buffer(DeviceState& dev, BufferState& b) const {
    DeviceObjects& vk = device_of(dev);
    const BufferDescriptor& d = b.desc;
    VkBufferCreateInfo ci{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    ci.size = d.size;
    // Both transfer bits are always set, so queued staging copies can write into any buffer.
    ci.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (d.usage & buffer_usage::UNIFORM) ci.usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    if (d.usage & buffer_usage::STORAGE) ci.usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (d.usage & buffer_usage::VERTEX) ci.usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (d.usage & buffer_usage::INDEX) ci.usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (!vk.check(vkCreateBuffer(vk.dev, &ci, nullptr, &b.vk.buffer), "vkCreateBuffer")) {
        b.vk.buffer = VK_NULL_HANDLE;
        return;
    }
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(vk.dev, b.vk.buffer, &req);
    // Every buffer is host visible: the queue writes into it in place while no queued work
    // uses it.
    VkMemoryAllocateInfo ai{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    ai.allocationSize = req.size;
    ai.memoryTypeIndex =
        vk.memory_type(req.memoryTypeBits,
                       VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    // Unlike textures, there is no fallback here: without a host-visible, coherent type the buffer
    // gets no memory. Coherence lets host writes through the mapping reach the device without
    // explicit flushes.
    if (ai.memoryTypeIndex == UINT32_MAX ||
        !vk.check(vkAllocateMemory(vk.dev, &ai, nullptr, &b.vk.memory), "vkAllocateMemory")) {
        b.vk.memory = VK_NULL_HANDLE;
        return;
    }
    vkBindBufferMemory(vk.dev, b.vk.buffer, b.vk.memory, 0);
    void* p = nullptr;
    // The whole allocation is mapped once and stays mapped. If mapping fails, p stays null and the
    // memset below is skipped.
    vkMapMemory(vk.dev, b.vk.memory, 0, VK_WHOLE_SIZE, 0, &p);
    b.vk.mapped = static_cast<uint8_t*>(p);
    // Buffers start zeroed, as in WebGPU; the driver's memory holds whatever it held.
    if (b.vk.mapped) std::memset(b.vk.mapped, 0, d.size);
}

std::vector<uint8_t> VulkanBackend::read_buffer(BufferState& b) const {
    // The method waits for the last submission that used the buffer, then copies desc.size bytes
    // straight from the mapping.
    device_of(*b.dev).wait_for(b.last_use);
    return std::vector<uint8_t>(b.vk.mapped, b.vk.mapped + b.desc.size);
}

// Vulkan objects go once the queued work that may use them has finished
// (DeviceObjects::release).
void VulkanBackend::release(TextureState& t) const {
    // Swap-chain images belong to their swap chain and are never destroyed here.
    if (!t.dev || t.vk.swapchain || (!t.vk.image && !t.vk.memory)) return;
    DeviceObjects& vk = device_of(*t.dev);
    if (!vk.dev) return;
    // The handles are captured by value because the deferred destruction may run after this state
    // is gone.
    vk.release([d = vk.dev, i = t.vk.image, m = t.vk.memory] {
        if (i) vkDestroyImage(d, i, nullptr);
        if (m) vkFreeMemory(d, m, nullptr);
    });
}
void VulkanBackend::release(ViewState& v) const {
    // A view is released through its texture's device, since the view itself holds no device.
    device_of(*v.tex->dev).release(v.vk.view, vkDestroyImageView);
}
void VulkanBackend::release(SamplerState& s) const {
    device_of(*s.dev).release(s.vk.sampler, vkDestroySampler);
}
void VulkanBackend::release(BufferState& b) const {
    if (!b.dev || (!b.vk.buffer && !b.vk.memory)) return;
    DeviceObjects& vk = device_of(*b.dev);
    if (!vk.dev) return;
    vk.release([d = vk.dev, x = b.vk.buffer, m = b.vk.memory] {
        if (x) vkDestroyBuffer(d, x, nullptr);
        if (m) vkFreeMemory(d, m, nullptr);
    });
}

}  // namespace platform::gpu::detail::vulkan
