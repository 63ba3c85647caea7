// Surfaces of X11 windows, from SDL's windows or from raw handles.
#include "fake/fake.hpp"
#include "gl/gl.hpp"
#include "vulkan/vulkan.hpp"

// After our own headers: SDL's window-manager header brings Xlib's macros.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace platform::gpu {

using platform::record::Err;
using platform::record::Result;

Result<Surface, std::string> Instance::create_surface_raw(RawHandles handles) const {
    if (!handles.display || !handles.window)
        return Err(std::string("faltan los identificadores de la ventana"));
    if (state->fake) return detail::fake::create_surface(state, nullptr);
    auto st = std::make_shared<detail::SurfaceState>();
    st->inst = state;
    st->native = std::make_shared<detail::NativeSurface>();
    st->native->inst = state;
    // OpenGL makes its EGL surface when a device configures it; the window is all it needs.
    const bool gl = state->egl && state->egl->windows;
    if (gl) {
        st->native->gl.x_display = handles.display;
        st->native->gl.x_window = handles.window;
    }
    if (!state->vk.instance) {
        if (gl) return Surface{st};
        return Err(std::string("la instancia no tiene un back end que dibuje en ventanas"));
    }
    auto fallo =
        detail::vulkan::create_surface(*state, *st->native, handles.display, handles.window);
    if (!fallo) return Surface{st};
    if (gl) return Surface{st};
    return Err(*fallo);
}

Result<Surface, std::string> Instance::create_surface(std::shared_ptr<Window> window) const {
    if (!window) return Err(std::string("no hay ventana"));
    if (state->fake) return detail::fake::create_surface(state, window);
    if (!window->sdl_window()) return Err(std::string("la ventana no es una ventana SDL"));
    // From the window's X11 handles, so that the window needs no Vulkan flag of SDL's.
    SDL_SysWMinfo wm;
    SDL_VERSION(&wm.version);
    if (SDL_GetWindowWMInfo(window->sdl_window(), &wm) != SDL_TRUE)
        return Err(std::string("SDL_GetWindowWMInfo: ") + SDL_GetError());
    if (wm.subsystem != SDL_SYSWM_X11) return Err(std::string("la ventana no es una ventana X11"));
    auto s = create_surface_raw({wm.info.x11.display, uint64_t(wm.info.x11.window)});
    if (s) state_of(*s)->window = std::move(window);
    return s;
}

}  // namespace platform::gpu
