// What the pointer reaches and when, over the fake back ends: input over the overlay view goes to
// the overlay, a press's steps come in their order, hover follows what the frame draws, and a
// held-back wheel waits for a frame that has a tree. Time is the runtime's clock, moved here.
#include <gtest/gtest.h>

#include <algorithm>

#include "banco.hpp"

namespace gpu = platform::gpu;
namespace win = platform::window;
using namespace std::chrono_literals;
using orvane_compositor::View;

namespace {

using prueba::caja;
using Msg = std::string;
using Reloj = std::chrono::steady_clock;

struct Modelo {
    bool overlay = false;
    bool lejos = false;  // the hero box at its far place
    std::vector<std::string> log;
};

// One box under the pointer's corner, answering every kind of input with its own name.
View<Msg> caja_que_responde(const std::string& nombre, const std::string& letras) {
    using O = std::optional<Msg>;
    return View<Msg>{}
        .style(caja(100, 50))
        .on_click(Msg("clic-" + nombre))
        .hover_background({0, 1, 0, 1})
        .on_pointer_enter(Msg("entra-" + nombre))
        .on_scroll([nombre](float, float) -> O { return "rueda-" + nombre; })
        .on_zoom([nombre](std::uint8_t, float, float, float) -> O { return "zoom-" + nombre; })
        .on_gesture([nombre](std::uint8_t, float, float, float) -> O { return "giro-" + nombre; })
        .on_middle_click(Msg("medio-" + nombre))
        .children([&] {
            std::vector<View<Msg>> h;
            h.push_back(View<Msg>{}
                            .style(caja(80, 20))
                            .text(letras, 12, {1, 1, 1, 1})
                            .selectable(nombre == "encima" ? 2 : 1));
            return h;
        }());
}

struct App : orvane_ui::AppDefaults<Modelo, Msg> {
    static constexpr std::string_view TITULO = "prueba · superpuesta";
    static constexpr std::uint32_t ANCHO = 300;
    static constexpr std::uint32_t ALTO = 200;
    static Modelo init(const orvane_ui::Handle<Msg>&) { return {}; }
    static View<Msg> view(const Modelo& m) {
        std::vector<View<Msg>> hijos;
        hijos.push_back(caja_que_responde("debajo", "xxxxxxxx"));
        // A box that flies between two places, hovered where it is drawn.
        orvane_compositor::Style s = caja(40, 40);
        s.position = platform::flex::Position::Absolute;
        s.inset.left = platform::flex::Dimension::points(m.lejos ? 240.0f : 0.0f);
        s.inset.top = platform::flex::Dimension::points(150);
        hijos.push_back(View<Msg>{}
                            .style(s)
                            .hover_background({1, 0, 0, 1})
                            .on_pointer_enter(Msg("entra-heroe"))
                            .hero({9, orvane_compositor::anim::ease_out_cubic, 100ms}));
        return View<Msg>{}.style(caja(300, 200)).children(std::move(hijos));
    }
    static std::optional<View<Msg>> view_overlay(const Modelo& m) {
        if (!m.overlay) return std::nullopt;
        std::vector<View<Msg>> h;
        h.push_back(caja_que_responde("encima", "oooooooo"));
        return View<Msg>{}.style(caja(300, 200)).children(std::move(h));
    }
    static Modelo update(Modelo m, Msg msg, const orvane_ui::Handle<Msg>&) {
        if (msg == "lejos") m.lejos = true;
        m.log.push_back(std::move(msg));
        return m;
    }
    static std::optional<Msg> on_key(const Modelo&, const orvane_entrada::KeyEvent&) {
        return std::nullopt;
    }
};

struct Banco : prueba::Banco<App> {
    Reloj::time_point ahora = Reloj::now();

