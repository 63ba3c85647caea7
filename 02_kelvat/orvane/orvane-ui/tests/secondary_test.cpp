// Secondary windows over the fake back ends: opened by key, brought forward, routed by window
// id, closed in any order, and given new surfaces when the GPU stack is rebuilt.
#include <gtest/gtest.h>

#include "orvane_ui/runtime.hpp"
#include "platform_gpu/fake.hpp"
#include "platform_window/fake.hpp"
#include "prueba/caja.hpp"

namespace gpu = platform::gpu;
namespace win = platform::window;
using orvane_compositor::View;

namespace {

using prueba::caja;

// The model is the list of what happened.
struct AppSec : orvane_ui::AppDefaults<std::vector<std::string>, std::string> {
    // Title and size of the main window only; each secondary gets the title and the 120x40 size
    // sent in its OpenWindow.
    static constexpr std::string_view TITULO = "principal";
    static constexpr std::uint32_t ANCHO = 200;
    static constexpr std::uint32_t ALTO = 100;
    static Model init(const orvane_ui::Handle<Msg>&) { return {}; }
    // The main view is one plain 200x100 box with no handlers, so no input in the main window
    // produces a message.
    static View<Msg> view(const Model&) { return View<Msg>{}.style(caja(200, 100)); }
    // A button on the left, a drag source (payload 4) in the middle, a drop target on the right.
    static View<Msg> view_secondary(const Model&) {
        std::vector<View<Msg>> h;
        h.push_back(View<Msg>{}.style(caja(40, 40)).on_click("boton"));
        // Gives "mueve" for a nonzero horizontal delta and "fin" for zero. The drag test expects
        // "fin" last, after the drop, so the closing call must carry dx 0.
        h.push_back(View<Msg>{}.style(caja(40, 40)).drag_payload(4).on_drag([](float dx, float) {
            return std::optional<Msg>(dx == 0 ? "fin" : "mueve");
        }));
        // Turns the drag payload into text, so a drop of the middle child's payload 4 logs
        // "soltado 4".
        h.push_back(View<Msg>{}.style(caja(40, 40)).on_drop([](std::uint64_t p) {
            return std::optional<Msg>("soltado " + std::to_string(p));
        }));
        return View<Msg>{}.style(caja(120, 40)).children(std::move(h));
    }
    // Appends each message, so the model is the ordered log that the tests compare as a whole.
    static Model update(Model m, Msg msg, const orvane_ui::Handle<Msg>&) {
        m.push_back(std::move(msg));
        return m;
    }
    // Releases give nothing, so a press and release of one key log a single entry. The tests send
    // ModifiersChanged before the key when they want the shift text.
    static std::optional<Msg> on_key(const Model&, const orvane_entrada::KeyEvent& k) {
        if (k.state != orvane_entrada::KeyState::Pressed) return std::nullopt;
        return std::string(k.modifiers.shift ? "tecla con shift" : "tecla");
    }
};

// gpu and windows are shared so the tests can read the fake back ends' counters and window list
// while the runtime uses them. loop and rt are optional so the constructor and destructor set
// their order of creation and teardown.
struct Bench {
    std::shared_ptr<gpu::fake::FakeGpu> gpu = std::make_shared<gpu::fake::FakeGpu>();
    std::shared_ptr<win::fake::FakeBackendState> windows =
        std::make_shared<win::fake::FakeBackendState>();
    std::optional<win::EventLoop> loop;
    std::optional<orvane_ui::Runtime<AppSec>> rt;
    std::shared_ptr<orvane_ui::Channel<std::string>> channel;

