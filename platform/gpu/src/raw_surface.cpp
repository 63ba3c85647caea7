// Surfaces of X11 windows, from SDL's windows or from raw handles.
#include "backend.hpp"

// After our own headers: SDL's window-manager header brings Xlib's macros.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

namespace platform::gpu {

using platform::record::Err;
using platform::record::Result;

namespace {
// The surface of a back end that stands in for the window system, when the instance has one.
std::optional<Result<Surface, std::string>> stand_in_surface(
    const std::shared_ptr<detail::InstanceState>& inst, const std::shared_ptr<Window>& window) {
    for (const auto* b : inst->open_backends)
        if (auto s = b->stand_in_surface(inst, window)) return s;
    return std::nullopt;
}
}  // namespace

Result<Surface, std::string> Instance::create_surface_raw(RawHandles handles) const {
    if (!handles.display || !handles.window)
        return Err(std::string("faltan los identificadores de la ventana"));
    if (auto s = stand_in_surface(state, nullptr)) return std::move(*s);
    auto st = std::make_shared<detail::SurfaceState>();
    st->inst = state;
    st->native = std::make_shared<detail::NativeSurface>();
    st->native->inst = state;
    // One surface serves every back end that draws in windows; one that can is enough, else
    // the first one's reason is the answer.
    bool made = false;
    std::optional<std::string> fallo;
    for (const auto* b : state->open_backends) {
        if (!b->draws_in_windows(*state)) continue;
        auto e = b->add_window(*state, *st->native, handles.display, handles.window);
        if (!e)
            made = true;
        else if (!fallo)
            fallo = std::move(e);
    }
    if (made) return Surface{st};
    return Err(fallo.value_or("la instancia no tiene un back end que dibuje en ventanas"));
}

Result<Surface, std::string> Instance::create_surface(std::shared_ptr<Window> window) const {
    if (!window) return Err(std::string("no hay ventana"));
    if (auto s = stand_in_surface(state, window)) return std::move(*s);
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
