// The size and visibility of an SDL window, as a surface asks them.
#include <SDL2/SDL.h>

#include "platform_gpu/window.hpp"

namespace platform::gpu {

PhysicalSize SdlWindow::physical_size() const {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(w_, &w, &h);
    return {uint32_t(w < 0 ? 0 : w), uint32_t(h < 0 ? 0 : h)};
}

bool SdlWindow::minimized() const {
    // Without a window manager an iconified X11 window is simply unmapped: count hidden too.
    return (SDL_GetWindowFlags(w_) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0;
}

}  // namespace platform::gpu