    // Clears the device-lost flag left by any earlier test and installs the fake GPU before the
    // runtime exists. It then takes the channel from the handle's Proxy alternative; std::get
    // throws if the handle holds another kind. The closing pump builds the main window, which is
    // why windows[0] is the main one.
    Bench() {
        orvane_hal::DEVICE_PERDIDO_GLOBAL = false;
        gpu::fake::install(gpu);
        loop.emplace(win::fake::make_backend(windows));
        rt.emplace(*loop);
        channel = std::get<orvane_ui::Handle<std::string>::Proxy>(rt->handle().kind).channel;
        loop->pump(*rt);
    }
    // The runtime is destroyed before the fake GPU is uninstalled. The flag is then cleared so the
    // next test starts with a working device.
    ~Bench() {
        rt.reset();
        gpu::fake::uninstall();
        orvane_hal::DEVICE_PERDIDO_GLOBAL = false;
    }
    void pump() { loop->pump(*rt); }
    // Only queues the request on the channel; the window appears on the next pump.
    void open(std::uint64_t key, std::string title = "sec") {
        channel->send({orvane_ui::user_events::OpenWindow{key, std::move(title), 120, 40}});
    }
    std::vector<std::uint64_t> keys() {
        std::vector<std::uint64_t> k;
        for (const auto& s : rt->secondaries()) k.push_back(s.key);
        return k;
    }
    // Dereferences state(), so this is valid only while the runtime is resumed.
    const std::vector<std::string>& model() { return *rt->state()->model; }
    void send(win::WindowId w, win::WindowEvent e) { windows->push_window_event(w, std::move(e)); }
};

}  // namespace

// The main window presents at start-up, and the secondary on opening and on its redraw request.
// The sum matching the fake GPU's count means each present was preceded by one pre-present on a
// single window.
TEST(Secondaries, EveryPresentOfEveryWindowIsAnnouncedToItsWindowFirst) {
    Bench b;
    b.open(5, "ventana cinco");
    b.pump();
    b.send(b.windows->windows[1]->id(), win::ev::RedrawRequested{});
    b.pump();
    ASSERT_EQ(b.windows->windows.size(), 2u);
    const int main_window = b.windows->windows[0]->pre_presents;
    const int secondary = b.windows->windows[1]->pre_presents;
    EXPECT_GE(main_window, 1);
    EXPECT_GE(secondary, 2);
    EXPECT_EQ(main_window + secondary, b.gpu->presents);
}

TEST(Secondaries, OpenRouteByWindowAndBringForwardAnOpenKey) {
    Bench b;
    const int presents = b.gpu->presents;
    b.open(5, "ventana cinco");
    b.pump();
    ASSERT_EQ(b.windows->windows.size(), 2u);
    const auto& w = *b.windows->windows[1];
    EXPECT_EQ(w.attrs.title, "ventana cinco");
    EXPECT_EQ(w.attrs.width, 120u);
    EXPECT_GT(b.gpu->presents, presents);  // drawn on its own redraw request
    ASSERT_TRUE(b.rt->secondaries()[0].cache.has_value());
    EXPECT_EQ(b.rt->secondaries()[0].cache->mounted.nodes.size(), 4u);

    // A second OpenWindow for key 5 opens nothing new: it raises the existing window and leaves
    // its title unchanged.
    b.open(5, "otro título");
    b.pump();
    EXPECT_EQ(b.windows->windows.size(), 2u);
    EXPECT_EQ(b.windows->windows[1]->raises, 1);
    EXPECT_EQ(b.windows->windows[1]->attrs.title, "ventana cinco");

    // A click in the secondary window reaches the shared model; the main window's state is
    // not the one hit-tested.
    b.send(2, win::ev::CursorMoved{10, 10});
    b.send(2, win::ev::MouseInput{win::ElementState::Pressed, win::MouseButton::Left});
    b.send(2, win::ev::MouseInput{win::ElementState::Released, win::MouseButton::Left});
    // The modifiers arrive before the key, so on_key sees shift held.
    win::Modifiers shift;
    shift.shift = true;
    b.send(2, win::ev::ModifiersChanged{shift});
    win::ev::KeyboardInput k;
    k.key = {false, "a"};
    b.send(2, k);
    b.pump();
    EXPECT_EQ(b.model(), (std::vector<std::string>{"boton", "tecla con shift"}));
    // Hit-testing and drag state for window 2 live on the secondary entry, not on the main state.
    EXPECT_FALSE(b.rt->state()->render_cache && b.rt->state()->drag);
}

TEST(Secondaries, ADragCarriesItsPayloadToTheDropTargetOfThatWindow) {
    Bench b;
    b.open(1);
    b.pump();
    // Window id 2 is the secondary here. (50, 10) falls on the middle drag source and (90, 12) on
    // the drop target of the row of 40-wide children.
    b.send(2, win::ev::CursorMoved{50, 10});
    b.send(2, win::ev::MouseInput{win::ElementState::Pressed, win::MouseButton::Left});
    b.send(2, win::ev::CursorMoved{90, 12});
    b.pump();
    // An active drag is kept per window: the secondary holds it while the main state has none.
    ASSERT_TRUE(b.rt->secondaries()[0].drag.has_value());
    EXPECT_FALSE(b.rt->state()->drag.has_value());
    b.send(2, win::ev::MouseInput{win::ElementState::Released, win::MouseButton::Left});
    b.pump();
    EXPECT_EQ(b.model(), (std::vector<std::string>{"mueve", "soltado 4", "fin"}));
}

