#pragma once
// Windows, input events and the event loop, over SDL2 or over a fake back end that tests
// script. Everything here runs on the thread that made the loop, except Waker::wake.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform_gpu/window.hpp"
#include "platform_record/result.hpp"

namespace platform::window {

using WindowId = std::uint64_t;
using PhysicalSize = platform::gpu::PhysicalSize;
using Instant = std::chrono::steady_clock::time_point;

struct WindowAttributes {
    std::string title;
    std::uint32_t width = 800, height = 600;  // logical pixels of the client area
    bool visible = true;
    bool transparent = false;
};

// Pointer shapes, in the toolkit's cursor-code order (0..18).
enum class CursorIcon : std::uint8_t {
    Default,
    Pointer,
    Text,
    Crosshair,
    Move,
    Grab,
    Grabbing,
    NotAllowed,
    Wait,
    Progress,
    Help,
    ColResize,
    RowResize,
    EwResize,
    NsResize,
    NeswResize,
    NwseResize,
    ZoomIn,
    ZoomOut,
};

// A window of the loop; also a GPU window, so surfaces can be made for it.
class Window : public platform::gpu::Window {
  public:
    virtual WindowId id() const = 0;
    virtual void set_visible(bool visible) = 0;
    virtual void set_minimized(bool minimized) = 0;
    // Borderless fullscreen on the window's own monitor.
    virtual void set_fullscreen(bool fullscreen) = 0;
    virtual void raise() = 0;
    // The pointer's shape while it is over this window.
    virtual void set_cursor(CursorIcon icon) = 0;
    // Told right before each present, for a compositor that paces frames by it; X11 has no such
    // notice, so the SDL window does nothing.
    virtual void pre_present() {}

    // The loop delivers one RedrawRequested for each window that asked, after the pending
    // input events and before it waits.
    void request_redraw() { redraw_requested_ = true; }
    bool redraw_requested() const { return redraw_requested_; }
    bool take_redraw_request() {
        const bool r = redraw_requested_;
        redraw_requested_ = false;
        return r;
    }

