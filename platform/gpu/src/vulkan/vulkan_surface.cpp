// Vulkan surfaces and swap chains. Images are acquired one at a time; a present waits, through
// the image's semaphore, for everything submitted before it.
#include <algorithm>

#include "vulkan.hpp"

namespace platform::gpu::detail {

SwapchainHolder::~SwapchainHolder() {
    // The destructor does nothing once the device's handle is gone.
    vulkan::DeviceObjects& vk = vulkan::device_of(*dev);
    if (!vk.dev) return;
    // The images' views and every present's wait go before the swap chain does.
    vk.wait_idle();
    for (VkSemaphore s : ready) vkDestroySemaphore(vk.dev, s, nullptr);
    if (swapchain) vkDestroySwapchainKHR(vk.dev, swapchain, nullptr);
}

namespace vulkan {

namespace {
// Modes other than these four are dropped from the offered list.
std::optional<PresentMode> from_vk_present(VkPresentModeKHR m) {
    switch (m) {
        case VK_PRESENT_MODE_FIFO_KHR:
            return PresentMode::Fifo;
        case VK_PRESENT_MODE_FIFO_RELAXED_KHR:
            return PresentMode::FifoRelaxed;
        case VK_PRESENT_MODE_MAILBOX_KHR:
            return PresentMode::Mailbox;
        case VK_PRESENT_MODE_IMMEDIATE_KHR:
            return PresentMode::Immediate;
        default:
            return std::nullopt;
    }
}
// Fifo and any other value map to FIFO, the one present mode every Vulkan implementation supports.
VkPresentModeKHR vk_present(PresentMode m) {
    switch (m) {
        case PresentMode::FifoRelaxed:
            return VK_PRESENT_MODE_FIFO_RELAXED_KHR;
        case PresentMode::Mailbox:
            return VK_PRESENT_MODE_MAILBOX_KHR;
        case PresentMode::Immediate:
            return VK_PRESENT_MODE_IMMEDIATE_KHR;
        default:
            return VK_PRESENT_MODE_FIFO_KHR;
    }
}
// Opaque and any other value, Auto included, map to opaque.
VkCompositeAlphaFlagBitsKHR vk_alpha(CompositeAlphaMode m) {
    switch (m) {
        case CompositeAlphaMode::PreMultiplied:
            return VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR;
        case CompositeAlphaMode::PostMultiplied:
            return VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR;
        case CompositeAlphaMode::Inherit:
            return VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
        default:
            return VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    }
}
}  // namespace

void VulkanBackend::destroy(NativeSurface& n) const {
    if (n.vk.surface) vkDestroySurfaceKHR(n.inst->vk.instance, n.vk.surface, nullptr);
}

void VulkanBackend::destroy(SurfaceState& s) const {
    // This drops only the surface's reference. The swap chain is destroyed when the last holder
    // goes, which includes textures from acquire.
    s.vk.swapchain.reset();
    if (s.vk.acquire_fence && s.dev && device_of(*s.dev).dev)
        vkDestroyFence(device_of(*s.dev).dev, s.vk.acquire_fence, nullptr);
}

SurfaceCapabilities VulkanBackend::capabilities(const Surface& surface, const Adapter& a) const {
    const auto& state = state_of(surface);
    SurfaceCapabilities c;
    // An empty set of capabilities comes back when there is no native surface or the adapter
    // cannot present to it.
    if (!state->native || !state->native->vk.surface || !a.is_surface_supported(surface)) return c;
    VkSurfaceKHR s = state->native->vk.surface;
    VkPhysicalDevice pd = state_of(a)->vk.pd;
    uint32_t n = 0;
    // The first call asks for the count and the second fills the array.
    vkGetPhysicalDeviceSurfaceFormatsKHR(pd, s, &n, nullptr);
    std::vector<VkSurfaceFormatKHR> fs(n);
    vkGetPhysicalDeviceSurfaceFormatsKHR(pd, s, &n, fs.data());
    for (auto& f : fs) {
        // Only sRGB-nonlinear formats are offered. Formats with no layer equivalent are skipped,
        // and duplicates are kept once.
        if (f.colorSpace != VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) continue;
        if (auto t = from_vk_format(f.format); t && !has(c.formats, *t)) c.formats.push_back(*t);
    }
    n = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(pd, s, &n, nullptr);
    std::vector<VkPresentModeKHR> ms(n);
    vkGetPhysicalDeviceSurfacePresentModesKHR(pd, s, &n, ms.data());
    for (auto m : ms)
        if (auto p = from_vk_present(m)) c.present_modes.push_back(*p);
    VkSurfaceCapabilitiesKHR caps;
    if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(pd, s, &caps) == VK_SUCCESS) {
        // Each layer alpha mode is tested against the supported mask, in this fixed order, so
        // front() later prefers Opaque.
        for (auto m : {CompositeAlphaMode::Opaque, CompositeAlphaMode::PreMultiplied,
                       CompositeAlphaMode::PostMultiplied, CompositeAlphaMode::Inherit})
            if (caps.supportedCompositeAlpha & vk_alpha(m)) c.alpha_modes.push_back(m);
    }
    return c;
}

void VulkanBackend::configure(Surface& surface, const std::shared_ptr<DeviceState>& dev,
                              const SurfaceConfiguration& c) const {
    const auto& state = state_of(surface);
    DeviceObjects& vk = device_of(*dev);
    auto fail = [&](std::string msg) {
        dev->raise(Error{ErrorFilter::Validation, std::move(msg)});
    };
    // Vulkan checks none of this for us: validate against what the surface offers.
    Adapter a{std::make_shared<AdapterState>()};
    // A temporary adapter for the device's own physical device lets configure reuse
    // capabilities().
    state_of(a)->inst = state->inst;
    state_of(a)->backend = this;
    state_of(a)->vk.pd = vk.pd;
    state_of(a)->vk.family = vk.family;
    SurfaceCapabilities caps = surface.capabilities(a);
    auto mode = offered_mode(*dev, caps, c);
    // When offered_mode yields nothing, configure returns with the surface's existing
    // configuration unchanged.
    if (!mode) return;
    CompositeAlphaMode alpha = c.alpha_mode;
    // Auto takes the first offered mode. With an empty list it picks Opaque, which the has() check
    // then rejects.
    if (alpha == CompositeAlphaMode::Auto)
        alpha = caps.alpha_modes.empty() ? CompositeAlphaMode::Opaque : caps.alpha_modes.front();
    if (!has(caps.alpha_modes, alpha)) return fail("modo alfa no ofrecido");
    VkSurfaceCapabilitiesKHR vc;
    if (!vk.check(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(vk.pd, state->native->vk.surface, &vc),
                  "vkGetPhysicalDeviceSurfaceCapabilitiesKHR"))
        return;
    // The window may have changed size since the caller read it: the swap chain takes the
    // window's extent (the blit scales onto it) rather than failing the frame.
    const VkExtent2D extent{
        std::clamp(c.width, vc.minImageExtent.width, vc.maxImageExtent.width),
        std::clamp(c.height, vc.minImageExtent.height, vc.maxImageExtent.height)};
    // Clamping can still give 0 when the surface reports a zero maximum extent, as for a window
    // with no area.
    if (extent.width == 0 || extent.height == 0) return fail("la ventana no tiene área");

    // The image count is max(minImageCount, latency + 1), capped by maxImageCount, where 0 means
    // no cap. With minImageCount 2 and latency 2, the count is 3; with a cap of 2, it becomes 2.
    uint32_t count = std::max(vc.minImageCount, c.desired_maximum_frame_latency + 1);
    if (vc.maxImageCount) count = std::min(count, vc.maxImageCount);
    VkSwapchainCreateInfoKHR ci{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    ci.surface = state->native->vk.surface;
    ci.minImageCount = count;
    ci.imageFormat = vk_format(c.format);
    ci.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    ci.imageExtent = extent;
    ci.imageArrayLayers = 1;
    // The colour-attachment bit is always requested. The transfer bits are added only where the
    // surface supports them.
    ci.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                    (vc.supportedUsageFlags &
                     (VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT));
    ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.preTransform = vc.currentTransform;
    ci.compositeAlpha = vk_alpha(alpha);
    ci.presentMode = vk_present(*mode);
    ci.clipped = VK_TRUE;
    // The old swap chain only retires if it belongs to the same device.
    std::shared_ptr<SwapchainHolder> old =
        (state->vk.swapchain && state->vk.swapchain->dev == dev) ? state->vk.swapchain : nullptr;
    // Passing the old swap chain lets Vulkan hand over from it while its images may still be in
    // use.
    ci.oldSwapchain = old ? old->swapchain : VK_NULL_HANDLE;
    auto holder = std::make_shared<SwapchainHolder>();
    holder->dev = dev;
    holder->native = state->native;
    if (!vk.check(vkCreateSwapchainKHR(vk.dev, &ci, nullptr, &holder->swapchain),
                  "vkCreateSwapchainKHR")) {
        holder->swapchain = VK_NULL_HANDLE;
        return;
    }
    uint32_t n = 0;
    vkGetSwapchainImagesKHR(vk.dev, holder->swapchain, &n, nullptr);
    std::vector<VkImage> images(n);
    vkGetSwapchainImagesKHR(vk.dev, holder->swapchain, &n, images.data());
    holder->images = images;
    holder->extent = extent;
    // One semaphore is made per image, indexed by image index, and present signals and waits on
    // it. If creation fails, holder is dropped, its destructor frees what was built, and the
    // previous configuration stays.
    for (size_t i = 0; i < images.size(); ++i) {
        VkSemaphoreCreateInfo si{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        VkSemaphore sem = VK_NULL_HANDLE;
        if (!vk.check(vkCreateSemaphore(vk.dev, &si, nullptr, &sem), "vkCreateSemaphore")) return;
        holder->ready.push_back(sem);
    }
    // The references to the old swap chain are dropped only after the new one is complete.
    // Textures from earlier frames can still keep it alive.
    state->vk.swapchain.reset();
    old.reset();
    // A fence belongs to one device, so moving to another device replaces it. On the same device,
    // the existing fence is reused.
    if (state->vk.acquire_fence && state->dev && state->dev != dev) {
        vkDestroyFence(device_of(*state->dev).dev, state->vk.acquire_fence, nullptr);
        state->vk.acquire_fence = VK_NULL_HANDLE;
    }
    if (!state->vk.acquire_fence) {
        VkFenceCreateInfo fi{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        vkCreateFence(vk.dev, &fi, nullptr, &state->vk.acquire_fence);
    }
    state->vk.swapchain = holder;
    state->dev = dev;
    state->config = c;
    state->configured = true;
}

// This reports occlusion only when the capability query succeeds and a current extent of zero
// width or height is reported. A failed query counts as not occluded.
bool VulkanBackend::occluded(const SurfaceState& s) const {
    VkSurfaceCapabilitiesKHR vc;
    return vkGetPhysicalDeviceSurfaceCapabilitiesKHR(device_of(*s.dev).pd, s.native->vk.surface,
                                                     &vc) == VK_SUCCESS &&
           (vc.currentExtent.width == 0 || vc.currentExtent.height == 0);
}

Acquired VulkanBackend::acquire(SurfaceState& s) const {
    Acquired out;
    auto& dev = s.dev;
    DeviceObjects& vk = device_of(*dev);
    auto holder = s.vk.swapchain;
    if (!holder || !holder->swapchain || dev->lost) {
        out.status = AcquireStatus::Lost;
        return out;
    }
    uint32_t index = 0;
    // The timeout is one second in nanoseconds. The fence, not the return code, tells when the
    // image can really be used.
    VkResult r = vkAcquireNextImageKHR(vk.dev, holder->swapchain, 1'000'000'000ull, VK_NULL_HANDLE,
                                       s.vk.acquire_fence, &index);
    switch (r) {
        case VK_SUCCESS:
        case VK_SUBOPTIMAL_KHR:
            break;
        case VK_TIMEOUT:
        case VK_NOT_READY:
            out.status = AcquireStatus::Timeout;
            return out;
        case VK_ERROR_OUT_OF_DATE_KHR:
            out.status = AcquireStatus::Outdated;
            return out;
        case VK_ERROR_SURFACE_LOST_KHR:
            out.status = AcquireStatus::Lost;
            return out;
        default:
            vk.check(r, "vkAcquireNextImageKHR");
            out.status = AcquireStatus::Lost;
            return out;
    }
    // Waiting on the fence makes the image ready before work is recorded into it. The reset lets
    // the next acquire reuse the fence.
    vkWaitForFences(vk.dev, 1, &s.vk.acquire_fence, VK_TRUE, UINT64_MAX);
    vkResetFences(vk.dev, 1, &s.vk.acquire_fence);
    out.status = r == VK_SUBOPTIMAL_KHR ? AcquireStatus::Suboptimal : AcquireStatus::Success;
    // Each frame's texture keeps its swap chain alive until its views are gone.
    out.texture = surface_image(s, holder->extent.width, holder->extent.height);
    out.texture->vk.image = holder->images[index];
    // Storing the holder in the frame's texture keeps the swap chain and its images alive for as
    // long as the texture lives.
    out.texture->vk.swapchain = holder;
    out.index = index;
    // The image is moved from UNDEFINED to GENERAL in the pending command buffer, which discards
    // last frame's contents and gives the layout all work expects.
    image_to_general(vk.pending_cmd(), out.texture->vk.image, VK_IMAGE_LAYOUT_UNDEFINED);
    return out;
}

void VulkanBackend::present(SurfaceState& s, TextureState& image, uint32_t index) const {
    auto& dev = s.dev;
    DeviceObjects& vk = device_of(*dev);
    auto holder = image.vk.swapchain;
    // An image from a swap chain that was never acquired, an index past the image's semaphores, or
    // a lost device means no present.
    if (!holder || dev->lost || index >= holder->ready.size()) return;
    VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT;
    b.oldLayout = VK_IMAGE_LAYOUT_GENERAL;
    b.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image.vk.image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // All earlier commands must finish their writes before the image moves from GENERAL to the
    // layout presentation needs.
    vkCmdPipelineBarrier(vk.pending_cmd(), VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                         VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0, nullptr, 1, &b);
    // The queue does not wait for the frame's work: the presentation engine does, through
    // the image's semaphore, signalled once everything submitted before it has finished.
    VkSemaphore ready = holder->ready[index];
    // The pending commands, the barrier included, are submitted with no further command buffers,
    // signalling the image's semaphore. If the submission fails, the frame is not presented.
    if (!vk.submit_work({}, ready)) return;
    VkPresentInfoKHR pi{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    pi.waitSemaphoreCount = 1;
    pi.pWaitSemaphores = &ready;
    pi.swapchainCount = 1;
    pi.pSwapchains = &holder->swapchain;
    pi.pImageIndices = &index;
    VkResult r = vkQueuePresentKHR(vk.queue, &pi);
    // Out of date and suboptimal show at the next acquire; only a lost device matters here.
    if (r == VK_ERROR_DEVICE_LOST) vk.check(r, "vkQueuePresentKHR");
}

}  // namespace vulkan

}  // namespace platform::gpu::detail
