// Pointer, keyboard and gesture input of the main window over the fake back ends: held taps,
// double taps, long presses, drags and drops, hover, selection and copy, Tab focus, key
// repeat, gestures and the loop's wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "orvane_ui/runtime.hpp"
#include "platform_gpu/fake.hpp"
#include "platform_window/fake.hpp"
#include "prueba/caja.hpp"

namespace gpu = platform::gpu;
namespace win = platform::window;
using namespace std::chrono_literals;
using orvane_compositor::View;
using orvane_ui::Handle;

namespace {

using prueba::caja;

// One message type for every handler: a tag naming the node and handler, and up to four numbers
// the handler filled in. Examples are a local point and the node size, or a move delta and the
// press point.
struct Msg {
    std::string s;
    float a = 0, b = 0, c = 0, d = 0;
};
// Floats are compared exactly, so expectations must hold the exact values. Tests use EXPECT_NEAR
// where a value comes from arithmetic.
bool operator==(const Msg& x, const Msg& y) {
    return x.s == y.s && x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d;
}
std::ostream& operator<<(std::ostream& o, const Msg& m) {
    return o << m.s << "(" << m.a << "," << m.b << "," << m.c << "," << m.d << ")";
}

// update appends every message, so `log` is the full delivery order that the tests read.
struct TestModel {
    std::vector<Msg> log;
};

using Opt = std::optional<Msg>;
// Makes a positional handler that tags its four numbers with `s`. The same handler serves clicks,
// moves and drags.
auto pos(std::string s) {
    return [s](float a, float b, float c, float d) -> Opt { return Msg{s, a, b, c, d}; };
}

// Two rows of 100 × 50 boxes in a 400 × 100 window:
//   A click, double tap, hover, cursor 1 | B draggable from its press, payload 7, position
//   click, focus 1 | C fling drag, long press | D drop target, focus 2
//   E click with an exclusive double tap | F right, middle, pointer move, focus 3
//   G selectable text | H zoom and gesture
struct AppInput : orvane_ui::AppDefaults<TestModel, Msg> {
    static constexpr std::string_view TITULO = "entrada";
    static constexpr std::uint32_t ANCHO = 400;
    static constexpr std::uint32_t ALTO = 100;
    // The model starts with an empty log.
    static TestModel init(const Handle<Msg>&) { return {}; }
    // The tree in document order is: root, row 1, A, B, C, D, row 2, E, F, G, H. The tests' hit
    // coordinates and the drop-target index follow from this order.
    static View<Msg> view(const TestModel&) {
        std::vector<View<Msg>> row1, row2;
        row1.push_back(View<Msg>{}
                           .style(caja(100, 50))
                           .on_click(Msg{"A"})
                           .on_double_tap(Msg{"dobleA"})
                           .hover_background({0, 1, 0, 1})
                           .cursor(1)
                           .on_pointer_enter(Msg{"entraA"})
                           .on_pointer_leave(Msg{"saleA"}));
        row1.push_back(View<Msg>{}
                           .style(caja(100, 50))
                           .draggable_at(pos("arrastreB"))
                           .drag_payload(7)
                           .on_click_at(pos("clicB"))
                           .focus_id(1));
        row1.push_back(View<Msg>{}
                           .style(caja(100, 50))
                           .on_drag_fling(pos("lanzaC"))
                           .on_long_press(Msg{"largoC"}));
        // The drop handler receives the dragged payload as an integer and passes it on as a float
        // in field a.
        row1.push_back(View<Msg>{}
                           .style(caja(100, 50))
                           .on_drop([](std::uint64_t p) {
                               return Opt(Msg{"soltado", float(p)});
                           })
                           .focus_id(2));
        row2.push_back(View<Msg>{}
                           .style(caja(100, 50))
                           .on_click(Msg{"E"})
                           .on_double_tap(Msg{"dobleE"})
                           .double_tap_exclusive());
        row2.push_back(View<Msg>{}
                           .style(caja(100, 50))
                           .on_right_click_at(pos("derechoF"))
                           .on_middle_click(Msg{"medioF"})
                           .on_pointer_move_at(pos("mueveF"))
                           .focus_id(3));
        row2.push_back(
            View<Msg>{}.style(caja(100, 50)).text("hola mundo", 14, {1, 1, 1, 1}).selectable(9));
        row2.push_back(View<Msg>{}
                           .style(caja(100, 50))
                           .on_zoom([](std::uint8_t f, float v, float x, float y) {
                               return Opt(Msg{"zoom", float(f), v, x, y});
                           })
                           .on_gesture([](std::uint8_t f, float v, float x, float y) {
                               return Opt(Msg{"giro", float(f), v, x, y});
                           }));
        // Wraps four 100×50 boxes in a 400×50 row. The tests' coordinates show the boxes laid side
        // by side from x 0.
        auto row = [](std::vector<View<Msg>> h) {
            return View<Msg>{}.style(caja(400, 50)).children(std::move(h));
        };
        auto s = caja(400, 100);
        // Column direction stacks the two rows, so row 2 covers y 50 to 100.
        s.flex_direction = platform::flex::FlexDirection::Column;
        std::vector<View<Msg>> rows;
        rows.push_back(row(std::move(row1)));
        rows.push_back(row(std::move(row2)));
        return View<Msg>{}.style(s).children(std::move(rows));
    }
    static TestModel update(TestModel m, Msg msg, const Handle<Msg>&) {
        m.log.push_back(std::move(msg));
        return m;
    }
    // Every key event becomes a message: "tecla:" or "suelta:", then the character text or the
    // named key's name, then "+rep" for repeats. Dereferencing named_key assumes a key without
    // character text is named.
    static std::optional<Msg> on_key(const TestModel&, const orvane_entrada::KeyEvent& k) {
        std::string s = k.state == orvane_entrada::KeyState::Pressed ? "tecla:" : "suelta:";
        if (const auto* t = k.key.character_text())
            s += *t;
        else
            s += orvane_entrada::key_name(*k.key.named_key());
        if (k.repeat) s += "+rep";
        return Msg{s};
    }
};

// One runtime over the fake GPU and fake window back end, with setup and teardown in a fixed
// order.
struct Bench {
    std::shared_ptr<gpu::fake::FakeGpu> gpu = std::make_shared<gpu::fake::FakeGpu>();
    std::shared_ptr<win::fake::FakeBackendState> windows =
        std::make_shared<win::fake::FakeBackendState>();
    std::optional<win::EventLoop> loop;
    std::optional<orvane_ui::Runtime<AppInput>> rt;

