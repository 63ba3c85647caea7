// EGL displays and window surfaces on X11. Kept apart: Xlib's macros must not reach the other
// files.
#include "gl.hpp"

// After our own headers: Xlib defines None, Bool, Status and the like as macros.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace platform::gpu::detail::gl {

namespace {

bool has_client_extension(const char* name) {
    const char* e = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!e) return false;
    std::string_view all(e), n(name);
    for (size_t i = all.find(n); i != std::string_view::npos; i = all.find(n, i + 1)) {
        size_t end = i + n.size();
        if ((i == 0 || all[i - 1] == ' ') && (end == all.size() || all[end] == ' ')) return true;
    }
    return false;
}

// An X11 display of our own: EGL keeps one display per native display for the whole process,
// so a connection of our own can be ended with its last user, even when its server is gone.
struct X11Display : Display {
    ::Display* x = nullptr;
    ~X11Display() override {
        if (dpy != EGL_NO_DISPLAY) eglTerminate(dpy);
        if (x) XCloseDisplay(x);
    }
};

std::shared_ptr<Display> open_x11(const char* name) {
    if (!has_client_extension("EGL_KHR_platform_x11")) return nullptr;
    auto d = std::make_shared<X11Display>();
    d->x = XOpenDisplay(name);
    if (!d->x) return nullptr;
    d->dpy = eglGetPlatformDisplay(EGL_PLATFORM_X11_KHR, d->x, nullptr);
    EGLint major = 0, minor = 0;
    if (d->dpy == EGL_NO_DISPLAY || !eglInitialize(d->dpy, &major, &minor)) {
        d->dpy = EGL_NO_DISPLAY;
        return nullptr;
    }
    d->windows = true;
    return d;
}

// The surfaceless display: it depends on no X server, so it lives as long as the process, and
// keeps the driver loaded (Mesa unloads it with the last display, and with it what it knows
// of its own allocations).
const std::shared_ptr<Display>& surfaceless() {
    static const std::shared_ptr<Display> d = []() -> std::shared_ptr<Display> {
        if (!has_client_extension("EGL_MESA_platform_surfaceless")) return nullptr;
        EGLDisplay dpy =
            eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, &major, &minor)) return nullptr;
        auto out = std::make_shared<Display>();
        out->dpy = dpy;
        return out;
    }();
    return d;
}

}  // namespace

std::shared_ptr<Display> open_display(const std::shared_ptr<Window>& source) {
    surfaceless();
    // The server of the instance's window, else the one of DISPLAY.
    if (source && source->sdl_window()) {
        SDL_SysWMinfo wm;
        SDL_VERSION(&wm.version);
        if (SDL_GetWindowWMInfo(source->sdl_window(), &wm) == SDL_TRUE &&
            wm.subsystem == SDL_SYSWM_X11)
            if (auto d = open_x11(XDisplayString(wm.info.x11.display))) return d;
    }
    const char* x = std::getenv("DISPLAY");
    if (x && *x)
        if (auto d = open_x11(nullptr)) return d;
    // Without an X server: off-screen work only.
    return surfaceless();
}

namespace {

// The EGL configuration for the window's visual: an X11 window takes no other.
platform::record::Result<EGLConfig, std::string> window_config(const Display& display,
                                                               const NativeSurface& n) {
    using platform::record::Err;
    if (!display.windows) return Err(std::string("la pantalla EGL no admite ventanas"));
    if (!n.gl.x_display || !n.gl.x_window)
        return Err(std::string("la superficie no tiene ventana X11"));
    XWindowAttributes wa;
    if (!XGetWindowAttributes(static_cast<::Display*>(n.gl.x_display), ::Window(n.gl.x_window),
                              &wa))
        return Err(std::string("la ventana X11 ya no existe"));
    const EGLint want[] = {EGL_SURFACE_TYPE,
                           EGL_WINDOW_BIT,
                           EGL_RENDERABLE_TYPE,
                           EGL_OPENGL_BIT,
                           EGL_RED_SIZE,
                           8,
                           EGL_GREEN_SIZE,
                           8,
                           EGL_BLUE_SIZE,
                           8,
                           EGL_NONE};
    EGLint count = 0;
    eglChooseConfig(display.dpy, want, nullptr, 0, &count);
    std::vector<EGLConfig> configs(size_t(std::max(count, 0)));
    eglChooseConfig(display.dpy, want, configs.data(), count, &count);
    const EGLint visual = EGLint(XVisualIDFromVisual(wa.visual));
    for (EGLConfig c : configs) {
        EGLint id = 0;
        eglGetConfigAttrib(display.dpy, c, EGL_NATIVE_VISUAL_ID, &id);
        if (id == visual) return c;
    }
    return Err(std::string("EGL no tiene una configuración para el visual de la ventana"));
}

}  // namespace

