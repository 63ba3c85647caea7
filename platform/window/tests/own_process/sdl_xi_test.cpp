// The SDL back end on a private X server: what it reads from the input extension beside SDL.
// Xvfb's pointers have no scroll valuators and no touchpad gestures, so those events are built
// here as the server sends them and go through SDL's own queue, as the server's do.
// GoogleTest before Xlib, whose macros (None, Status) would rename its types.
#include <gtest/gtest.h>
// clang-format off
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/extensions/XInput2.h>
// clang-format on

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform_window/window.hpp"
#include "support/xvfb.hpp"

using namespace platform::window;

namespace {

struct Recorder : Handler {
    std::vector<std::pair<WindowId, WindowEvent>> events;
    void resumed(EventLoop&) override {}
    void suspended(EventLoop&) override {}
    void window_event(EventLoop&, WindowId w, const WindowEvent& e) override {
        if (!std::holds_alternative<ev::RedrawRequested>(e)) events.emplace_back(w, e);
    }
    void user_wake(EventLoop&) override {}
    void about_to_wait(EventLoop&) override {}
    // The wheel and pinch events delivered since the last call.
    std::vector<std::pair<WindowId, WindowEvent>> take() {
        std::vector<std::pair<WindowId, WindowEvent>> r;
        for (auto& e : events)
            if (std::holds_alternative<ev::MouseWheel>(e.second) ||
                std::holds_alternative<ev::PinchGesture>(e.second))
                r.push_back(e);
        events.clear();
        return r;
    }
};

struct X {
    Display* d = nullptr;
    ::Window w = 0;
    int opcode = 0;
};

X x_of(const platform::window::Window& w) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    X x;
    if (!SDL_GetWindowWMInfo(w.sdl_window(), &info)) return x;
    x.d = info.info.x11.display;
    x.w = info.info.x11.window;
    int ev = 0, err = 0;
    XQueryExtension(x.d, "XInputExtension", &x.opcode, &ev, &err);
    return x;
}

// An event of the extension, handed to SDL's queue as its X11 driver hands the server's.
void push_xi(const X& x, int evtype, void* data) {
    SDL_SysWMmsg msg{};
    SDL_VERSION(&msg.version);
    msg.subsystem = SDL_SYSWM_X11;
    XGenericEventCookie& c = msg.msg.x11.event.xcookie;
    c.type = GenericEvent;
    c.display = x.d;
    c.extension = x.opcode;
    c.evtype = evtype;
    c.data = data;
    SDL_Event e{};
    e.type = SDL_SYSWMEVENT;
    e.syswm.msg = &msg;
    SDL_PushEvent(&e);
}

void switch_device(const X& x, int source, std::vector<XIAnyClassInfo*> classes) {
    XIDeviceChangedEvent c{};
    c.evtype = XI_DeviceChanged;
    c.deviceid = 2;
    c.sourceid = source;
    c.reason = XISlaveSwitch;
    c.num_classes = int(classes.size());
    c.classes = classes.data();
    push_xi(x, XI_DeviceChanged, &c);
}

void scroll_vertical(const X& x, int source, double value) {
    unsigned char mask[1] = {0};
    XISetMask(mask, 3);
    double values[1] = {value};
    XIDeviceEvent m{};
    m.evtype = XI_Motion;
    m.deviceid = 2;
    m.sourceid = source;
    m.event = x.w;
    m.valuators = {1, mask, values};
    push_xi(x, XI_Motion, &m);
}

void sdl_wheel(const platform::window::Window& w, float y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = Uint32(w.id());
    e.wheel.y = int(y);
    e.wheel.preciseY = y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

}  // namespace

class SdlXi : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        xvfb = new platform::gpu::test_support::Xvfb();
        if (!xvfb->ok()) return;
        auto l = EventLoop::create_sdl();
        if (l) loop = new EventLoop(std::move(*l));
    }
    static void TearDownTestSuite() {
        delete loop;
        loop = nullptr;
        delete xvfb;
    }
    void SetUp() override {
        if (!loop) GTEST_SKIP() << "no X server";
    }
    static inline platform::gpu::test_support::Xvfb* xvfb = nullptr;
    static inline EventLoop* loop = nullptr;
};

