// Surfaces from raw X11 handles. Kept apart: Xlib's macros must not reach the other files.
#include "gl/gl.hpp"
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
    st->native = std::make_shared<detail::NativeSurface>();
    st->native->inst = state;
    // OpenGL makes its EGL surface when a device configures it; the window is all it needs.
    const bool gl = state->egl && state->egl->windows;
    if (gl) {
        st->native->x_display = handles.display;
        st->native->x_window = handles.window;
    }
    if (!state->instance) {
        if (gl) return Surface{st};
        return Err(std::string("la instancia no tiene un back end que dibuje en ventanas"));
    }
    auto crear = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(
        vkGetInstanceProcAddr(state->instance, "vkCreateXlibSurfaceKHR"));
    std::string fallo = "el controlador no admite ventanas Xlib";
    if (crear) {
        VkXlibSurfaceCreateInfoKHR ci{VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR};
        ci.dpy = static_cast<Display*>(handles.display);
        ci.window = static_cast<::Window>(handles.window);
        VkSurfaceKHR s = VK_NULL_HANDLE;
        VkResult r = crear(state->instance, &ci, nullptr, &s);
        if (r == VK_SUCCESS) {
            st->native->surface = s;
            return Surface{st};
        }
        fallo = "vkCreateXlibSurfaceKHR devolvió " + std::to_string(int(r));
    }
    if (gl) return Surface{st};
    return Err(fallo);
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
    if (wm.subsystem != SDL_SYSWM_X11) return Err(std::string("la ventana no es una ventana X11"));
    auto s = create_surface_raw({wm.info.x11.display, uint64_t(wm.info.x11.window)});
    if (s) s->state->window = std::move(window);
    return s;
}

}  // namespace platform::gpu