    Bench() {
        // The global device-lost flag is reset so each bench starts with it false, whatever an
        // earlier test left.
        orvane_hal::DEVICE_PERDIDO_GLOBAL = false;
        // The fake GPU is installed before the loop and runtime are built, and uninstalled in the
        // destructor only after the runtime is gone.
        gpu::fake::install(gpu);
        loop.emplace(win::fake::make_backend(windows));
        rt.emplace(*loop);
        // The first pump handles startup, so each test begins after one full pass.
        pump();
    }
    ~Bench() {
        rt.reset();
        gpu::fake::uninstall();
    }
    // One pass of the loop. Events queued by the helpers take effect only here.
    void pump() { loop->pump(*rt); }
    auto& st() { return *rt->state(); }
    // What the application got, hover enter and leave left out unless asked for.
    std::vector<std::string> log(bool hover = false) {
        std::vector<std::string> out;
        for (const auto& m : st().model->log)
            if (hover || (m.s != "entraA" && m.s != "saleA")) out.push_back(m.s);
        return out;
    }
    // Requires a non-empty log.
    const Msg& last() { return st().model->log.back(); }
    // All input goes to window 1.
    void event(win::WindowEvent e) { windows->push_window_event(1, std::move(e)); }
    void move_to(double x, double y) { event(win::ev::CursorMoved{x, y}); }
    void button(bool pressed, win::MouseButton b = win::MouseButton::Left) {
        event(win::ev::MouseInput{
            pressed ? win::ElementState::Pressed : win::ElementState::Released, b});
    }
    // A move, press and release at one point, all queued, so one pump handles the whole click.
    void click(double x, double y) {
        move_to(x, y);
        button(true);
        button(false);
    }
    void keys(std::initializer_list<win::ev::KeyboardInput> ks) {
        for (const auto& k : ks) event(k);
    }
    // Modifiers stay as sent until the next call, and later keys are read with them.
    void mods(bool shift, bool ctrl) {
        win::Modifiers m;
        m.shift = shift;
        m.control = ctrl;
        event(win::ev::ModifiersChanged{m});
    }
};

// `named` tells whether `v` is a named key such as "Tab" or character text. `pressed` defaults to
// a press, and `text` defaults to none.
win::ev::KeyboardInput key_input(bool named, std::string v, std::optional<std::string> text = {},
                                 bool pressed = true) {
    win::ev::KeyboardInput k;
    k.key = {named, std::move(v)};
    k.text = std::move(text);
    k.state = pressed ? win::ElementState::Pressed : win::ElementState::Released;
    return k;
}

}  // namespace

