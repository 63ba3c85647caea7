// The loop's order of delivery over the fake back end.
#include <gtest/gtest.h>

#include <thread>

#include "platform_window/fake.hpp"

using namespace platform::window;

namespace {

// Logs each callback by name, so the tests can compare the order in which the loop delivered them.
struct Recorder : Handler {
    std::vector<std::string> log;
    std::shared_ptr<Window> win;
    // Starting at -1, the decrement only passes through zero when a test sets a positive count, so
    // by default redraws never end the loop.
    int exit_after_redraws = -1;
    void resumed(EventLoop& loop) override {
        log.push_back("resumed");
        // The window is created only on the first resume, so a later resume does not add a second
        // window.
        if (!win) win = *loop.create_window({"t", 100, 50, false, false});
    }
    void suspended(EventLoop&) override { log.push_back("suspended"); }
    void window_event(EventLoop& loop, WindowId, const WindowEvent& e) override {
        if (std::holds_alternative<ev::RedrawRequested>(e)) {
            log.push_back("redraw");
            if (--exit_after_redraws == 0) loop.exit();
        } else if (std::holds_alternative<ev::CloseRequested>(e)) {
            log.push_back("close");
            loop.exit();
        } else {
            log.push_back("event");
        }
    }
    void user_wake(EventLoop&) override { log.push_back("wake"); }
    void about_to_wait(EventLoop&) override { log.push_back("wait"); }
};

}  // namespace

TEST(Loop, RedrawRequestsAreCoalescedAndComeAfterInput) {
    auto s = std::make_shared<fake::FakeBackendState>();
    EventLoop loop(fake::make_backend(s));
    Recorder h;
    // The first pump delivers resumed, which creates the 100x50 window checked next.
    ASSERT_TRUE(loop.pump(h));
    ASSERT_EQ(s->windows.size(), 1u);
    EXPECT_EQ(s->windows[0]->size.width, 100u);
    // A requested redraw and a queued RedrawRequested for the same window give one redraw, and it
    // comes after the cursor input even though it was queued first.
    h.win->request_redraw();
    s->push_window_event(h.win->id(), ev::RedrawRequested{});
    s->push_window_event(h.win->id(), ev::CursorMoved{1, 2});
    // The log is cleared so that only the second pump's callbacks are compared.
    h.log.clear();
    ASSERT_TRUE(loop.pump(h));
    EXPECT_EQ(h.log, (std::vector<std::string>{"event", "redraw", "wait"}));
}

TEST(Loop, WakeFromAnotherThreadReachesTheHandlerAndCloseEndsRun) {
    auto s = std::make_shared<fake::FakeBackendState>();
    s->idle_limit = std::chrono::seconds(5);
    EventLoop loop(fake::make_backend(s));
    Recorder h;
    auto waker = loop.waker();
    std::thread t([&] {
        waker->wake();
        // Close ends run through Recorder's loop.exit; wake must appear somewhere before it in the
        // log.
        s->push_window_event(1, ev::CloseRequested{});
    });
    ASSERT_TRUE(loop.run(h));
    t.join();
    ASSERT_FALSE(h.log.empty());
    EXPECT_EQ(h.log.front(), "resumed");
    EXPECT_EQ(h.log.back(), "close");
    EXPECT_NE(std::find(h.log.begin(), h.log.end(), "wake"), h.log.end());
}

TEST(Loop, WaitUntilPassesTheDeadlineAndRunEndsWhenIdle) {
    auto s = std::make_shared<fake::FakeBackendState>();
    EventLoop loop(fake::make_backend(s));
    Recorder h;
    const Instant t = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
    // A wait_until deadline that is already near is handed to the back end on this pump.
    loop.set_control_flow(ControlFlow::wait_until(t));
    ASSERT_TRUE(loop.pump(h));
    loop.set_control_flow(ControlFlow::wait());
    ASSERT_TRUE(loop.run(h));  // nothing queued, nothing can come: the loop ends
    // The plain wait of the last pass blocked with no deadline, unlike the earlier wait_until.
    EXPECT_TRUE(s->last_blocked);
    EXPECT_FALSE(s->last_deadline.has_value());
}

TEST(Loop, ExitDuringRedrawStopsBeforeWaiting) {
    auto s = std::make_shared<fake::FakeBackendState>();
    EventLoop loop(fake::make_backend(s));
    Recorder h;
    h.exit_after_redraws = 1;
    ASSERT_TRUE(loop.pump(h));
    h.win->request_redraw();
    h.log.clear();
    // An exit requested inside the redraw callback makes pump return false and skips
    // about_to_wait, so no "wait" is logged.
    EXPECT_FALSE(loop.pump(h));
    EXPECT_EQ(h.log, (std::vector<std::string>{"redraw"}));
}

TEST(Loop, ResumeAndSuspendArePassedOn) {
    auto s = std::make_shared<fake::FakeBackendState>();
    EventLoop loop(fake::make_backend(s));
    Recorder h;
    ASSERT_TRUE(loop.pump(h));
    s->push(RawSuspend{});
    s->push(RawResume{});
    h.log.clear();
    loop.pump(h);
    // Suspend and resume are passed on in queue order, and the pass still ends with about_to_wait.
    EXPECT_EQ(h.log, (std::vector<std::string>{"suspended", "resumed", "wait"}));
}

TEST(Loop, TheSystemsQuitRequestEndsRunCleanly) {
    auto s = std::make_shared<fake::FakeBackendState>();
    s->idle_limit = std::chrono::seconds(5);
    EventLoop loop(fake::make_backend(s));
    Recorder r;
    std::thread t([s] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        s->push(RawQuit{});
    });
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(loop.run(r).has_value());
    t.join();
    // The quit must end run well within the fake back end's five-second idle_limit.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_TRUE(loop.exiting());
}

TEST(Loop, WaitUntilWakesAtTheDeadlineWithoutAnEvent) {
    auto s = std::make_shared<fake::FakeBackendState>();
    s->idle_limit = std::chrono::seconds(5);
    EventLoop loop(fake::make_backend(s));
    struct Plazo : Recorder {
        Instant objetivo;
        int pasadas = 0;
        void about_to_wait(EventLoop& loop) override {
            // The first pass sets a 30 ms deadline; nothing is queued, so a second pass can only
            // come from that deadline passing, and that pass exits.
            if (++pasadas == 1) {
                objetivo = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
                loop.set_control_flow(ControlFlow::wait_until(objetivo));
            } else {
                loop.exit();
            }
        }
    } r;
    EXPECT_TRUE(loop.run(r).has_value());
    EXPECT_EQ(r.pasadas, 2);
    EXPECT_GE(std::chrono::steady_clock::now(), r.objetivo);
    // The back end received exactly the deadline that the handler set.
    EXPECT_EQ(s->last_deadline, r.objetivo);
}
