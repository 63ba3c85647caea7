// The runtime over the fake window back end and the fake GPU: resume and suspension, events
// become messages, unchanged frames are presented again, and the accessibility tree is offered
// and acted on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "test_app.hpp"

TEST(Resume, BuildsTheWindowShowsItAndDrawsTheFirstFrame) {
    Bench b;
    ASSERT_TRUE(b.pump());
    ASSERT_EQ(b.windows->windows.size(), 1u);
    const auto& w = *b.windows->windows[0];
    EXPECT_EQ(w.attrs.title, "prueba · orvane");
    EXPECT_EQ(w.attrs.width, 200u);
    EXPECT_EQ(w.attrs.height, 100u);
    EXPECT_FALSE(w.attrs.visible);  // made hidden, shown once the adapter exists
    EXPECT_TRUE(w.visible);
    EXPECT_EQ(C.inits, 1);
    EXPECT_EQ(C.views, 1);
    EXPECT_EQ(b.gpu->presents, 1);
    ASSERT_TRUE(b.state().render_cache.has_value());
    EXPECT_EQ(b.state().render_cache->mounted.nodes.size(), 3u);
}

TEST(Resume, TheModelComesAfterTheWindowAndItsGpuStackAndAnEarlyContextIsTaken) {
    Bench<> b;
    // A context brought up before the loop, as `run` does it, on the bench's fake GPU.
    auto hal = orvane_hal::Hal::begin_early().get();
    ASSERT_TRUE(hal.hal && *hal.hal);
    const auto device = (*hal.hal)->device;
    std::promise<orvane_hal::EarlyBringUp> ready;
    ready.set_value(std::move(hal));
    orvane_ui::RuntimeOptions op;
    op.hal = ready.get_future();
    b.rt.emplace(*b.loop, std::move(op));
    ASSERT_TRUE(b.pump());
    EXPECT_EQ(C.inits, 1);
    // init runs with the window's surface and renderer made, before the first frame.
    EXPECT_EQ(C.surfaces_at_init, 1);
    EXPECT_GT(C.modules_at_init, 0);
    EXPECT_EQ(C.present_at_init, 0);
    EXPECT_EQ(b.gpu->surfaces_created, 1);
    EXPECT_EQ(b.gpu->presents, 1);
    // The early context is the one the window draws with.
    EXPECT_EQ(b.state().hal->device, device);
}

TEST(Resume, SecondResumeIsIgnoredAndSuspendKeepsTheModel) {
    Bench b;
    b.pump();
    b.click(10, 10);
    b.pump();
    ASSERT_EQ(b.model().count, 1);
    b.windows->push(win::RawResume{});
    b.pump();
    EXPECT_EQ(b.windows->windows.size(), 1u);

    b.windows->push(win::RawSuspend{});
    b.pump();
    EXPECT_EQ(b.rt->state(), nullptr);
    ASSERT_TRUE(b.rt->kept_model().has_value());
    EXPECT_EQ(b.rt->kept_model()->count, 1);

    b.windows->push(win::RawResume{});
    b.pump();
    ASSERT_NE(b.rt->state(), nullptr);
    EXPECT_EQ(b.windows->windows.size(), 2u);  // a new window
    EXPECT_EQ(b.model().count, 1);
    EXPECT_EQ(C.inits, 1);
}

TEST(Events, ClickOnAViewDispatchesItsMessageAndRedraws) {
    Bench b;
    b.pump();
    const int views = C.views;
    b.click(50, 25);  // inside the 100x50 red box
    b.pump();
    EXPECT_EQ(b.model().count, 1);
    EXPECT_EQ(C.views, views + 1);  // the update invalidated the render: a full frame
    b.click(150, 80);               // outside every clickable node
    b.pump();
    EXPECT_EQ(b.model().count, 1);
    // A press on the box released elsewhere is no click.
    b.event(win::ev::CursorMoved{10, 10});
    b.event(win::ev::MouseInput{win::ElementState::Pressed, win::MouseButton::Left});
    b.event(win::ev::CursorMoved{150, 80});
    b.event(win::ev::MouseInput{win::ElementState::Released, win::MouseButton::Left});
    b.pump();
    EXPECT_EQ(b.model().count, 1);
}

TEST(Events, TwoClicksInOnePassBothLand) {
    Bench b;
    b.pump();
    b.click(10, 10);
    b.click(20, 20);  // no frame in between: hit-tested against the kept tree
    b.pump();
    EXPECT_EQ(b.model().count, 2);
}