// A new scale factor draws the window again at once, like a resize or a redraw request; the
// main window is not drawn for it.
TEST(Secondaries, AScaleFactorChangeDrawsTheWindowAgain) {
    Bench b;
    b.open(3);
    // The second pump lets the opening's draw finish before the counts are taken.
    b.pump();
    b.pump();
    ASSERT_EQ(b.windows->windows.size(), 2u);
    const auto& main_window = *b.windows->windows[0];
    const auto& secondary = *b.windows->windows[1];
    const int main_before = main_window.pre_presents, before = secondary.pre_presents;
    const int presents = b.gpu->presents;
    b.send(secondary.id(), win::ev::ScaleFactorChanged{2.0});
    b.pump();
    EXPECT_EQ(secondary.pre_presents, before + 1);
    EXPECT_EQ(main_window.pre_presents, main_before);
    EXPECT_EQ(b.gpu->presents, presents + 1);
}

// The runtime draws a secondary window by its index, and takes a message from it: update,
// then that window again. An index with no window draws nothing.
TEST(Secondaries, TheRuntimeDrawsAWindowAndTakesItsMessageByIndex) {
    Bench b;
    b.open(6);
    b.pump();
    ASSERT_EQ(b.windows->windows.size(), 2u);
    const auto& secondary = *b.windows->windows[1];
    const int before = secondary.pre_presents, presents = b.gpu->presents;
    b.rt->render_secondary(0);
    EXPECT_EQ(secondary.pre_presents, before + 1);
    b.rt->dispatch_and_render_secondary(0, std::string("desde la ventana"));
    EXPECT_EQ(b.model(), (std::vector<std::string>{"desde la ventana"}));
    EXPECT_EQ(secondary.pre_presents, before + 2);
    // Only one secondary is open, so index 1 draws nothing and the GPU count rises by just the two
    // draws of index 0.
    b.rt->render_secondary(1);
    EXPECT_EQ(b.gpu->presents, presents + 2);
}

TEST(Secondaries, ClosingOneOfThreeKeepsTheOthersInOrder) {
    Bench b;
    for (std::uint64_t k : {7, 8, 9}) b.open(k);
    b.pump();
    EXPECT_EQ(b.keys(), (std::vector<std::uint64_t>{7, 8, 9}));
    b.channel->send({orvane_ui::user_events::CloseWindow{8}});
    b.channel->send({orvane_ui::user_events::CloseWindow{42}});  // no such window: nothing
    b.pump();
    EXPECT_EQ(b.keys(), (std::vector<std::uint64_t>{7, 9}));
    // The main window has id 1 and keys 7, 8 and 9 got ids 2, 3 and 4, so id 4 is key 9. Its close
    // removes only that entry.
    b.send(4, win::ev::CloseRequested{});  // the window's own close button
    EXPECT_TRUE(b.loop->pump(*b.rt));      // the program goes on
    EXPECT_EQ(b.keys(), (std::vector<std::uint64_t>{7}));
}

TEST(Secondaries, AGpuRebuildGivesEveryWindowANewSurfaceAndASuspendClosesThem) {
    Bench b;
    b.open(1);
    b.open(2);
    b.pump();
    // The device is marked lost and stderr is captured across the next frames. The runtime must
    // report a rebuild that names both secondaries.
    orvane_hal::DEVICE_PERDIDO_GLOBAL = true;
    b.rt->dispatch_model("x");
    testing::internal::CaptureStderr();
    b.pump();
    b.rt->state()->window->request_redraw();
    b.pump();
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("orvane-ui: stack GPU reconstruido tras DeviceLost "
                          "(device+surface+renderer+compositores+2 secundaria/s)."),
              std::string::npos)
        << output;
    b.pump();  // both windows draw again on the new device
    for (const auto& s : b.rt->secondaries()) EXPECT_TRUE(s.cache.has_value());

    // A suspend drops every secondary window along with the main state.
    b.windows->push(win::RawSuspend{});
    b.pump();
    EXPECT_TRUE(b.rt->secondaries().empty());
}