// Each case presses at (20,20) inside A, moves the cursor right by `moved` px, then releases. The
// limit is inclusive: 6 px still clicks and 7 px does not.
TEST(HeldTap, AClickIsDeliveredAtTheReleaseUnlessTheMoveWentPastSixPixels) {
    struct Case {
        double moved;
        bool click;
    } cases[] = {{0, true}, {5, true}, {6, true}, {7, false}, {40, false}};
    for (const auto& c : cases) {
        Bench b;
        // The move and the press are queued and only handled at the next pump, so the first pump
        // sees both and must deliver nothing.
        b.move_to(20, 20);
        b.button(true);
        b.pump();
        EXPECT_TRUE(b.log().empty()) << "nothing at the press";
        b.move_to(20 + c.moved, 20);
        b.button(false);
        b.pump();
        EXPECT_EQ(b.log(), c.click ? std::vector<std::string>{"A"} : std::vector<std::string>{})
            << c.moved << " px";
    }
}

// The press at (110,20) falls in B, whose box starts at x 100, so the node-local press point is
// (10,20).
TEST(HeldTap, PositionClickGetsThePressPointAndWaitsForTheRelease) {
    Bench b;
    b.move_to(110, 20);
    b.button(true);
    b.pump();
    EXPECT_TRUE(b.log().empty());  // a drag source with a payload: held until the release
    b.move_to(113, 21);
    b.button(false);
    b.pump();
    // Order at the release pump: B's drag move with delta (3,1) from the 3 px and 1 px the cursor
    // moved, then the click, then the drag's end call with a zero delta.
    ASSERT_EQ(b.log(), (std::vector<std::string>{"arrastreB", "clicB", "arrastreB"}));
    EXPECT_EQ(b.st().model->log[0], (Msg{"arrastreB", 3, 1, 10, 20}));  // the move
    EXPECT_EQ(b.st().model->log[1], (Msg{"clicB", 10, 20, 100, 50}));   // the press point
    EXPECT_EQ(b.st().model->log[2], (Msg{"arrastreB", 0, 0, 10, 20}));  // the end
}

// The click at (20,70) lands in E, whose double tap is exclusive, so the single tap is parked in
// pending_tap with a deadline rather than delivered.
TEST(DoubleTap, ExclusiveNodeHoldsTheTapUntilItsDeadline) {
    Bench b;
    const auto before = std::chrono::steady_clock::now();
    b.click(20, 70);
    b.pump();
    EXPECT_TRUE(b.log().empty());
    ASSERT_TRUE(b.st().pending_tap.has_value());
    ASSERT_TRUE(b.st().pending_tap->deadline.has_value());
    const auto deadline = *b.st().pending_tap->deadline;
    // Bracketing the deadline between the time before the click and the current time proves it
    // lies 400 ms after the tap.
    EXPECT_GE(deadline, before + 400ms);
    EXPECT_LE(deadline, std::chrono::steady_clock::now() + 400ms);
    // The loop sleeps until then and no longer.
    EXPECT_EQ(b.loop->control_flow().kind, win::ControlFlow::Kind::WaitUntil);
    EXPECT_EQ(b.loop->control_flow().deadline, deadline);
    // The test backdates the held tap's deadline instead of sleeping, so the next pump treats the
    // 400 ms as gone and releases the tap as "E".
    b.st().pending_tap->deadline = std::chrono::steady_clock::now() - 1ms;  // time passes
    b.pump();
    EXPECT_EQ(b.log(), (std::vector<std::string>{"E"}));
    EXPECT_EQ(b.loop->control_flow().kind, win::ControlFlow::Kind::Wait);
}