TEST(Events, KeysGoThroughOnKey) {
    Bench b;
    b.pump();
    win::ev::KeyboardInput k;
    k.key = {false, "a"};
    k.text = "a";
    b.event(k);
    k.key = {true, "Enter"};
    b.event(k);
    k.state = win::ElementState::Released;
    b.event(k);
    b.pump();
    EXPECT_EQ(b.model().keys, (std::vector<std::string>{"a", "Enter"}));
}

TEST(Events, TouchActsAsOneFinger) {
    Bench b;
    b.pump();
    using P = win::TouchPhase;
    b.event(win::ev::Touch{1, P::Started, 10, 10});
    b.event(win::ev::Touch{2, P::Started, 150, 80});  // ignored while finger 1 is down
    b.event(win::ev::Touch{2, P::Ended, 150, 80});
    b.event(win::ev::Touch{1, P::Ended, 12, 12});
    b.pump();
    EXPECT_EQ(b.model().count, 1);
}

TEST(Events, FileDropNeedsAnOverride) {
    {
        Bench b;
        b.pump();
        b.event(win::ev::DroppedFile{"/tmp/x"});
        b.pump();
        EXPECT_EQ(C.updates, 0);
    }
    {
        Bench<AppDrop> b;
        b.pump();
        b.event(win::ev::DroppedFile{"/tmp/x"});
        b.pump();
        EXPECT_EQ(b.model().keys, (std::vector<std::string>{"archivo:/tmp/x"}));
    }
}

TEST(Events, CloseRequestEndsTheLoop) {
    Bench b;
    b.pump();
    b.event(win::ev::CloseRequested{});
    EXPECT_FALSE(b.pump());
}

TEST(Frame, UnchangedWindowIsPresentedAgainWithoutView) {
    Bench b;
    b.pump();
    const int views = C.views;
    const auto retained = orvane_ui::eventloop::perf::RETENIDOS.load();
    const int presents = b.gpu->presents;
    b.redraw();
    EXPECT_EQ(C.views, views);
    EXPECT_EQ(b.gpu->presents, presents + 1);
    EXPECT_EQ(orvane_ui::eventloop::perf::RETENIDOS.load(), retained + 1);

    // A resize turns the fast path off for the next frame.
    b.windows->windows[0]->size = {300, 120};
    b.event(win::ev::Resized{300, 120});
    b.pump();
    EXPECT_EQ(C.views, views + 1);
    EXPECT_EQ(b.state().last_width, 300u);
}

TEST(Frame, AChangedScaleFactorRedrawsTheWindow) {
    Bench b;
    b.pump();
    const int presents = b.gpu->presents;
    b.pump();
    ASSERT_EQ(b.gpu->presents, presents);  // nothing asked for a frame
    b.event(win::ev::ScaleFactorChanged{2.0});
    b.pump();
    EXPECT_EQ(b.gpu->presents, presents + 1);
}

TEST(Frame, AccessibilityTreeIsPushedOnRequestAndActionsClick) {
    Bench b;
    b.pump();
    EXPECT_TRUE(b.bridge->updates().empty());  // nobody listens yet
    b.bridge->request_initial_tree();
    b.pump();
    auto ups = b.bridge->updates();
    ASSERT_EQ(ups.size(), 1u);
    const auto& t = ups[0];
    ASSERT_EQ(t.nodes.size(), 4u);
    EXPECT_EQ(t.nodes[0].first, 1u);
    EXPECT_EQ(t.nodes[0].second.children, (std::vector<platform::a11y::NodeId>{1000}));
    EXPECT_EQ(t.nodes[1].second.children, (std::vector<platform::a11y::NodeId>{1001, 1002}));
    EXPECT_EQ(t.nodes[2].second.label, "sumar");
    EXPECT_TRUE(t.nodes[2].second.click);
    EXPECT_EQ(t.nodes[3].second.label, "0");
    b.bridge->request_action(1001, platform::a11y::Action::Click);
    b.pump();
    EXPECT_EQ(b.model().count, 1);
    EXPECT_EQ(b.bridge->updates().back().nodes[3].second.label, "1");  // the next frame pushed
}

