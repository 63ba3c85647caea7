// Secondary windows over the fake back ends: opened by key, brought forward, routed by window
// id, closed in any order, and given new surfaces when the GPU stack is rebuilt.
#include <gtest/gtest.h>

#include "prueba/caja.hpp"
#include "orvane_ui/runtime.hpp"
#include "platform_gpu/fake.hpp"
#include "platform_window/fake.hpp"

namespace gpu = platform::gpu;
namespace win = platform::window;
using orvane_compositor::View;

namespace {

using prueba::caja;

// The model is the list of what happened.
struct AppSec : orvane_ui::AppDefaults<std::vector<std::string>, std::string> {
    // Main window title and size; secondaries take theirs from OpenWindow.
    static constexpr std::string_view TITULO = "principal";
    static constexpr std::uint32_t ANCHO = 200;
    static constexpr std::uint32_t ALTO = 100;
    static Model init(const orvane_ui::Handle<Msg>&) { return {}; }
    // No handlers in the main view, so input there yields no message.
    static View<Msg> view(const Model&) { return View<Msg>{}.style(caja(200, 100)); }
    // A button on the left, a drag source (payload 4) in the middle, a drop target on the right.
    static View<Msg> view_secondary(const Model&) {
        std::vector<View<Msg>> h;
        h.push_back(View<Msg>{}.style(caja(40, 40)).on_click("boton"));
        // A nonzero dx logs "mueve" and a zero dx logs "fin"; the drag test expects "fin" after
        // the drop.
        h.push_back(View<Msg>{}.style(caja(40, 40)).drag_payload(4).on_drag([](float dx, float) {
            return std::optional<Msg>(dx == 0 ? "fin" : "mueve");
        }));
        // Payload 4 from the middle child becomes "soltado 4".
        h.push_back(View<Msg>{}.style(caja(40, 40)).on_drop([](std::uint64_t p) {
            return std::optional<Msg>("soltado " + std::to_string(p));
        }));
        return View<Msg>{}.style(caja(120, 40)).children(std::move(h));
    }
    // Appends each message, keeping the model an ordered log.
    static Model update(Model m, Msg msg, const orvane_ui::Handle<Msg>&) {
        m.push_back(std::move(msg));
        return m;
    }
    // Only key presses log; the shift modifier decides which text.
    static std::optional<Msg> on_key(const Model&, const orvane_entrada::KeyEvent& k) {
        if (k.state != orvane_entrada::KeyState::Pressed) return std::nullopt;
        return std::string(k.modifiers.shift ? "tecla con shift" : "tecla");
    }
};

// Shared back ends let the tests read the fake counters and windows. The optional loop and rt fix
// the order of construction and teardown.
struct Banco {
    std::shared_ptr<gpu::fake::FakeGpu> gpu = std::make_shared<gpu::fake::FakeGpu>();
    std::shared_ptr<win::fake::FakeBackendState> ventanas =
        std::make_shared<win::fake::FakeBackendState>();
    std::optional<win::EventLoop> loop;
    std::optional<orvane_ui::Runtime<AppSec>> rt;
    std::shared_ptr<orvane_ui::Canal<std::string>> canal;

    // Clears the device-lost flag, installs the fake GPU before the runtime, and takes canal from
    // the handle's Proxy alternative. It pumps once so windows[0] is the main window.
    Banco() {
        orvane_hal::DEVICE_PERDIDO_GLOBAL = false;
        gpu::fake::install(gpu);
        loop.emplace(win::fake::make_backend(ventanas));
        rt.emplace(*loop);
        canal = std::get<orvane_ui::Handle<std::string>::Proxy>(rt->handle().kind).canal;
        loop->pump(*rt);
    }
    // Runtime first, then the fake GPU, then the flag, so nothing outlives what it draws with.
    ~Banco() {
        rt.reset();
        gpu::fake::uninstall();
        orvane_hal::DEVICE_PERDIDO_GLOBAL = false;
    }
    void pump() { loop->pump(*rt); }
    // Queues an OpenWindow of 120x40; the window opens on the next pump.
    void abrir(std::uint64_t key, std::string titulo = "sec") {
        canal->send({orvane_ui::ue::OpenWindow{key, std::move(titulo), 120, 40}});
    }
    std::vector<std::uint64_t> claves() {
        std::vector<std::uint64_t> k;
        for (const auto& s : rt->secondaries()) k.push_back(s.key);
        return k;
    }
    // Valid only while the runtime is resumed.
    const std::vector<std::string>& modelo() { return *rt->state()->model; }
    void en(win::WindowId w, win::WindowEvent e) { ventanas->push_window_event(w, std::move(e)); }
};

}  // namespace

TEST(Secundarias, EveryPresentOfEveryWindowIsAnnouncedToItsWindowFirst) {
    Banco b;
    b.abrir(5, "ventana cinco");
    b.pump();
    b.en(b.ventanas->windows[1]->id(), win::ev::RedrawRequested{});
    b.pump();
    ASSERT_EQ(b.ventanas->windows.size(), 2u);
    const int principal = b.ventanas->windows[0]->pre_presents;
    const int secundaria = b.ventanas->windows[1]->pre_presents;
    EXPECT_GE(principal, 1);
    EXPECT_GE(secundaria, 2);
    // The two counts add up to the GPU's presents: each present is announced on exactly one
    // window.
    EXPECT_EQ(principal + secundaria, b.gpu->presents);
}