TEST_F(SdlXi, TheWindowKeepsSdlsOwnSelectionBesideTheGestures) {
    auto w = *loop->create_window({"xi", 100, 80, true, false});
    const X x = x_of(*w);
    int n = 0;
    XIEventMask* m = XIGetSelectedEvents(x.d, x.w, &n);
    ASSERT_NE(m, nullptr);
    bool touch = false, motion = false, pinch = false, change = false;
    for (int i = 0; i < n; ++i)
        if (m[i].deviceid == XIAllMasterDevices) {
            touch = XIMaskIsSet(m[i].mask, XI_TouchBegin);
            motion = XIMaskIsSet(m[i].mask, XI_Motion);
            pinch = XIMaskIsSet(m[i].mask, XI_GesturePinchUpdate);
            change = XIMaskIsSet(m[i].mask, XI_DeviceChanged);
        }
    XFree(m);
    EXPECT_TRUE(touch);  // SDL's touch screens
    EXPECT_TRUE(motion);
    EXPECT_TRUE(pinch);
    EXPECT_TRUE(change);
}

TEST_F(SdlXi, PreciseScrollingArrivesInPixelsAndIsNotCountedTwice) {
    auto w = *loop->create_window({"xi", 100, 80, true, false});
    const X x = x_of(*w);
    Recorder r;
    loop->pump(r);
    r.take();
    XIScrollClassInfo v{XIScrollClass, 42, 3, XIScrollTypeVertical, 15.0, 0};
    switch_device(x, 42, {reinterpret_cast<XIAnyClassInfo*>(&v)});
    scroll_vertical(x, 42, 1000);
    scroll_vertical(x, 42, 1007.5);  // half a step down
    sdl_wheel(*w, -1);               // the server's legacy copy of it
    loop->pump(r);
    auto e = r.take();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].first, w->id());
    const auto& wheel = std::get<ev::MouseWheel>(e[0].second);
    EXPECT_TRUE(wheel.pixels);
    EXPECT_DOUBLE_EQ(wheel.dy, -10);

    // A mouse without scroll valuators: its wheel comes through SDL, in lines.
    switch_device(x, 6, {});
    loop->pump(r);
    sdl_wheel(*w, 1);
    loop->pump(r);
    e = r.take();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_FALSE(std::get<ev::MouseWheel>(e[0].second).pixels);
    EXPECT_DOUBLE_EQ(std::get<ev::MouseWheel>(e[0].second).dy, 1);
}

TEST_F(SdlXi, AWheelClickOfTheServersOwnPointerArrivesOnceInLines) {
    if (platform::gpu::test_support::salida("command -v xdotool").empty())
        GTEST_SKIP() << "xdotool no instalado";
    auto w = *loop->create_window({"rueda", 100, 80, true, false});
    const X x = x_of(*w);
    Recorder r;
    const std::string xid = std::to_string(x.w);
    // The pointer enters the window through the X server, which then drives it.
    for (int i = 0; i < 50; ++i) {
        loop->pump(r);
        platform::gpu::test_support::salida("xdotool mousemove --window " + xid + " 40 30");
        loop->pump(r);
        if (std::any_of(r.events.begin(), r.events.end(), [&](const auto& e) {
                return e.first == w->id() && std::holds_alternative<ev::CursorMoved>(e.second);
            }))
            break;
        SDL_Delay(20);
    }
    r.take();
    platform::gpu::test_support::salida("xdotool click 4");  // up, one click
    std::vector<std::pair<WindowId, WindowEvent>> e;
    for (int i = 0; i < 50 && e.empty(); ++i) {
        SDL_Delay(20);
        loop->pump(r);
        e = r.take();
    }
    // Xvfb's pointers have no scroll valuators: the click is SDL's, in whole lines, once.
    SDL_Delay(100);
    loop->pump(r);
    for (auto& m : r.take()) e.push_back(m);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].first, w->id());
    const auto& wheel = std::get<ev::MouseWheel>(e[0].second);
    EXPECT_FALSE(wheel.pixels);
    EXPECT_DOUBLE_EQ(wheel.dy, 1);
}

TEST_F(SdlXi, AClosedWindowIsForgottenByTheGestureMap) {
    auto a = *loop->create_window({"a", 100, 80, true, false});
    auto b = *loop->create_window({"b", 100, 80, true, false});
    const X xa = x_of(*a), xb = x_of(*b);
    Recorder r;
    loop->pump(r);
    r.take();
    b.reset();
    for (const X* x : {&xb, &xa}) {
        XIGesturePinchEvent p{};
        p.evtype = XI_GesturePinchBegin;
        p.deviceid = 2;
        p.event = x->w;
        p.scale = 1.0;
        push_xi(*x, XI_GesturePinchBegin, &p);
    }
    loop->pump(r);
    const auto e = r.take();
    // Only the open window's pinch: the closed one's is not sent on under a stale id.
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].first, a->id());
}
