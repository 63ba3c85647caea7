#pragma once
// What the GPU layer needs of a window: its client size in physical pixels, whether it is
// minimised or hidden, and the SDL window that native surfaces are made from.
#include <cstdint>
#include <memory>

struct SDL_Window;

namespace platform::gpu {

struct PhysicalSize {
    uint32_t width = 0, height = 0;
};

class Window {
  public:
    virtual ~Window() = default;
    virtual PhysicalSize physical_size() const = 0;
    virtual bool minimized() const = 0;
    // Null for windows that exist only for the fake back end.
    virtual SDL_Window* sdl_window() const = 0;
};

// An SDL2 window (no graphics-API flag needed). Not owned: the window must outlive this.
class SdlWindow : public Window {
  public:
    explicit SdlWindow(SDL_Window* w) : w_(w) {}
    PhysicalSize physical_size() const override;
    bool minimized() const override;
    SDL_Window* sdl_window() const override { return w_; }

  private:
    SDL_Window* w_;
};

// A window for the fake back end, whose size and state the tests set.
class FakeWindow : public Window {
  public:
    FakeWindow(uint32_t w, uint32_t h) : size{w, h} {}
    PhysicalSize physical_size() const override { return size; }
    bool minimized() const override { return is_minimized; }
    SDL_Window* sdl_window() const override { return nullptr; }
    PhysicalSize size;
    bool is_minimized = false;
};

}  // namespace platform::gpu