    explicit Banco(bool overlay = false) {
        pump();
        st().reloj = [this] { return ahora; };
        st().model->overlay = overlay;
        st().invalidar_render();
        redibujar();
    }
    orvane_ui::RuntimeState<App>& st() { return estado(); }
    const std::vector<std::string>& log() { return st().model->log; }
    void mover(double x, double y) { evento(win::ev::CursorMoved{x, y}); }
    void boton(bool pulsa, win::MouseButton b = win::MouseButton::Left) {
        evento(win::ev::MouseInput{pulsa ? win::ElementState::Pressed : win::ElementState::Released,
                                   b});
    }
    bool registro(const std::string& s) {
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
TEST(Superpuesta, PointerInputOverTheOverlayReachesTheOverlay) {
    struct Caso {
        const char* nombre;
        void (*hacer)(Banco&);
    };
    const Caso casos[] = {
        {"clic",
         [](Banco& b) {
             b.boton(true);
             b.boton(false);
         }},
        {"entra", [](Banco& b) { b.mover(31, 31); }},
        {"rueda",
         [](Banco& b) {
             b.evento(win::ev::MouseWheel{0, -1, false});
         }},
        {"zoom",
         [](Banco& b) {
             b.evento(win::ev::ModifiersChanged{{false, true, false, false}});
             b.evento(win::ev::MouseWheel{0, -1, false});
         }},
        {"giro",
         [](Banco& b) {
             b.evento(win::ev::RotationGesture{90, win::GesturePhase::Changed});
         }},
        {"medio", [](Banco& b) { b.boton(true, win::MouseButton::Middle); }},
    };
    for (const bool overlay : {true, false}) {
        for (const Caso& c : casos) {
            SCOPED_TRACE(std::string(c.nombre) + (overlay ? " con overlay" : " sin overlay"));
            Banco b(overlay);
            b.mover(90, 40);  // inside the box, outside its text
            b.pump();
            c.hacer(b);
            b.pump();
            b.pump();
            const std::string quien = overlay ? "encima" : "debajo";
            const std::string otro = overlay ? "debajo" : "encima";
            EXPECT_TRUE(b.registro(std::string(c.nombre) + "-" + quien));
            EXPECT_FALSE(b.registro(std::string(c.nombre) + "-" + otro));
        }
    }
}

// Text selected in the overlay is what the copy shortcut copies.
TEST(Superpuesta, CopyTakesTheOverlaysSelection) {
    for (const bool overlay : {true, false}) {
        SCOPED_TRACE(overlay ? "con overlay" : "sin overlay");
        Banco b(overlay);
        b.mover(2, 5);
        b.boton(true);
        b.pump();
        b.mover(70, 5);
        b.pump();
        b.boton(false);
        b.evento(win::ev::ModifiersChanged{{false, true, false, false}});
        b.evento(ctrl_c());
        b.pump();
        const std::string& copiado = b.ventanas->clipboard;
        ASSERT_FALSE(copiado.empty());
        EXPECT_EQ(copiado, std::string(copiado.size(), overlay ? 'o' : 'x'));
    }
}

// A hero box flying to the pointer is hovered only once it is drawn under it.
TEST(Superpuesta, AFlyingBoxIsHoveredOnlyWhereItIsDrawn) {
    Banco b;
    b.mover(255, 165);  // where the box lands, far from where it starts
    b.pump();
    EXPECT_FALSE(b.st().hover.has_value());
    b.rt->entregar("lejos");
    b.pump();
    const auto nodos = [&] { return b.st().render_cache->mounted.nodes.size(); };
    ASSERT_GT(nodos(), 0u);
    // The first frame of the flight draws the box over its old place.
    b.mover(256, 165);
    b.pump();
    EXPECT_FALSE(b.registro("entra-heroe"));
    // Past the flight's length it is drawn, and hovered, under the pointer.
    b.ahora += 150ms;
    b.st().window->request_redraw();
    b.pump();
    b.mover(255, 165);
    b.pump();
    EXPECT_TRUE(b.registro("entra-heroe"));
}

// A wheel turned before any tree exists waits through a frame whose acquire fails.
TEST(Superpuesta, AHeldBackWheelSurvivesAFailedAcquire) {
    Banco b;
    b.mover(90, 40);
    b.pump();
    b.st().invalidar_render();
    b.gpu->acquire_answers = {gpu::AcquireStatus::Timeout};
    b.evento(win::ev::MouseWheel{0, -1, false});
    b.pump();
    EXPECT_FALSE(b.registro("rueda-debajo"));
    ASSERT_TRUE(b.st().pending_wheel.has_value());
    b.st().window->request_redraw();
    b.pump();
    EXPECT_TRUE(b.registro("rueda-debajo"));
    EXPECT_FALSE(b.st().pending_wheel.has_value());
}
