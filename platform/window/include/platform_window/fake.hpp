#pragma once
// The fake back end: windows that exist only as records, and events the test queues.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform_window/window.hpp"

namespace platform::window::fake {

class FakeWindow : public Window {
  public:
    FakeWindow(WindowId id, const WindowAttributes& attrs);
    PhysicalSize physical_size() const override { return size; }
    bool minimized() const override { return is_minimized; }
    SDL_Window* sdl_window() const override { return nullptr; }
    WindowId id() const override { return id_; }
    void set_visible(bool v) override { visible = v; }
    void set_minimized(bool m) override { is_minimized = m; }
    void set_fullscreen(bool f) override { fullscreen = f; }
    void raise() override { ++raises; }
    void set_cursor(CursorIcon c) override { cursor = c; }
    void pre_present() override { ++pre_presents; }

    WindowAttributes attrs;
    platform::gpu::PhysicalSize size;
    bool visible = false;
    bool is_minimized = false;
    bool fullscreen = false;
    int raises = 0;
    int pre_presents = 0;
    CursorIcon cursor = CursorIcon::Default;

  private:
    WindowId id_;
};

// Shared between the test and the loop; the queue is safe to fill from any thread.
class FakeBackendState {
  public:
    void push(RawEvent e);
    void push_window_event(WindowId w, WindowEvent e) { push(RawWindowEvent{w, std::move(e)}); }
    // How long a blocking wait with an empty queue waits for a wake-up before the loop is
    // told there is nothing more.
    std::chrono::milliseconds idle_limit{0};
    bool fail_create_window = false;

    std::vector<std::shared_ptr<FakeWindow>> windows;  // every window made, in order
    int wakes = 0;
    // The last blocking wait's deadline, and whether the last wait blocked at all.
    std::optional<Instant> last_deadline;
    bool last_blocked = false;
    std::string clipboard;

    std::optional<RawEvent> pop(bool block, std::optional<Instant> deadline);

  private:
    friend class FakeWaker;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<RawEvent> queue_;
};

std::unique_ptr<Backend> make_backend(std::shared_ptr<FakeBackendState> state);

}  // namespace platform::window::fake
