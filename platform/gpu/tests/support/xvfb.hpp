#pragma once
// A private X server for tests that need a window: Xvfb on a free display, which it picks
// itself (-displayfd); DISPLAY is set for this process while it runs.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::gpu::test_support {

class Xvfb {
  public:
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    bool ok() const { return pid_ > 0 && !display_.empty(); }
    const std::string& display() const { return display_; }
    // What the X server shows in that rectangle of the screen, as 0xRRGGBB values, row by
    // row; empty when it cannot be read.
    std::vector<uint32_t> capture(int x, int y, int w, int h) const;

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// How long a test waits for the screen, a file or a process to reach the state it expects.
// Slow sanitized builds on a loaded machine need many seconds; the limit is only reached when
// something is really wrong.
inline constexpr std::chrono::seconds PLAZO{60};

// Reads the pixel at (x, y) until it shows `color` (0xRRGGBB) or PLAZO has passed, running
// `entre` before each read (an event loop's pump); the last colour seen.
uint32_t esperar_pixel(const Xvfb& x, int px, int py, uint32_t color,
                       const std::function<void()>& entre = {});

// What a shell command writes on its standard output (xdotool, xclip).
std::string salida(const std::string& cmd);

// A bare X11 window on that server, for surfaces made from raw handles.
class VentanaX {
  public:
    VentanaX(const Xvfb& x, int w, int h);
    ~VentanaX();
    VentanaX(const VentanaX&) = delete;
    VentanaX& operator=(const VentanaX&) = delete;
    bool ok() const { return display_ != nullptr && window_ != 0; }
    void* display() const { return display_; }
    uint64_t window() const { return window_; }
    void resize(int w, int h);

  private:
    void* display_ = nullptr;
    uint64_t window_ = 0;
};

}  // namespace platform::gpu::test_support
