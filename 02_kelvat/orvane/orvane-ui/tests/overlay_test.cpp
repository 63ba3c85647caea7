// What the pointer reaches and when, over the fake back ends: input over the overlay view goes to
// the overlay, a press's steps come in their order, hover follows what the frame draws, and a
// held-back wheel waits for a frame that has a tree. Time is the runtime's clock, moved here.
#include <gtest/gtest.h>

#include <algorithm>

#include "prueba/canvas.hpp"
#include "test_bench.hpp"

namespace gpu = platform::gpu;
namespace win = platform::window;
using namespace std::chrono_literals;
using orvane_compositor::View;

namespace {

using prueba::caja;
using Msg = std::string;
using Clock = std::chrono::steady_clock;

constexpr platform::vector::Color BLUE{0, 0, 1, 1}, GREEN{0, 1, 0, 1};

struct TestModel {
    bool overlay = false;
    bool overlay_apart = false;  // the overlay's box beside the main view's, not over it
    bool farther_than = false;   // the hero box at its far place
    std::vector<std::string> log;
};

// One box under the pointer's corner, answering every kind of input with its own name.
View<Msg> responding_box(const std::string& name, const std::string& letters,
                         platform::vector::Color hover,
                         orvane_compositor::Style style = caja(100, 50)) {
    using O = std::optional<Msg>;
    return View<Msg>{}
        .style(std::move(style))
        .on_click(Msg("clic-" + name))
        .hover_background(hover)
        .on_pointer_enter(Msg("entra-" + name))
        .on_pointer_leave(Msg("sale-" + name))
        .on_scroll([name](float, float) -> O { return "rueda-" + name; })
        .on_zoom([name](std::uint8_t, float, float, float) -> O { return "zoom-" + name; })
        .on_gesture([name](std::uint8_t, float, float, float) -> O { return "giro-" + name; })
        .on_middle_click(Msg("medio-" + name))
        .children([&] {
            std::vector<View<Msg>> h;
            h.push_back(View<Msg>{}
                            .style(caja(80, 20))
                            .text(letters, 12, {1, 1, 1, 1})
                            .selectable(name == "encima" ? 2 : 1));
            return h;
        }());
}

struct App : orvane_ui::AppDefaults<TestModel, Msg> {
    static constexpr std::string_view TITULO = "prueba · superpuesta";
    static constexpr std::uint32_t ANCHO = 300;
    static constexpr std::uint32_t ALTO = 200;
    static TestModel init(const orvane_ui::Handle<Msg>&) { return {}; }
    static View<Msg> view(const TestModel& m) {
        std::vector<View<Msg>> children;
        children.push_back(responding_box("debajo", "xxxxxxxx", BLUE));
        // A box that flies between two places, hovered where it is drawn.
        orvane_compositor::Style s = caja(40, 40);
        s.position = platform::flex::Position::Absolute;
        s.inset.left = platform::flex::Dimension::points(m.farther_than ? 240.0f : 0.0f);
        s.inset.top = platform::flex::Dimension::points(150);
        children.push_back(View<Msg>{}
                               .style(s)
                               .hover_background({1, 0, 0, 1})
                               .on_pointer_enter(Msg("entra-heroe"))
                               .hero({9, orvane_compositor::anim::ease_out_cubic, 100ms}));
        return View<Msg>{}.style(caja(300, 200)).children(std::move(children));
    }
    static std::optional<View<Msg>> view_overlay(const TestModel& m) {
        if (!m.overlay) return std::nullopt;
        orvane_compositor::Style s = caja(100, 50);
        if (m.overlay_apart) {
            s.position = platform::flex::Position::Absolute;
            s.inset.left = platform::flex::Dimension::points(150);
        }
        std::vector<View<Msg>> h;
        h.push_back(responding_box("encima", "oooooooo", GREEN, std::move(s)));
        return View<Msg>{}.style(caja(300, 200)).children(std::move(h));
    }
    static TestModel update(TestModel m, Msg msg, const orvane_ui::Handle<Msg>&) {
        if (msg == "lejos") m.farther_than = true;
        m.log.push_back(std::move(msg));
        return m;
    }
    static std::optional<Msg> on_key(const TestModel&, const orvane_entrada::KeyEvent&) {
        return std::nullopt;
    }
};

struct Bench : prueba::Bench<App> {
    Clock::time_point now = Clock::now();

    explicit Bench(bool overlay = false) {
        pump();
        st().clock = [this] { return now; };
        st().model->overlay = overlay;
        st().invalidar_render();
        redraw();
    }
    orvane_ui::RuntimeState<App>& st() { return state(); }
    const std::vector<std::string>& log() { return st().model->log; }
    void move_to(double x, double y) { event(win::ev::CursorMoved{x, y}); }
    void button(bool presses, win::MouseButton b = win::MouseButton::Left) {
        event(win::ev::MouseInput{
            presses ? win::ElementState::Pressed : win::ElementState::Released, b});
    }
    bool record(const std::string& s) {
        return std::find(log().begin(), log().end(), s) != log().end();
    }
};

win::ev::KeyboardInput ctrl_c() {
    win::ev::KeyboardInput k;
    k.key = {false, "c"};
    k.text = "c";
    k.modifiers.control = true;
    return k;
}

}  // namespace

