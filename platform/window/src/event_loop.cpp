/*
 * Drives an application Handler from a Backend's raw events. pump sends resumed once, drains the
 * queued events without blocking, then delivers pending redraws and about_to_wait. run repeats
 * pump and, when nothing needs drawing and the control flow is not Poll, blocks in the back end
 * until an event or the WaitUntil deadline. Windows are held weakly, so closed windows show up as
 * expired pointers.
 */
#include <algorithm>
#include <utility>

#include "platform_window/window.hpp"

namespace platform::window {

using platform::record::Err;
using platform::record::Ok;

EventLoop::EventLoop(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}
EventLoop::EventLoop(EventLoop&&) noexcept = default;
EventLoop& EventLoop::operator=(EventLoop&&) noexcept = default;
EventLoop::~EventLoop() = default;

platform::record::Result<std::shared_ptr<Window>, std::string> EventLoop::create_window(
    const WindowAttributes& attrs) {
    auto w = backend_->create_window(attrs);
    if (!w) return Err(w.error());
    windows_.push_back(*w);
    return std::move(*w);
}

std::shared_ptr<Waker> EventLoop::waker() {
    return backend_->waker();
}

// A system redraw becomes a request on the matching window and is delivered later by
// deliver_redraws; a quit only sets exiting_, which every loop checks.
void EventLoop::dispatch(Handler& handler, RawEvent&& e) {
    if (auto* w = std::get_if<RawWindowEvent>(&e)) {
        // A redraw the system asks for goes through the same once-per-pass request.
        if (std::holds_alternative<ev::RedrawRequested>(w->event)) {
            for (const auto& weak : windows_)
                if (auto win = weak.lock(); win && win->id() == w->window) win->request_redraw();
            return;
        }
        handler.window_event(*this, w->window, w->event);
    } else if (std::holds_alternative<RawWake>(e)) {
        handler.user_wake(*this);
    } else if (std::holds_alternative<RawQuit>(e)) {
        exiting_ = true;
    } else if (std::holds_alternative<RawSuspend>(e)) {
        handler.suspended(*this);
    } else {
        handler.resumed(*this);
    }
}

void EventLoop::deliver_redraws(Handler& handler) {
    // Windows already destroyed are dropped before each redraw pass.
    std::erase_if(windows_, [](const std::weak_ptr<Window>& w) { return w.expired(); });
    // A copy: the handler may open or close windows while it draws.
    const auto windows = windows_;
    for (const auto& weak : windows) {
        // A handler that quits while drawing stops the remaining windows from drawing.
        if (exiting_) return;
        auto win = weak.lock();
        if (win && win->take_redraw_request())
            handler.window_event(*this, win->id(), ev::RedrawRequested{});
    }
}

std::optional<Instant> EventLoop::wait_deadline() const {
    if (control_.kind == ControlFlow::Kind::WaitUntil) return control_.deadline;
    return std::nullopt;
}

bool EventLoop::pump(Handler& handler) {
    if (!started_) {
        started_ = true;
        handler.resumed(*this);
    }
    while (!exiting_) {
        auto e = backend_->next_event(false, std::nullopt);
        if (!e) break;
        dispatch(handler, std::move(*e));
    }
    // Skipped once exiting, so the handler gets no redraw or about_to_wait after a quit.
    if (!exiting_) deliver_redraws(handler);
    if (!exiting_) handler.about_to_wait(*this);
    // False tells run to stop.
    return !exiting_;
}

platform::record::Result<void, std::string> EventLoop::run(Handler& handler) {
    while (pump(handler)) {
        const bool redraw_pending =
            std::any_of(windows_.begin(), windows_.end(), [](const std::weak_ptr<Window>& w) {
                auto win = w.lock();
                return win && win->redraw_requested();
            });
        // A pending redraw or Poll means the next pass starts at once, without waiting.
        if (redraw_pending || control_.kind == ControlFlow::Kind::Poll) continue;
        auto e = backend_->next_event(true, wait_deadline());
        if (!e) {
            // Nothing came: either the deadline passed (the next pass handles it) or the back
            // end has nothing more to give.
            if (control_.kind == ControlFlow::Kind::WaitUntil &&
                std::chrono::steady_clock::now() >= control_.deadline)
                continue;
            break;
        }
        dispatch(handler, std::move(*e));
    }
    // A loop that ends, whether by quit or by an empty back end, reports success.
    return Ok();
}

}  // namespace platform::window
