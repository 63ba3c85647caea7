// Surfaces from raw X11 handles. Kept apart: Xlib's macros must not reach the other files.
#include "internal.hpp"

// After our own headers: Xlib defines None, Bool, Status and the like as macros.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <vulkan/vulkan_xlib.h>

namespace platform::gpu {

using platform::record::Err;
using platform::record::Result;

Result<Surface, std::string> Instance::create_surface_raw(RawHandles handles) const {
    if (!handles.display || !handles.window)
        return Err(std::string("faltan los identificadores de la ventana"));
    if (state->fake) return detail::fake_surface(state, nullptr);
    auto st = std::make_shared<detail::SurfaceState>();
    st->inst = state;
    if (!state->instance) return Err(std::string("la instancia no tiene el back end Vulkan"));
    auto crear = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(
        vkGetInstanceProcAddr(state->instance, "vkCreateXlibSurfaceKHR"));
    if (!crear) return Err(std::string("el controlador no admite ventanas Xlib"));
    VkXlibSurfaceCreateInfoKHR ci{VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR};
    ci.dpy = static_cast<Display*>(handles.display);
    ci.window = static_cast<::Window>(handles.window);
    VkSurfaceKHR s = VK_NULL_HANDLE;
    VkResult r = crear(state->instance, &ci, nullptr, &s);
    if (r != VK_SUCCESS) return Err("vkCreateXlibSurfaceKHR devolvió " + std::to_string(int(r)));
    st->native = std::make_shared<detail::NativeSurface>();
    st->native->inst = state;
    st->native->surface = s;
    return Surface{st};
}

Result<Surface, std::string> Instance::create_surface(std::shared_ptr<Window> window) const {
    if (!window) return Err(std::string("no hay ventana"));
    if (state->fake) return detail::fake_surface(state, window);
    if (!window->sdl_window()) return Err(std::string("la ventana no es una ventana SDL"));
    // From the window's X11 handles, so that the window needs no Vulkan flag of SDL's.
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(window->sdl_window(), &wm) != SDL_TRUE)
        return Err(std::string("SDL_GetWindowWMInfo: ") + SDL_GetError());
    if (wm.subsystem != SDL_SYSWM_X11)
        return Err(std::string("la ventana no es una ventana X11"));
    auto s = create_surface_raw({wm.info.x11.display, uint64_t(wm.info.x11.window)});
    if (s) s->state->window = std::move(window);
    return s;
}

}  // namespace platform::gpu