TEST(Frame, TheTreeIsOfferedAfterFramesBuiltAnewOnlyAndNotWhileNobodyListens) {
    Bench b;
    b.pump();
    b.bridge->request_initial_tree();
    b.pump();
    ASSERT_EQ(b.bridge->updates().size(), 1u);
    b.redraw();  // the last scene again: no new tree
    EXPECT_EQ(b.bridge->updates().size(), 1u);
    b.rt->dispatch_model(Msg{Msg::K::Add, 2, {}});
    b.pump();
    EXPECT_EQ(b.bridge->updates().size(), 2u);
    b.bridge->deactivate();
    b.rt->dispatch_model(Msg{Msg::K::Add, 2, {}});
    b.pump();
    EXPECT_EQ(b.bridge->updates().size(), 2u);
}

namespace {

// A tab with only a positional click, a role container with one clickable child, one with
// two, and focusable nodes.
struct AppA11y : TestApp {
    static View<Msg> view(const TestModel& m) {
        ++C.views;
        auto tab = View<Msg>{}
                       .style(caja(40, 20))
                       .role(7)
                       .aria_label("libro")
                       .on_click_at([](float x, float y, float w, float h) -> std::optional<Msg> {
                           return Msg{Msg::K::Key, 0,
                                      std::to_string(int(x)) + "," + std::to_string(int(y)) + " " +
                                          std::to_string(int(w)) + "x" + std::to_string(int(h))};
                       });
        std::vector<View<Msg>> one;
        one.push_back(View<Msg>{}
                          .style(caja(30, 10))
                          .text("+", 10, {1, 1, 1, 1})
                          .on_click(Msg{Msg::K::Add, 1, {}}));
        std::vector<View<Msg>> two;
        two.push_back(View<Msg>{}.style(caja(10, 10)).on_click(Msg{Msg::K::Add, 10, {}}));
        two.push_back(View<Msg>{}.style(caja(10, 10)).on_click(Msg{Msg::K::Add, 100, {}}));
        std::vector<View<Msg>> h;
        h.push_back(std::move(tab));                                                    // 1001
        h.push_back(View<Msg>{}.style(caja(40, 20)).role(0).children(std::move(one)));  // 1002
        h.push_back(View<Msg>{}.style(caja(40, 20)).role(0).children(std::move(two)));  // 1004
        h.push_back(View<Msg>{}.style(caja(10, 10)).focus_id(7));                       // 1007
        h.push_back(View<Msg>{}
                        .style(caja(10, 10))
                        .text(std::to_string(m.count), 10, {1, 1, 1, 1}));  // 1008
        return View<Msg>{}.style(caja(200, 100)).children(std::move(h));
    }
};

}  // namespace

TEST(Frame, AccessibilityClicksFollowTheClickTargetRule) {
    Bench<AppA11y> b;
    b.pump();
    b.bridge->request_initial_tree();
    b.pump();
    const auto t = b.bridge->updates().at(0);
    EXPECT_TRUE(t.find(1001)->click);
    EXPECT_TRUE(t.find(1002)->click);
    EXPECT_FALSE(t.find(1004)->click);

    // The tab's positional callback runs at the centre of its 40 x 20 rectangle.
    b.bridge->request_action(1001, platform::a11y::Action::Click);
    b.pump();
    ASSERT_EQ(b.model().keys.size(), 1u);
    EXPECT_EQ(b.model().keys[0], "20,10 40x20");

    b.bridge->request_action(1002, platform::a11y::Action::Click);  // the child's message
    b.pump();
    EXPECT_EQ(b.model().count, 1);
    const int updates = C.updates;
    for (platform::a11y::NodeId id : {1004u, 1u, 999u, 1009u, 5000u}) {
        b.bridge->request_action(id, platform::a11y::Action::Click);
        b.pump();
    }
    EXPECT_EQ(C.updates, updates);
    EXPECT_EQ(b.model().count, 1);
}

TEST(Frame, TheFocusActionSetsTheFocusOrClearsIt) {
    Bench<AppA11y> b;
    b.pump();
    b.bridge->request_initial_tree();
    b.pump();
    b.bridge->request_action(1007, platform::a11y::Action::Focus);
    b.pump();
    EXPECT_EQ(b.state().focus, std::optional<std::uint64_t>(7));
    EXPECT_EQ(b.bridge->updates().back().focus, 1007u);
    b.bridge->request_action(1008, platform::a11y::Action::Focus);  // takes no focus
    b.pump();
    EXPECT_EQ(b.state().focus, std::nullopt);
    EXPECT_EQ(b.bridge->updates().back().focus, 1u);
}