// Each kind of pointer input at a point where the overlay lies over a main-view node reaches
// the overlay's node, and the main view's one without an overlay.
TEST(OverlayNodes, PointerInputOverTheOverlayReachesTheOverlay) {
    struct Case {
        const char* name;
        void (*act)(Bench&);
    };
    const Case cases[] = {
        {"clic",
         [](Bench& b) {
             b.button(true);
             b.button(false);
         }},
        {"entra", [](Bench& b) { b.move_to(31, 31); }},
        {"rueda",
         [](Bench& b) {
             b.event(win::ev::MouseWheel{0, -1, false});
         }},
        {"zoom",
         [](Bench& b) {
             b.event(win::ev::ModifiersChanged{{false, true, false, false}});
             b.event(win::ev::MouseWheel{0, -1, false});
         }},
        {"giro",
         [](Bench& b) {
             b.event(win::ev::RotationGesture{90, win::GesturePhase::Changed});
         }},
        {"medio", [](Bench& b) { b.button(true, win::MouseButton::Middle); }},
    };
    for (const bool overlay : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (overlay ? " con overlay" : " sin overlay"));
            Bench b(overlay);
            b.move_to(90, 40);  // inside the box, outside its text
            b.pump();
            c.act(b);
            b.pump();
            b.pump();
            const std::string who = overlay ? "encima" : "debajo";
            const std::string other = overlay ? "debajo" : "encima";
            EXPECT_TRUE(b.record(std::string(c.name) + "-" + who));
            EXPECT_FALSE(b.record(std::string(c.name) + "-" + other));
        }
    }
}

// Where the overlay covers a hoverable node of the main view, the frame paints the overlay's
// node as hovered, the one the pointer's hover found, and not the node beneath it.
TEST(OverlayNodes, TheFramePaintsTheHoverThePointerFound) {
    for (const bool overlay : {true, false}) {
        SCOPED_TRACE(overlay ? "con overlay" : "sin overlay");
        Bench b(overlay);
        b.move_to(90, 40);  // inside both boxes, outside their text
        b.pump();
        EXPECT_TRUE(b.record(overlay ? "entra-encima" : "entra-debajo"));
        b.st().invalidar_render();
        b.redraw();
        const prueba::Rgba seen = prueba::draw_on_cpu(b.st().scene, 300, 200).at(90, 40);
        EXPECT_EQ(seen, overlay ? (prueba::Rgba{0, 255, 0, 255}) : (prueba::Rgba{0, 0, 255, 255}));
    }
}

// The main view's box and the overlay's, side by side, have the same index in their trees:
// moving from one to the other leaves the first and enters the second, each message from its
// own node, in that order.
TEST(OverlayNodes, HoverCrossesBetweenTreesAtTheSameIndex) {
    Bench b(true);
    b.st().model->overlay_apart = true;
    b.st().invalidar_render();
    b.redraw();
    struct Step {
        double x;
        bool overlay;
        std::vector<std::string> messages;
    };
    const Step steps[] = {
        {90, false, {"entra-debajo"}},
        {200, true, {"sale-debajo", "entra-encima"}},
        {90, false, {"sale-encima", "entra-debajo"}},
    };
    std::optional<std::size_t> index;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.x);
        const std::size_t before = b.log().size();
        b.move_to(s.x, 40);  // inside a box, outside its text
        b.pump();
        const std::vector<std::string> got(b.log().begin() + std::ptrdiff_t(before), b.log().end());
        EXPECT_EQ(got, s.messages);
        ASSERT_TRUE(b.st().hover.has_value());
        EXPECT_EQ(b.st().hover->overlay, s.overlay);
        if (index) {
            EXPECT_EQ(b.st().hover->index, *index);  // the case this is about
        }
        index = b.st().hover->index;
    }
}

// Text selected in the overlay is what the copy shortcut copies.
TEST(OverlayNodes, CopyTakesTheOverlaysSelection) {
    for (const bool overlay : {true, false}) {
        SCOPED_TRACE(overlay ? "con overlay" : "sin overlay");
        Bench b(overlay);
        b.move_to(2, 5);
        b.button(true);
        b.pump();
        b.move_to(70, 5);
        b.pump();
        b.button(false);
        b.event(win::ev::ModifiersChanged{{false, true, false, false}});
        b.event(ctrl_c());
        b.pump();
        const std::string& copied = b.windows->clipboard;
        ASSERT_FALSE(copied.empty());
        EXPECT_EQ(copied, std::string(copied.size(), overlay ? 'o' : 'x'));
    }
}

// A hero box flying to the pointer is hovered only once it is drawn under it.
TEST(OverlayNodes, AFlyingBoxIsHoveredOnlyWhereItIsDrawn) {
    Bench b;
    b.move_to(255, 165);  // where the box lands, far from where it starts
    b.pump();
    EXPECT_FALSE(b.st().hover.has_value());
    b.rt->dispatch_model("lejos");
    b.pump();
    const auto nodes = [&] { return b.st().render_cache->mounted.nodes.size(); };
    ASSERT_GT(nodes(), 0u);
    // The first frame of the flight draws the box over its old place.
    b.move_to(256, 165);
    b.pump();
    EXPECT_FALSE(b.record("entra-heroe"));
    // Past the flight's length it is drawn, and hovered, under the pointer.
    b.now += 150ms;
    b.st().window->request_redraw();
    b.pump();
    b.move_to(255, 165);
    b.pump();
    EXPECT_TRUE(b.record("entra-heroe"));
}

// A wheel turned before any tree exists waits through a frame whose acquire fails.
TEST(OverlayNodes, AHeldBackWheelSurvivesAFailedAcquire) {
    Bench b;
    b.move_to(90, 40);
    b.pump();
    b.st().invalidar_render();
    b.gpu->acquire_answers = {gpu::AcquireStatus::Timeout};
    b.event(win::ev::MouseWheel{0, -1, false});
    b.pump();
    EXPECT_FALSE(b.record("rueda-debajo"));
    ASSERT_TRUE(b.st().pending_wheel.has_value());
    b.st().window->request_redraw();
    b.pump();
    EXPECT_TRUE(b.record("rueda-debajo"));
    EXPECT_FALSE(b.st().pending_wheel.has_value());
}