// Two clicks 10 px apart inside the same node, both queued before one pump. This case list sets
// the exclusive node E against the plain node A.
TEST(DoubleTap, TheSecondTapRunsTheActionAndDropsTheHeldTapOnlyWhenExclusive) {
    struct Case {
        double x, y;
        std::vector<std::string> log;
    } cases[] = {
        {20, 70, {"dobleE"}},            // exclusive: the held tap is dropped
        {20, 20, {"A", "dobleA", "A"}},  // not exclusive: both clicks and the double tap
    };
    for (const auto& c : cases) {
        Bench b;
        b.click(c.x, c.y);
        b.click(c.x + 10, c.y);  // 10 px away, at once
        b.pump();
        EXPECT_EQ(b.log(), c.log);
        // After a double tap the remembered last tap is cleared, so a third click could not pair
        // with the second.
        EXPECT_FALSE(b.st().last_tap.has_value());
    }
}

// Each case presses in C at (250,20) and moves along x. 7 px keeps the long press and 9 px cancels
// it, so the limit lies between them.
TEST(LongPress, FiresAtItsDeadlineUnlessTheMoveWentPastEightPixels) {
    struct Case {
        double moved;
        bool fires;
    } cases[] = {{0, true}, {7, true}, {9, false}};
    for (const auto& c : cases) {
        Bench b;
        const auto before = std::chrono::steady_clock::now();
        b.move_to(250, 20);
        b.button(true);
        b.pump();
        ASSERT_TRUE(b.st().long_press.has_value());
        EXPECT_GE(b.st().long_press->deadline, before + 500ms);
        // While the press is held, the loop's wake-up time is the long-press deadline.
        EXPECT_EQ(b.loop->control_flow().deadline, b.st().long_press->deadline);
        b.move_to(250 + c.moved, 20);
        b.pump();
        // A cancelled long press no longer exists. Otherwise its deadline is pulled to now, so the
        // next pump must fire it exactly once.
        if (b.st().long_press) b.st().long_press->deadline = std::chrono::steady_clock::now();
        b.pump();
        const auto log = b.log();
        EXPECT_EQ(std::count(log.begin(), log.end(), "largoC"), c.fires ? 1 : 0) << c.moved;
    }
}

// The press at (210,10) is in C. Three moves of (+10,+1) each add up to (30,3), and C's fling
// handler receives every step.
TEST(Drag, FlingEndsWithTheVelocityOfTheLastHundredMilliseconds) {
    Bench b;
    b.move_to(210, 10);
    b.button(true);
    b.pump();
    for (int i = 1; i <= 3; ++i) b.move_to(210 + 10 * i, 10 + i);
    b.pump();
    ASSERT_TRUE(b.st().drag.has_value());
    ASSERT_EQ(b.st().drag->samples.size(), 3u);
    // The three moves happened over the last 60 ms of the runtime's clock, which stands still.
    const auto now = std::chrono::steady_clock::now();
    // The runtime's clock is frozen at `now`, and the three samples are rewritten to now-60 ms,
    // -40 ms and -20 ms, so the velocity window is fixed.
    b.st().clock = [now] { return now; };
    for (int i = 0; i < 3; ++i) b.st().drag->samples[i].time = now - 60ms + i * 20ms;
    b.button(false);
    b.pump();
    // Three move messages with delta (10,1) and no velocity, then the end message with zero delta.
    ASSERT_EQ(b.log(), (std::vector<std::string>{"lanzaC", "lanzaC", "lanzaC", "lanzaC"}));
    EXPECT_EQ(b.st().model->log[0], (Msg{"lanzaC", 10, 1, 0, 0}));
    const Msg& end = b.last();
    EXPECT_EQ(end.a, 0);
    EXPECT_EQ(end.b, 0);
    // With these samples the end velocity works out to 30 px / 0.06 s = 500 px/s in x and 3 / 0.06
    // = 50 px/s in y.
    EXPECT_NEAR(end.c, 30 / 0.06, 0.01);  // 30 px over 60 ms
    EXPECT_NEAR(end.d, 3 / 0.06, 0.01);
    EXPECT_FALSE(b.st().drag.has_value());
}

