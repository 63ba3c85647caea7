/*
 * A test back end. Events are pushed into the queue of a shared FakeBackendState, and the loop
 * pulls them through pop, which may wait on a condition variable. The state also records how the
 * loop asked (whether it blocked, and its deadline), counts wakes, and keeps created windows and
 * clipboard text for tests to inspect. FakeWaker posts wake events under the same lock and notify.
 */
#include "platform_window/fake.hpp"

namespace platform::window::fake {

using platform::record::Err;

FakeWindow::FakeWindow(WindowId id, const WindowAttributes& a)
    : attrs(a), size{a.width, a.height}, visible(a.visible), id_(id) {}

void FakeBackendState::push(RawEvent e) {
    {
        std::lock_guard lock(mu_);
        queue_.push_back(std::move(e));
    }
    cv_.notify_all();
}

std::optional<RawEvent> FakeBackendState::pop(bool block, std::optional<Instant> deadline) {
    std::unique_lock lock(mu_);
    // Recorded before any wait, so a test sees the last call's arguments even when nothing is
    // returned.
    last_blocked = block;
    if (block) {
        last_deadline = deadline;
        // idle_limit caps every blocking wait, so a test with no events and no deadline still
        // returns; an earlier deadline wins.
        Instant limit = std::chrono::steady_clock::now() + idle_limit;
        if (deadline && *deadline < limit) limit = *deadline;
        cv_.wait_until(lock, limit, [&] { return !queue_.empty(); });
    }
    if (queue_.empty()) return std::nullopt;
    RawEvent e = std::move(queue_.front());
    queue_.pop_front();
    return e;
}

class FakeWaker : public Waker {
  public:
    explicit FakeWaker(std::shared_ptr<FakeBackendState> s) : s_(std::move(s)) {}
    void wake() override {
        {
            std::lock_guard lock(s_->mu_);
            ++s_->wakes;
            s_->queue_.push_back(RawWake{});
        }
        s_->cv_.notify_all();
    }

  private:
    std::shared_ptr<FakeBackendState> s_;
};

namespace {

class FakeBackend : public Backend {
  public:
    explicit FakeBackend(std::shared_ptr<FakeBackendState> s)
        : s_(std::move(s)), waker_(std::make_shared<FakeWaker>(s_)) {}

    platform::record::Result<std::shared_ptr<Window>, std::string> create_window(
        const WindowAttributes& attrs) override {
        if (s_->fail_create_window) return Err(std::string("ventana de prueba rechazada"));
        // Ids count the windows created so far, starting at 1.
        auto w = std::make_shared<FakeWindow>(s_->windows.size() + 1, attrs);
        s_->windows.push_back(w);
        return std::shared_ptr<Window>(w);
    }
    std::optional<RawEvent> next_event(bool block, std::optional<Instant> deadline) override {
        return s_->pop(block, deadline);
    }
    std::shared_ptr<Waker> waker() override { return waker_; }
    void set_clipboard_text(const std::string& text) override { s_->clipboard = text; }

  private:
    std::shared_ptr<FakeBackendState> s_;
    std::shared_ptr<Waker> waker_;
};

}  // namespace

std::unique_ptr<Backend> make_backend(std::shared_ptr<FakeBackendState> state) {
    return std::make_unique<FakeBackend>(std::move(state));
}

}  // namespace platform::window::fake