std::optional<std::pair<int, int>> swap_intervals(const Display& display, const NativeSurface& n) {
    auto config = window_config(display, n);
    if (!config) return std::nullopt;
    EGLint lo = 1, hi = 1;
    eglGetConfigAttrib(display.dpy, *config, EGL_MIN_SWAP_INTERVAL, &lo);
    eglGetConfigAttrib(display.dpy, *config, EGL_MAX_SWAP_INTERVAL, &hi);
    return std::pair<int, int>{lo, hi};
}

std::optional<std::string> ensure_window_surface(DeviceState& dev, NativeSurface& n) {
    if (n.gl.surface) return std::nullopt;
    auto& display = context_of(dev).display;
    auto chosen = window_config(*display, n);
    if (!chosen) return chosen.error();
    ::Window w = ::Window(n.gl.x_window);
    EGLSurface s = eglCreatePlatformWindowSurface(display->dpy, *chosen, &w, nullptr);
    if (s == EGL_NO_SURFACE)
        return "eglCreatePlatformWindowSurface falló (0x" + std::to_string(eglGetError()) + ")";
    n.gl.surface = s;
    n.gl.display = display;
    return std::nullopt;
}

std::optional<Extent> window_size(const NativeSurface& n) {
    XWindowAttributes wa;
    if (!n.gl.x_display || !n.gl.x_window ||
        !XGetWindowAttributes(static_cast<::Display*>(n.gl.x_display), ::Window(n.gl.x_window),
                              &wa) ||
        wa.width <= 0 || wa.height <= 0)
        return std::nullopt;
    return Extent{uint32_t(wa.width), uint32_t(wa.height), 1};
}

void GlBackend::destroy(NativeSurface& n) const {
    if (!n.gl.surface || !n.gl.display) return;
    // A surface still current is destroyed when it stops being so.
    eglDestroySurface(n.gl.display->dpy, n.gl.surface);
    n.gl.surface = nullptr;
}

bool present_image(DeviceState& dev, NativeSurface& n, TextureState& image, int interval) {
    Context& c = context_of(dev);
    const Functions& f = fns();
    if (!eglMakeCurrent(c.display->dpy, n.gl.surface, n.gl.surface, c.ctx)) {
        Context::forget_current();
        c.use();
        return false;
    }
    Context::forget_current();
    eglSwapInterval(c.display->dpy, interval);
    EGLint w = 0, h = 0;
    eglQuerySurface(c.display->dpy, n.gl.surface, EGL_WIDTH, &w);
    eglQuerySurface(c.display->dpy, n.gl.surface, EGL_HEIGHT, &h);
    f.Disable(GL_SCISSOR_TEST);
    // The image holds the final bytes: no sRGB encoding on the way to a window that Mesa
    // may count as sRGB-capable.
    f.Disable(GL_FRAMEBUFFER_SRGB);
    // A context first made current without a window draws to no buffer until told.
    f.NamedFramebufferDrawBuffer(0, GL_BACK);
    // The window's first row is its bottom one: flip while copying.
    f.BlitNamedFramebuffer(framebuffer_of(image), 0, 0, 0, GLint(image.desc.size.width),
                           GLint(image.desc.size.height), 0, h, w, 0, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
    f.Enable(GL_FRAMEBUFFER_SRGB);
    bool ok = eglSwapBuffers(c.display->dpy, n.gl.surface) == EGL_TRUE;
    c.use();
    return ok;
}

}  // namespace platform::gpu::detail::gl