// A drag keeps the form its node gave and the pointer at the previous step, from which each
// move is measured.
TEST(Drag, KeepsItsFormAndThePointerOfThePreviousStep) {
    // The runtime keeps the application's messages boxed.
    using Kind = orvane_ui::DragHandlerKind<orvane_ui::BoxedMsg>;
    using platform::geom::Point;
    // B (pressed at 150,10) has draggable_at and gives an At handler. C (pressed at 210,10) has a
    // fling handler and gives a Velocity handler.
    const struct {
        double x, y;
        bool at;  // else a fling
        std::string name;
    } cases[] = {{150, 10, true, "arrastreB"}, {210, 10, false, "lanzaC"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        b.move_to(c.x, c.y);
        b.button(true);
        b.pump();
        ASSERT_TRUE(b.st().drag.has_value());
        const orvane_ui::DragState<orvane_ui::BoxedMsg>& d = *b.st().drag;
        EXPECT_EQ(std::holds_alternative<Kind::At>(d.handler), c.at);
        EXPECT_EQ(std::holds_alternative<Kind::Velocity>(d.handler), !c.at);
        // `last` starts at the press point. After a move of (+15,-3) it holds the new point, and
        // the delta delivered is 15, -3.
        EXPECT_EQ(d.last, (Point{c.x, c.y}));
        b.move_to(c.x + 15, c.y - 3);
        b.pump();
        EXPECT_EQ(b.st().drag->last, (Point{c.x + 15, c.y - 3}));
        EXPECT_EQ(b.last().s, c.name);
        EXPECT_EQ(b.last().a, 15);
        EXPECT_EQ(b.last().b, -3);
    }
}

// A drag does not stop the pointer-move handler of the node the pointer passes over.
TEST(Drag, ThePointerMoveHandlerRunsWhileADragLasts) {
    // The press at (150,20) in B and a move straight down to (150,70) into F.
    Bench b;
    b.move_to(150, 20);
    b.button(true);
    b.pump();
    ASSERT_TRUE(b.st().drag.has_value());
    b.move_to(150, 70);  // from B down into F
    b.pump();
    ASSERT_TRUE(b.st().drag.has_value());
    const auto& log = b.st().model->log;
    // B's drag reports delta (0,50) with its local press point (50,20). F's move handler sees
    // local (50,20) in its 100×50 box.
    EXPECT_NE(std::find(log.begin(), log.end(), Msg{"arrastreB", 0, 50, 50, 20}), log.end());
    EXPECT_EQ(log.back(), (Msg{"mueveF", 50, 20, 100, 50}));
}

// The press and the move to D are queued before a single pump, so the drag starts and reaches D in
// the same pass.
TEST(Drag, PayloadDropsOnTheTargetUnderThePointerWhichIsPaintedWhileDragging) {
    Bench b;
    b.move_to(150, 20);
    b.button(true);
    b.move_to(350, 20);
    b.pump();
    ASSERT_TRUE(b.st().drag.has_value());
    ASSERT_TRUE(b.st().render_cache.has_value());
    // Index 5 is D counted in document order: root 0, first row 1, A 2, B 3, C 4, D 5.
    EXPECT_EQ(b.st().render_cache->drop_target, std::optional<std::size_t>(5));  // D
    b.button(false);
    b.pump();
    const auto log = b.log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "soltado");
    // D's drop handler stores the payload in field a, so B's drag_payload(7) arrives as 7.
    EXPECT_EQ(b.st().model->log[log.size() - 2].a, 7);
    EXPECT_EQ(log.back(), "arrastreB");  // the end call
}

// A drag from C is moved over D, then the window loses focus in the same batch.
TEST(Drag, LosingTheWindowFocusEndsItWithoutADrop) {
    Bench b;
    b.move_to(210, 10);
    b.button(true);
    b.move_to(350, 20);
    b.event(win::ev::Focused{false});
    b.pump();
    EXPECT_FALSE(b.st().drag.has_value());
    // The only ending is C's fling call with zero delta and zero velocity.
    EXPECT_EQ(b.last(), (Msg{"lanzaC", 0, 0, 0, 0}));
    const auto log = b.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "soltado"), 0);
}

// `presents` is counted before the move, so any growth proves the hover alone caused a new frame.
TEST(Hover, EnterAndLeaveRedrawAndSetTheCursor) {
    Bench b;
    const int presents = b.gpu->presents;
    b.move_to(20, 20);
    b.pump();
    EXPECT_EQ(b.log(true), (std::vector<std::string>{"entraA"}));
    // A's cursor(1) shows as the pointer icon. Leaving A for B, which sets no cursor, returns to
    // the default.
    EXPECT_EQ(b.windows->windows[0]->cursor, win::CursorIcon::Pointer);
    EXPECT_GT(b.gpu->presents, presents);  // the move alone redrew the window
    b.move_to(30, 25);                     // same node: nothing
    b.pump();
    EXPECT_EQ(b.log(true).size(), 1u);
    b.move_to(150, 20);
    b.pump();
    EXPECT_EQ(b.log(true), (std::vector<std::string>{"entraA", "saleA"}));
    EXPECT_EQ(b.windows->windows[0]->cursor, win::CursorIcon::Default);
}

