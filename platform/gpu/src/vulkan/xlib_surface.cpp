// Vulkan surfaces of X11 windows. Kept apart: Xlib's macros must not reach the other files.
#include "vulkan.hpp"

// After our own headers: Xlib defines None, Bool, Status and the like as macros.
#include <X11/Xlib.h>
#include <vulkan/vulkan_xlib.h>

namespace platform::gpu::detail::vulkan {

std::optional<std::string> VulkanBackend::add_window(InstanceState& inst, NativeSurface& n,
                                                     void* x_display, uint64_t x_window) const {
    auto crear = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(
        vkGetInstanceProcAddr(inst.vk.instance, "vkCreateXlibSurfaceKHR"));
    if (!crear) return std::string("el controlador no admite ventanas Xlib");
    VkXlibSurfaceCreateInfoKHR ci{VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR};
    ci.dpy = static_cast<::Display*>(x_display);
    ci.window = static_cast<::Window>(x_window);
    VkSurfaceKHR s = VK_NULL_HANDLE;
    VkResult r = crear(inst.vk.instance, &ci, nullptr, &s);
    if (r != VK_SUCCESS) return "vkCreateXlibSurfaceKHR devolvió " + std::to_string(int(r));
    n.vk.surface = s;
    return std::nullopt;
}

}  // namespace platform::gpu::detail::vulkan