  private:
    bool redraw_requested_ = false;
};

enum class ElementState : std::uint8_t { Pressed, Released };
enum class MouseButton : std::uint8_t { Left, Right, Middle, Other };
enum class TouchPhase : std::uint8_t { Started, Moved, Ended, Cancelled };
enum class GesturePhase : std::uint8_t { Started, Changed, Ended, Cancelled };

struct Modifiers {
    bool shift = false, control = false, alt = false, logo = false;
    bool operator==(const Modifiers&) const = default;
};

// A key as the keyboard layout names it: a named key ("Enter", "ArrowLeft", "F5"; W3C names,
// "Unidentified" when unknown) or the character it stands for.
struct LogicalKey {
    bool named = false;
    std::string value;
    bool operator==(const LogicalKey&) const = default;
};

namespace ev {
struct CloseRequested {};
struct Resized {
    std::uint32_t width = 0, height = 0;  // physical pixels
};
struct RedrawRequested {};
struct CursorMoved {
    double x = 0, y = 0;  // physical pixels of the client area
};
struct CursorLeft {};
struct MouseInput {
    ElementState state = ElementState::Pressed;
    MouseButton button = MouseButton::Left;
};
struct MouseWheel {
    double dx = 0, dy = 0;
    bool pixels = false;  // false: lines
};
struct KeyboardInput {
    LogicalKey key;
    std::optional<std::string> text;
    ElementState state = ElementState::Pressed;
    bool repeat = false;  // the system's own auto-repeat
    Modifiers modifiers;  // the state with this key's change applied
};
struct Touch {
    std::uint64_t finger = 0;
    TouchPhase phase = TouchPhase::Started;
    double x = 0, y = 0;
};
struct DroppedFile {
    std::string path;
};
struct Focused {
    bool focused = false;
};
struct ModifiersChanged {
    Modifiers modifiers;
};
// A touchpad pinch: the change of scale since the previous event (0.05: 5 % larger).
struct PinchGesture {
    double delta = 0;
    GesturePhase phase = GesturePhase::Started;
};
// A touchpad rotation: degrees since the previous event, counter-clockwise positive.
struct RotationGesture {
    float delta = 0;
    GesturePhase phase = GesturePhase::Started;
};
// The window's scale factor (physical pixels per logical pixel) is no longer what it was: the
// window moved to a monitor of another density, or the system's scaling changed. A Resized
// with the new physical size follows when that changed too.
struct ScaleFactorChanged {
    double scale_factor = 1.0;
};
}  // namespace ev

using WindowEvent =
    std::variant<ev::CloseRequested, ev::Resized, ev::RedrawRequested, ev::CursorMoved,
                 ev::CursorLeft, ev::MouseInput, ev::MouseWheel, ev::KeyboardInput, ev::Touch,
                 ev::DroppedFile, ev::Focused, ev::ModifiersChanged, ev::PinchGesture,
                 ev::RotationGesture, ev::ScaleFactorChanged>;

// What a back end hands the loop.
struct RawWindowEvent {
    WindowId window = 0;
    WindowEvent event;
};
struct RawWake {};
struct RawSuspend {};
struct RawResume {};
// The system asks the program to end (SIGTERM, SIGINT, the session ending).
struct RawQuit {};
using RawEvent = std::variant<RawWindowEvent, RawWake, RawSuspend, RawResume, RawQuit>;

// Wakes the loop from any thread.
class Waker {
  public:
    virtual ~Waker() = default;
    virtual void wake() = 0;
};

class Backend {
  public:
    virtual ~Backend() = default;
    virtual platform::record::Result<std::shared_ptr<Window>, std::string> create_window(
        const WindowAttributes& attrs) = 0;
    // The next event; without one, waits until the deadline (none: as long as it takes) when
    // `block`, else returns none at once. A back end that can never get another event
    // answers none even when blocking; the loop then ends.
    virtual std::optional<RawEvent> next_event(bool block, std::optional<Instant> deadline) = 0;
    virtual std::shared_ptr<Waker> waker() = 0;
    // Puts the text on the system clipboard; a failure is silent.
    virtual void set_clipboard_text(const std::string& text) = 0;
};

struct ControlFlow {
    enum class Kind : std::uint8_t { Wait, Poll, WaitUntil };
    Kind kind = Kind::Wait;
    Instant deadline{};
    static ControlFlow wait() { return {}; }
    static ControlFlow poll() { return {Kind::Poll, {}}; }
    static ControlFlow wait_until(Instant t) { return {Kind::WaitUntil, t}; }
};

class EventLoop;

// The loop's handler; every call comes on the loop's thread.
class Handler {
  public:
    virtual ~Handler() = default;
    virtual void resumed(EventLoop& loop) = 0;
    virtual void suspended(EventLoop& loop) = 0;
    virtual void window_event(EventLoop& loop, WindowId window, const WindowEvent& event) = 0;
    // Something was posted through a waker; the handler drains its own channel.
    virtual void user_wake(EventLoop& loop) = 0;
    virtual void about_to_wait(EventLoop& loop) = 0;
};

class EventLoop {
  public:
    // The SDL2 loop. The process may hold only one; a second is refused like any failure
    // to reach a display, with the library's error text.
    static platform::record::Result<EventLoop, std::string> create_sdl();
    explicit EventLoop(std::unique_ptr<Backend> backend);
    EventLoop(EventLoop&&) noexcept;
    EventLoop& operator=(EventLoop&&) noexcept;
    ~EventLoop();

    platform::record::Result<std::shared_ptr<Window>, std::string> create_window(
        const WindowAttributes& attrs);
    std::shared_ptr<Waker> waker();
    void set_clipboard_text(const std::string& text) { backend_->set_clipboard_text(text); }
    void exit() { exiting_ = true; }
    bool exiting() const { return exiting_; }
    void set_control_flow(ControlFlow c) { control_ = c; }
    ControlFlow control_flow() const { return control_; }

    // Runs until exit() is asked for or the back end has nothing more to give.
    platform::record::Result<void, std::string> run(Handler& handler);
    // One pass without waiting: the first resume if not yet given, every queued event, the
    // redraw requests, then about_to_wait. Answers whether the loop may go on.
    bool pump(Handler& handler);

  private:
    void dispatch(Handler& handler, RawEvent&& e);
    void deliver_redraws(Handler& handler);
    std::optional<Instant> wait_deadline() const;

    std::unique_ptr<Backend> backend_;
    std::vector<std::weak_ptr<Window>> windows_;
    ControlFlow control_;
    bool started_ = false;
    bool exiting_ = false;
};

}  // namespace platform::window