// (130,80) lies in F, whose box starts at (100,50), so the local point is (30,30) and the size is
// 100×50.
TEST(Pointer, RightMiddleAndMoveHandlersGetLocalPoints) {
    Bench b;
    b.move_to(130, 80);
    b.pump();
    EXPECT_EQ(b.last(), (Msg{"mueveF", 30, 30, 100, 50}));
    // Right press, middle press and right release in one batch. The log size of 3 shows the
    // release adds nothing after the move, right and middle messages.
    b.button(true, win::MouseButton::Right);
    b.button(true, win::MouseButton::Middle);
    b.button(false, win::MouseButton::Right);
    b.pump();
    const auto& log = b.st().model->log;
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1], (Msg{"derechoF", 30, 30, 100, 50}));
    EXPECT_EQ(log[2].s, "medioF");
}

// G spans x 200–300 and y 50–100. Dragging from x 201 to 299 at y 75 covers the whole text of G.
TEST(Selection, PressAndMoveSelectTextThatCtrlCCopies) {
    Bench b;
    b.move_to(201, 75);
    b.button(true);
    b.pump();
    b.move_to(299, 75);
    b.pump();
    b.button(false);
    b.pump();
    ASSERT_TRUE(b.st().selection.has_value());
    EXPECT_FALSE(b.st().selection->extending);
    // The selection carries the key given to selectable(9) on G.
    EXPECT_EQ(b.st().selection->key, 9u);
    // Ctrl is held through a ModifiersChanged event before the "c" character key arrives.
    b.mods(false, true);
    b.keys({key_input(false, "c")});
    b.pump();
    EXPECT_EQ(b.windows->clipboard, "hola mundo");
    EXPECT_TRUE(b.log().empty()) << "the copy shortcut is not the application's";
    // A press elsewhere clears it; the shortcut then reaches the application.
    b.click(150, 20);
    b.keys({key_input(false, "c")});
    b.pump();
    EXPECT_FALSE(b.st().selection.has_value());
    EXPECT_EQ(b.log().back(), "tecla:c");
}

// The window layer's logical keys as the toolkit's: named keys by their W3C names, anything
// unlisted as the one other key, and text as a character key, whatever its length or case.
TEST(Keys, TheWindowLayersKeyBecomesTheToolkitsKey) {
    using orvane_entrada::Key;
    using orvane_entrada::NamedKey;
    const struct {
        win::LogicalKey in;
        Key out;
    } cases[] = {
        {{true, "Enter"}, Key::named(NamedKey::Enter)},
        {{true, "F12"}, Key::named(NamedKey::F12)},
        {{true, "Meta"}, Key::named(NamedKey::Meta)},
        {{true, "Super"}, Key::named(NamedKey::Other)},
        {{true, "Dead"}, Key::named(NamedKey::Other)},
        {{true, "Unidentified"}, Key::named(NamedKey::Other)},
        {{false, "Ñ"}, Key::character("Ñ")},
        {{false, "ab"}, Key::character("ab")},
    };
    // Each failure is labelled with the window layer's key string.
    for (const auto& c : cases) EXPECT_EQ(orvane_ui::tecla_de_winit(c.in), c.out) << c.in.value;
}

// Focus ids 1, 2 and 3 belong to B, D and F. Tab from 3 wraps to 1, and Shift+Tab from 1 wraps
// back to 3.
TEST(Focus, TabCyclesTheFocusableNodesAndShiftTabGoesBack) {
    Bench b;
    struct Step {
        bool shift;
        std::uint64_t focus;
    } steps[] = {{false, 1}, {false, 2}, {false, 3}, {false, 1}, {true, 3}, {true, 2}};
    // (B, D, F in document order.)
    for (const auto& p : steps) {
        // The modifiers are set before each step, so the Tab press is read with the Shift state of
        // that step.
        b.mods(p.shift, false);
        b.keys({key_input(true, "Tab"), key_input(true, "Tab", std::nullopt, false)});
        b.pump();
        EXPECT_EQ(b.st().focus, std::optional<std::uint64_t>(p.focus));
    }
    // The presses never reach the application; the releases do.
    for (const auto& s : b.log()) EXPECT_EQ(s, "suelta:Tab");
    // A press on a focusable node focuses it.
    b.click(150, 20);
    b.pump();
    EXPECT_EQ(b.st().focus, std::optional<std::uint64_t>(1));
}

