// The runtime's tasks and user events over the fake back ends: spawned tasks report back through
// the loop, messages after its end are dropped, lifted and headless handles, a throwing task's
// error message, and the loop's own events.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "test_app.hpp"

TEST(Tasks, TwoTasksSpawnedInOneUpdateBothReportBack) {
    Bench b;
    b.windows->idle_limit = std::chrono::seconds(10);
    b.pump();
    b.rt->dispatch_model(Msg{Msg::K::Spawn, 0, {}});
    for (int i = 0; i < 200 && b.model().results.size() < 2; ++i) {
        b.loop->set_control_flow(win::ControlFlow::wait_until(std::chrono::steady_clock::now() +
                                                              std::chrono::milliseconds(20)));
        if (auto e = b.windows->pop(true, b.loop->control_flow().deadline))
            b.windows->push(std::move(*e));
        b.pump();
    }
    auto r = b.model().results;
    std::sort(r.begin(), r.end());
    EXPECT_EQ(r, (std::vector<int>{10, 20}));
}

TEST(Tasks, MessagesAfterTheLoopEndedAreDropped) {
    std::shared_ptr<orvane_ui::Channel<Msg>> channel;
    {
        Bench b;
        b.pump();
        channel = std::get<Handle<Msg>::Proxy>(b.rt->handle().kind).channel;
    }
    EXPECT_FALSE(channel->send({orvane_ui::user_events::Msg<Msg>{Msg{}}}));
}

TEST(Tasks, LiftedAndHeadlessHandles) {
    // Shared with the threads, which may outlive the test if it fails.
    auto seen = std::make_shared<std::atomic<int>>(0);
    auto ran = std::make_shared<std::atomic<bool>>(false);
    auto lifted = Handle<Msg>::lifted([seen](Msg m) { *seen = m.v; });
    lifted.spawn([] { return Msg{Msg::K::Result, 7, {}}; });
    Handle<Msg>::headless().spawn([ran] {
        *ran = true;
        return Msg{};
    });
    for (int i = 0; i < 500 && (*seen == 0 || !*ran); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(*seen, 7);
    EXPECT_TRUE(*ran);
}

TEST(Tasks, AThrowingTaskBecomesItsOwnErrorMessage) {
    struct Case {
        std::function<Msg()> task;
        std::string text;
    };
    const std::vector<Case> cases = {
        {[]() -> Msg { throw std::bad_alloc(); }, "la tarea se quedó sin memoria"},
        {[]() -> Msg { throw std::runtime_error("disco roto"); }, "la tarea falló: disco roto"},
        {[]() -> Msg { throw 7; }, "la tarea falló"},
    };
    for (const auto& c : cases) {
        auto seen = std::make_shared<std::promise<std::string>>();
        auto h = Handle<Msg>::lifted([seen](Msg m) { seen->set_value(m.text); });
        h.spawn(c.task, [](std::string t) { return Msg{Msg::K::Result, -1, std::move(t)}; });
        auto f = seen->get_future();
        ASSERT_EQ(f.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.text;
        EXPECT_EQ(f.get().rfind(c.text, 0), 0u) << c.text;
    }
    // Without a failure message the process goes on and nothing is posted. The task's thread
    // holds the callback until it is done: once the callback is released, the post it did not
    // make can no longer come.
    struct OnRelease {
        std::promise<void> released;
        ~OnRelease() { released.set_value(); }
    };
    auto called = std::make_shared<std::atomic<bool>>(false);
    std::future<void> released;
    {
        auto guard = std::make_shared<OnRelease>();
        released = guard->released.get_future();
        Handle<Msg>::lifted([called, guard](Msg) { *called = true; }).spawn([]() -> Msg {
            throw std::runtime_error("x");
        });
    }
    ASSERT_EQ(released.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_FALSE(*called);
}

TEST(UserEvents, NoopExitMinimizeFullscreen) {
    Bench b;
    b.pump();
    auto channel = std::get<Handle<Msg>::Proxy>(b.rt->handle().kind).channel;
    const int updates = C.updates;
    channel->send({orvane_ui::user_events::Noop{}});
    channel->send({orvane_ui::user_events::Minimize{true}});
    channel->send({orvane_ui::user_events::Fullscreen{true}});
    b.pump();
    EXPECT_EQ(C.updates, updates);
    EXPECT_TRUE(b.windows->windows[0]->is_minimized);
    EXPECT_TRUE(b.windows->windows[0]->fullscreen);
    channel->send({orvane_ui::user_events::Exit{}});
    EXPECT_FALSE(b.pump());
}
