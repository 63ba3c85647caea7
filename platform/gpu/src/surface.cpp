#include <algorithm>

#include "gl/gl.hpp"
#include "internal.hpp"

namespace platform::gpu {
namespace detail {

SwapchainHolder::~SwapchainHolder() {
    if (!dev->dev) return;
    // The images' views and every present's wait go before the swap chain does.
    dev->wait_idle();
    for (VkSemaphore s : ready) vkDestroySemaphore(dev->dev, s, nullptr);
    if (swapchain) vkDestroySwapchainKHR(dev->dev, swapchain, nullptr);
}

SurfaceState::~SurfaceState() {
    swapchain.reset();
    if (acquire_fence && dev && dev->dev) vkDestroyFence(dev->dev, acquire_fence, nullptr);
}

}  // namespace detail

using namespace detail;

namespace {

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
// The texture of one acquired image, at the configured size and format.
std::shared_ptr<TextureState> imagen_de(const SurfaceState& s) {
    auto t = std::make_shared<TextureState>();
    t->dev = s.dev;
    uint32_t w = s.config.width, h = s.config.height;
    if (s.swapchain) {
        w = s.swapchain->extent.width;
        h = s.swapchain->extent.height;
    }
    t->desc =
        TextureDescriptor{"surface", {w, h, 1}, 1, 1, s.config.format, usage::RENDER_ATTACHMENT};
    t->ok = true;
    return t;
}

bool has(const auto& v, const auto& x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

// The mode a configuration asks for, the automatic ones resolved against what is offered;
// none when it is not offered.
std::optional<PresentMode> present_mode_for(PresentMode asked,
                                            const std::vector<PresentMode>& offered) {
    PresentMode mode = asked;
    if (mode == PresentMode::AutoVsync) mode = PresentMode::Fifo;
    if (mode == PresentMode::AutoNoVsync)
        mode = has(offered, PresentMode::Immediate) ? PresentMode::Immediate
               : has(offered, PresentMode::Mailbox) ? PresentMode::Mailbox
                                                    : PresentMode::Fifo;
    if (!has(offered, mode)) return std::nullopt;
    return mode;
}

}  // namespace

SurfaceCapabilities Surface::capabilities(const Adapter& a) const {
    if (state->inst->fake) return state->inst->fake->capabilities;
    SurfaceCapabilities c;
    if (a.state->is_gl()) {
        // The images are the layer's own textures, copied onto the window at present.
        if (!a.is_surface_supported(*this)) return c;
        auto intervals = gl::swap_intervals(*state->inst->egl, *state->native);
        if (!intervals) return c;
        c.formats = {TextureFormat::Bgra8Unorm, TextureFormat::Rgba8Unorm};
        // EGL has a swap interval and nothing else: 1 waits for the vertical blank (fifo), 0
        // does not (immediate), each where the window's configuration admits it. It has no
        // queue of its own to replace (mailbox) nor late frames shown at once (relaxed).
        const auto [lo, hi] = *intervals;
        if (lo <= 1 && hi >= 1) c.present_modes.push_back(PresentMode::Fifo);
        if (lo == 0) c.present_modes.push_back(PresentMode::Immediate);
        c.alpha_modes = {CompositeAlphaMode::Opaque};
        return c;
    }
    if (!state->native || !state->native->surface || !a.is_surface_supported(*this)) return c;
    VkSurfaceKHR s = state->native->surface;
    VkPhysicalDevice pd = a.state->pd;
    uint32_t n = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(pd, s, &n, nullptr);
    std::vector<VkSurfaceFormatKHR> fs(n);
    vkGetPhysicalDeviceSurfaceFormatsKHR(pd, s, &n, fs.data());
    for (auto& f : fs) {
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
        for (auto m : {CompositeAlphaMode::Opaque, CompositeAlphaMode::PreMultiplied,
                       CompositeAlphaMode::PostMultiplied, CompositeAlphaMode::Inherit})
            if (caps.supportedCompositeAlpha & vk_alpha(m)) c.alpha_modes.push_back(m);
    }
    return c;
}

void Surface::configure_gl(const std::shared_ptr<DeviceState>& dev, const SurfaceConfiguration& c) {
    auto fail = [&](std::string msg) {
        dev->raise(Error{ErrorFilter::Validation, std::move(msg)});
    };
    Adapter a{std::make_shared<AdapterState>()};
    a.state->inst = state->inst;
    a.state->info.backend = Backend::Gl;
    SurfaceCapabilities caps = capabilities(a);
    if (caps.formats.empty()) return fail("la superficie no se puede usar con este dispositivo");
    if (!has(caps.formats, c.format))
        return fail("formato " + std::string(format_name(c.format)) + " no ofrecido");
    auto mode = present_mode_for(c.present_mode, caps.present_modes);
    if (!mode) return fail("modo de presentación no ofrecido");
    if (c.alpha_mode != CompositeAlphaMode::Auto && !has(caps.alpha_modes, c.alpha_mode))
        return fail("modo alfa no ofrecido");
    if (auto e = gl::ensure_window_surface(*dev, *state->native)) return fail(*e);
    // As with Vulkan, the images take the window's extent when the caller's size is stale.
    Extent size{c.width, c.height, 1};
    if (auto w = gl::window_size(*state->native)) size = *w;
    std::vector<std::shared_ptr<TextureState>> images;
    for (uint32_t i = 0; i < std::max<uint32_t>(c.desired_maximum_frame_latency, 1); ++i) {
        auto t = std::make_shared<TextureState>();
        t->dev = dev;
        t->desc = TextureDescriptor{
            "surface", size, 1, 1, c.format, usage::RENDER_ATTACHMENT | usage::COPY_SRC};
        gl::create_texture(*dev, *t);
        if (!t->ok) return;
        images.push_back(t);
    }
    state->gl_images = std::move(images);
    state->gl_next = 0;
    state->dev = dev;
    state->config = c;
    state->config.present_mode = *mode;  // what present swaps with
    state->configured = true;
}

void Surface::configure(const Device& d, const SurfaceConfiguration& c) {
    auto& dev = d.state;
    auto fail = [&](std::string msg) {
        dev->raise(Error{ErrorFilter::Validation, std::move(msg)});
    };
    if (!state->native) return fail("la superficie ya no existe");
    if (dev->inst != state->inst) return fail("la superficie es de otra instancia");
    if (c.width == 0 || c.height == 0 || c.width > dev->limits.max_texture_dimension_2d ||
        c.height > dev->limits.max_texture_dimension_2d)
        return fail("tamaño de superficie no válido: " + std::to_string(c.width) + "x" +
                    std::to_string(c.height));
    if (c.usage != usage::RENDER_ATTACHMENT)
        return fail("la superficie solo admite el uso de destino de dibujo");
    if (!c.view_formats.empty()) return fail("la superficie no admite formatos de vista");

    if (dev->is_fake()) {
        auto& f = *dev->fake;
        ++f.configures;
        f.last_configuration = c;
        if (f.fail_configure > 0) {
            --f.fail_configure;
            return fail("la configuración de la superficie falló (simulado)");
        }
        if (!has(f.capabilities.formats, c.format))
            return fail("formato " + std::string(format_name(c.format)) + " no ofrecido");
        if (!present_mode_for(c.present_mode, f.capabilities.present_modes))
            return fail("modo de presentación no ofrecido");
        state->dev = dev;
        state->config = c;
        state->configured = true;
        return;
    }

    if (dev->is_gl()) return configure_gl(dev, c);

    // Vulkan checks none of this for us: validate against what the surface offers.
    Adapter a{std::make_shared<AdapterState>()};
    a.state->inst = state->inst;
    a.state->pd = dev->pd;
    a.state->family = dev->family;
    SurfaceCapabilities caps = capabilities(a);
    if (caps.formats.empty()) return fail("la superficie no se puede usar con este dispositivo");
    if (!has(caps.formats, c.format))
        return fail("formato " + std::string(format_name(c.format)) + " no ofrecido");
    auto mode = present_mode_for(c.present_mode, caps.present_modes);
    if (!mode) return fail("modo de presentación no ofrecido");
    CompositeAlphaMode alpha = c.alpha_mode;
    if (alpha == CompositeAlphaMode::Auto)
        alpha = caps.alpha_modes.empty() ? CompositeAlphaMode::Opaque : caps.alpha_modes.front();
    if (!has(caps.alpha_modes, alpha)) return fail("modo alfa no ofrecido");
    VkSurfaceCapabilitiesKHR vc;
    if (!dev->check(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(dev->pd, state->native->surface, &vc),
                    "vkGetPhysicalDeviceSurfaceCapabilitiesKHR"))
        return;
    // The window may have changed size since the caller read it: the swap chain takes the
    // window's extent (the blit scales onto it) rather than failing the frame.
    const VkExtent2D extent{
        std::clamp(c.width, vc.minImageExtent.width, vc.maxImageExtent.width),
        std::clamp(c.height, vc.minImageExtent.height, vc.maxImageExtent.height)};
    if (extent.width == 0 || extent.height == 0) return fail("la ventana no tiene área");

    uint32_t count = std::max(vc.minImageCount, c.desired_maximum_frame_latency + 1);
    if (vc.maxImageCount) count = std::min(count, vc.maxImageCount);
    VkSwapchainCreateInfoKHR ci{VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR};
    ci.surface = state->native->surface;
    ci.minImageCount = count;
    ci.imageFormat = vk_format(c.format);
    ci.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    ci.imageExtent = extent;
    ci.imageArrayLayers = 1;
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
        (state->swapchain && state->swapchain->dev == dev) ? state->swapchain : nullptr;
    ci.oldSwapchain = old ? old->swapchain : VK_NULL_HANDLE;
    auto holder = std::make_shared<SwapchainHolder>();
    holder->dev = dev;
    holder->native = state->native;
    if (!dev->check(vkCreateSwapchainKHR(dev->dev, &ci, nullptr, &holder->swapchain),
                    "vkCreateSwapchainKHR")) {
        holder->swapchain = VK_NULL_HANDLE;
        return;
    }
    uint32_t n = 0;
    vkGetSwapchainImagesKHR(dev->dev, holder->swapchain, &n, nullptr);
    std::vector<VkImage> images(n);
    vkGetSwapchainImagesKHR(dev->dev, holder->swapchain, &n, images.data());
    holder->images = images;
    holder->extent = extent;
    for (size_t i = 0; i < images.size(); ++i) {
        VkSemaphoreCreateInfo si{VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO};
        VkSemaphore sem = VK_NULL_HANDLE;
        if (!dev->check(vkCreateSemaphore(dev->dev, &si, nullptr, &sem), "vkCreateSemaphore"))
            return;
        holder->ready.push_back(sem);
    }
    state->swapchain.reset();
    old.reset();
    if (state->acquire_fence && state->dev && state->dev != dev) {
        vkDestroyFence(state->dev->dev, state->acquire_fence, nullptr);
        state->acquire_fence = VK_NULL_HANDLE;
    }
    if (!state->acquire_fence) {
        VkFenceCreateInfo fi{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
        vkCreateFence(dev->dev, &fi, nullptr, &state->acquire_fence);
    }
    state->swapchain = holder;
    state->dev = dev;
    state->config = c;
    state->configured = true;
}

CurrentTexture Surface::get_current_texture() {
    CurrentTexture out;
    if (!state->configured || !state->native) {
        out.status = AcquireStatus::Validation;
        return out;
    }
    auto& dev = state->dev;
    if (state->window) {
        auto size = state->window->physical_size();
        if (state->window->minimized() || size.width == 0 || size.height == 0) {
            out.status = AcquireStatus::Occluded;
            return out;
        }
    } else if (!dev->is_fake() && !dev->is_gl()) {
        // Raw handles: the window's extent is all there is to tell.
        VkSurfaceCapabilitiesKHR vc;
        if (vkGetPhysicalDeviceSurfaceCapabilitiesKHR(dev->pd, state->native->surface, &vc) ==
                VK_SUCCESS &&
            (vc.currentExtent.width == 0 || vc.currentExtent.height == 0)) {
            out.status = AcquireStatus::Occluded;
            return out;
        }
    }
    if (dev->is_fake()) {
        auto& f = *dev->fake;
        ++f.acquires;
        AcquireStatus s = AcquireStatus::Success;
        if (!f.acquire_answers.empty()) {
            s = f.acquire_answers.front();
            f.acquire_answers.pop_front();
        }
        out.status = s;
        if (s == AcquireStatus::Success || s == AcquireStatus::Suboptimal) {
            SurfaceTexture st;
            st.texture = Texture{imagen_de(*state)};
            st.surface_ = state;
            out.texture = std::move(st);
        }
        return out;
    }
    if (dev->is_gl()) {
        if (state->native->egl_lost || dev->lost || state->gl_images.empty()) {
            out.status = AcquireStatus::Lost;
            return out;
        }
        SurfaceTexture st;
        st.texture = Texture{state->gl_images[state->gl_next]};
        st.surface_ = state;
        st.index_ = state->gl_next;
        state->gl_next = (state->gl_next + 1) % uint32_t(state->gl_images.size());
        out.texture = std::move(st);
        return out;
    }
    auto holder = state->swapchain;
    if (!holder || !holder->swapchain || dev->lost) {
        out.status = AcquireStatus::Lost;
        return out;
    }
    uint32_t index = 0;
    VkResult r = vkAcquireNextImageKHR(dev->dev, holder->swapchain, 1'000'000'000ull,
                                       VK_NULL_HANDLE, state->acquire_fence, &index);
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
            dev->check(r, "vkAcquireNextImageKHR");
            out.status = AcquireStatus::Lost;
            return out;
    }
    vkWaitForFences(dev->dev, 1, &state->acquire_fence, VK_TRUE, UINT64_MAX);
    vkResetFences(dev->dev, 1, &state->acquire_fence);
    out.status = r == VK_SUBOPTIMAL_KHR ? AcquireStatus::Suboptimal : AcquireStatus::Success;
    // Each frame's texture keeps its swap chain alive until its views are gone.
    auto tex = imagen_de(*state);
    tex->image = holder->images[index];
    tex->swapchain = holder;
    image_to_general(dev->pending_cmd(), tex->image, VK_IMAGE_LAYOUT_UNDEFINED);
    SurfaceTexture st;
    st.texture = Texture{tex};
    st.surface_ = state;
    st.index_ = index;
    out.texture = std::move(st);
    return out;
}

void SurfaceTexture::present() {
    if (done_ || !surface_) return;
    done_ = true;
    auto& dev = surface_->dev;
    if (dev->is_fake()) {
        ++dev->fake->presents;
        return;
    }
    if (dev->is_gl()) {
        if (dev->lost || !surface_->native || !surface_->native->egl_surface) return;
        Queue{dev}.submit({});
        const int interval = surface_->config.present_mode == PresentMode::Immediate ? 0 : 1;
        if (!gl::present_image(*dev, *surface_->native, *texture.state, interval))
            surface_->native->egl_lost = true;
        return;
    }
    auto holder = texture.state->swapchain;
    if (!holder || dev->lost || index_ >= holder->ready.size()) return;
    VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
    b.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT;
    b.oldLayout = VK_IMAGE_LAYOUT_GENERAL;
    b.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = texture.state->image;
    b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(dev->pending_cmd(), VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                         VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0, nullptr, 1, &b);
    // The queue does not wait for the frame's work: the presentation engine does, through
    // the image's semaphore, signalled once everything submitted before it has finished.
    VkSemaphore ready = holder->ready[index_];
    if (!dev->submit_work({}, ready)) return;
    VkPresentInfoKHR pi{VK_STRUCTURE_TYPE_PRESENT_INFO_KHR};
    pi.waitSemaphoreCount = 1;
    pi.pWaitSemaphores = &ready;
    pi.swapchainCount = 1;
    pi.pSwapchains = &holder->swapchain;
    pi.pImageIndices = &index_;
    VkResult r = vkQueuePresentKHR(dev->queue, &pi);
    // Out of date and suboptimal show at the next acquire; only a lost device matters here.
    if (r == VK_ERROR_DEVICE_LOST) dev->check(r, "vkQueuePresentKHR");
}

SurfaceTexture::~SurfaceTexture() {
    if (done_ || !surface_) return;
    // Dropped without presenting: the image is discarded.
    if (surface_->dev && surface_->dev->is_fake()) ++surface_->dev->fake->discarded;
}

}  // namespace platform::gpu