TEST(KeyRepeat, AHeldArrowRepeatsAfterItsDelayUntilReleased) {
    Bench b;
    // The clock lambda captures t by reference, so moving t moves the runtime's time without
    // sleeping.
    auto t = std::chrono::steady_clock::now();
    b.st().clock = [&t] { return t; };
    b.keys({key_input(true, "ArrowDown")});
    b.pump();
    EXPECT_EQ(b.log(), (std::vector<std::string>{"tecla:ArrowDown"}));
    ASSERT_EQ(b.loop->control_flow().kind, win::ControlFlow::Kind::WaitUntil);
    // The first repeat is due 600 ms after the press. At 599 ms the key has not repeated yet.
    EXPECT_EQ(b.loop->control_flow().deadline, t + 600ms);
    t += 599ms;
    b.pump();
    EXPECT_EQ(b.log().size(), 1u);  // not yet
    t = b.loop->control_flow().deadline;
    b.pump();  // the pass that notices the deadline only asks for one more
    // Poll means the loop asks for another pass at once rather than sleeping.
    EXPECT_EQ(b.loop->control_flow().kind, win::ControlFlow::Kind::Poll);
    b.pump();
    EXPECT_EQ(b.log().back(), "tecla:ArrowDown+rep");
    // After the first repeat, the next one is due 40 ms later.
    EXPECT_EQ(b.loop->control_flow().deadline, t + 40ms);
    b.keys({key_input(true, "ArrowDown", std::nullopt, false)});
    b.pump();
    // Releasing the key drops the repeat, so nothing is pending and the loop waits.
    EXPECT_EQ(b.loop->control_flow().kind, win::ControlFlow::Kind::Wait);
}

// (320,60) lies in H, whose box starts at (300,50), so every gesture reports the local point
// (20,10).
TEST(Gestures, PinchAndRotationReachTheirHandlersWithPhases) {
    Bench b;
    using P = win::GesturePhase;
    b.move_to(320, 60);
    b.pump();
    // Each applied message drops the frame's tree: one event per frame, as a touchpad sends them.
    const win::WindowEvent eventos[] = {
        win::ev::PinchGesture{0.0, P::Started},      win::ev::PinchGesture{0.05, P::Changed},
        win::ev::PinchGesture{0.0, P::Ended},        win::ev::RotationGesture{0.0f, P::Started},
        win::ev::RotationGesture{90.0f, P::Changed}, win::ev::RotationGesture{0.0f, P::Cancelled}};
    for (const auto& e : eventos) {
        b.event(e);
        b.pump();
    }
    const auto& log = b.st().model->log;
    ASSERT_EQ(log.size(), 6u);
    // The phases arrive as 0 Started, 1 Changed, 2 Ended. A pinch delta of 0.05 reaches on_zoom as
    // the scale 1.05, and a zero delta as 1.
    EXPECT_EQ(log[0], (Msg{"zoom", 0, 1.0f, 20, 10}));
    EXPECT_EQ(log[1], (Msg{"zoom", 1, 1.05f, 20, 10}));
    EXPECT_EQ(log[2], (Msg{"zoom", 2, 1.0f, 20, 10}));
    EXPECT_EQ(log[3], (Msg{"giro", 0, 0, 20, 10}));
    // The rotation of 90 arrives as about 1.5708, which is π/2 radians. Cancelled reports the same
    // phase number, 2, as Ended.
    EXPECT_EQ(log[4].a, 1);
    EXPECT_NEAR(log[4].b, 1.5708f, 1e-4);
    EXPECT_EQ(log[5], (Msg{"giro", 2, 0, 20, 10}));
}

// A Bench built with no input leaves the loop in Wait. A queued RawQuit makes the next pump set
// the loop to exiting.
TEST(Loop, WithNothingPendingItWaitsForTheNextEvent) {
    Bench b;
    EXPECT_EQ(b.loop->control_flow().kind, win::ControlFlow::Kind::Wait);
    b.windows->push(win::RawQuit{});
    b.loop->pump(*b.rt);
    EXPECT_TRUE(b.loop->exiting());
}