TEST(Secundarias, OpenRouteByWindowAndBringForwardAnOpenKey) {
    Banco b;
    const int presents = b.gpu->presents;
    b.abrir(5, "ventana cinco");
    b.pump();
    ASSERT_EQ(b.ventanas->windows.size(), 2u);
    const auto& w = *b.ventanas->windows[1];
    EXPECT_EQ(w.attrs.title, "ventana cinco");
    EXPECT_EQ(w.attrs.width, 120u);
    EXPECT_GT(b.gpu->presents, presents);  // drawn on its own redraw request
    ASSERT_TRUE(b.rt->secondaries()[0].cache.has_value());
    EXPECT_EQ(b.rt->secondaries()[0].cache->mounted.nodes.size(), 4u);

    // The same key again raises the open window instead of replacing it, and the window keeps its
    // title.
    b.abrir(5, "otro título");
    b.pump();
    EXPECT_EQ(b.ventanas->windows.size(), 2u);
    EXPECT_EQ(b.ventanas->windows[1]->raises, 1);
    EXPECT_EQ(b.ventanas->windows[1]->attrs.title, "ventana cinco");

    // A click in the secondary window reaches the shared model; the main window's state is
    // not the one hit-tested.
    b.en(2, win::ev::CursorMoved{10, 10});
    b.en(2, win::ev::MouseInput{win::ElementState::Pressed, win::MouseButton::Left});
    b.en(2, win::ev::MouseInput{win::ElementState::Released, win::MouseButton::Left});
    // Shift is set before the key, so on_key logs "tecla con shift".
    win::Modifiers shift;
    shift.shift = true;
    b.en(2, win::ev::ModifiersChanged{shift});
    win::ev::KeyboardInput k;
    k.key = {false, "a"};
    b.en(2, k);
    b.pump();
    EXPECT_EQ(b.modelo(), (std::vector<std::string>{"boton", "tecla con shift"}));
    EXPECT_FALSE(b.rt->state()->render_cache && b.rt->state()->drag);
}

TEST(Secundarias, ADragCarriesItsPayloadToTheDropTargetOfThatWindow) {
    Banco b;
    b.abrir(1);
    b.pump();
    // Id 2 is the only secondary. (50, 10) is on the drag source and (90, 12) on the drop target.
    b.en(2, win::ev::CursorMoved{50, 10});
    b.en(2, win::ev::MouseInput{win::ElementState::Pressed, win::MouseButton::Left});
    b.en(2, win::ev::CursorMoved{90, 12});
    b.pump();
    // Drag state is kept on the secondary, not on the main state.
    ASSERT_TRUE(b.rt->secondaries()[0].drag.has_value());
    EXPECT_FALSE(b.rt->state()->drag.has_value());
    b.en(2, win::ev::MouseInput{win::ElementState::Released, win::MouseButton::Left});
    b.pump();
    EXPECT_EQ(b.modelo(), (std::vector<std::string>{"mueve", "soltado 4", "fin"}));
}

TEST(Secundarias, ClosingOneOfThreeKeepsTheOthersInOrder) {
    Banco b;
    for (std::uint64_t k : {7, 8, 9}) b.abrir(k);
    b.pump();
    EXPECT_EQ(b.claves(), (std::vector<std::uint64_t>{7, 8, 9}));
    b.canal->send({orvane_ui::ue::CloseWindow{8}});
    b.canal->send({orvane_ui::ue::CloseWindow{42}});  // no such window: nothing
    b.pump();
    EXPECT_EQ(b.claves(), (std::vector<std::uint64_t>{7, 9}));
    // Id 4 is key 9's window, and closing it keeps the loop running.
    b.en(4, win::ev::CloseRequested{});  // the window's own close button
    EXPECT_TRUE(b.loop->pump(*b.rt));    // the program goes on
    EXPECT_EQ(b.claves(), (std::vector<std::uint64_t>{7}));
}

TEST(Secundarias, AGpuRebuildGivesEveryWindowANewSurfaceAndASuspendClosesThem) {
    Banco b;
    b.abrir(1);
    b.abrir(2);
    b.pump();
    // With the flag set, the next frames rebuild the GPU stack, and stderr must name both
    // secondaries.
    orvane_hal::DEVICE_PERDIDO_GLOBAL = true;
    b.rt->entregar("x");
    testing::internal::CaptureStderr();
    b.pump();
    b.rt->state()->window->request_redraw();
    b.pump();
    const std::string salida = testing::internal::GetCapturedStderr();
    EXPECT_NE(salida.find("orvane-ui: stack GPU reconstruido tras DeviceLost "
                          "(device+surface+renderer+compositores+2 secundaria/s)."),
              std::string::npos)
        << salida;
    b.pump();  // both windows draw again on the new device
    for (const auto& s : b.rt->secondaries()) EXPECT_TRUE(s.cache.has_value());

    // Suspending closes all secondaries.
    b.ventanas->push(win::RawSuspend{});
    b.pump();
    EXPECT_TRUE(b.rt->secondaries().empty());
}
