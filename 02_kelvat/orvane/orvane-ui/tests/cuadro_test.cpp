// The frame pipeline driven through handle_redraw on the fake window and GPU back ends: memo
// splicing, enter and exit animations, hero flights, press ripples, the filter effects, the
// overlay view, the selection, and the pacing of animated frames.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "banco.hpp"
#include "orvane_ui/perf.hpp"
#include "platform_vector/rasteriser.hpp"

namespace win = platform::window;
namespace oc = orvane_compositor;
using oc::View;
using namespace std::chrono_literals;

namespace {

using prueba::caja;

platform::flex::Style en(float x, float y, float w, float h) {
    platform::flex::Style s = caja(w, h);
    s.position = platform::flex::Position::Absolute;
    s.inset.left = platform::flex::Dimension::points(x);
    s.inset.top = platform::flex::Dimension::points(y);
    return s;
}

// Every application here: the model is a number, a message sets it.
template <class Self>
struct Base : orvane_ui::AppDefaults<int, int> {
    static constexpr std::string_view TITULO = "prueba · cuadro";
    static constexpr std::uint32_t ANCHO = 200;
    static constexpr std::uint32_t ALTO = 100;
    static int init(const orvane_ui::Handle<int>&) { return 0; }
    static int update(int, int msg, const orvane_ui::Handle<int>&) { return msg; }
    static std::optional<int> on_key(const int&, const orvane_entrada::KeyEvent&) {
        return std::nullopt;
    }
};

using Rgba = std::array<int, 4>;
// The frame's scene drawn on the CPU reference, to look at what the fake GPU does not draw.
struct Lienzo {
    int w = 0, h = 0;
    std::vector<std::uint8_t> px;
    Rgba at(int x, int y) const {
        const std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};
Lienzo pintar(const platform::vector::Scene& s, int w = 200, int h = 100) {
    Lienzo c{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
    platform::vector::Rasteriser r;
    auto res = r.render(s,
                        {c.px.data(), std::uint32_t(w), std::uint32_t(h), std::size_t(w) * 4,
                         platform::vector::PixelOrder::Rgba},
                        platform::vector::Color{0, 0, 0, 0});
    EXPECT_TRUE(res.has_value());
    return c;
}

// Pumps the loop as the real one runs it: a frame whenever the runtime asks for one, waiting
// out the display interval it sets, until nothing more is asked for or `limite` passes.
// The red channel at the press point in the first frame `animar` saw.
int PRIMER_SPLASH = -1;

template <class B>
std::vector<std::chrono::steady_clock::time_point> animar(B& b, std::chrono::milliseconds limite) {
    PRIMER_SPLASH = -1;
    std::vector<std::chrono::steady_clock::time_point> cuadros;
    const auto fin = std::chrono::steady_clock::now() + limite;
    const int antes = b.gpu->presents;
    int vistos = antes;
    while (std::chrono::steady_clock::now() < fin) {
        b.pump();
        if (b.gpu->presents != vistos) {
            vistos = b.gpu->presents;
            cuadros.push_back(std::chrono::steady_clock::now());
            if (PRIMER_SPLASH < 0) PRIMER_SPLASH = pintar(b.estado().scene).at(50, 25)[0];
        }
        if (!b.estado().proximo_cuadro && !b.estado().window->redraw_requested()) break;
        std::this_thread::sleep_for(2ms);
    }
    return cuadros;
}

// ---- memo ------------------------------------------------------------------------------

int LLAMADAS_MEMO = 0;
struct AppMemo : Base<AppMemo> {
    static View<int> view(const int& m) {
        std::vector<View<int>> hijos;
        hijos.push_back(View<int>{}.style(caja(20, 20)).background({1, 0, 0, 1}));
        hijos.push_back(View<int>{}.style(caja(100, 50)).memo(7, std::uint64_t(m / 10), [] {
            ++LLAMADAS_MEMO;
            std::vector<View<int>> dentro;
            dentro.push_back(View<int>{}.style(caja(30, 30)).background({0, 0, 1, 1}));
            return View<int>{}.style(caja(100, 50)).children(std::move(dentro));
        }));
        return View<int>{}.style(caja(200, 100)).children(std::move(hijos));
    }
};

TEST(Memo, TheBuilderIsCalledAndItsContentSplicedAfterThePlaceholder) {
    LLAMADAS_MEMO = 0;
    prueba::Banco<AppMemo> b;
    b.pump();
    EXPECT_EQ(LLAMADAS_MEMO, 1);
    ASSERT_EQ(b.nodos().size(), 5u);  // root, box, placeholder, then the content and its child
    EXPECT_EQ(b.nodos()[2].memo_key, std::optional<std::uint64_t>(7));
    EXPECT_EQ(b.nodos()[2].subtree_end, 5u);
    EXPECT_EQ(b.nodos()[4].background, (std::optional<oc::Color>(oc::Color{0, 0, 1, 1})));
    // The content is drawn where the placeholder lies (right of the 20 px box).
    EXPECT_EQ(pintar(b.estado().scene).at(30, 10), (Rgba{0, 0, 255, 255}));

    // Same dependency hash after an update: reused, not built again.
    b.rt->entregar(3);
    b.pump();
    EXPECT_EQ(LLAMADAS_MEMO, 1);
    EXPECT_EQ(b.nodos().size(), 5u);
    b.rt->entregar(15);  // another hash
    b.pump();
    EXPECT_EQ(LLAMADAS_MEMO, 2);
    EXPECT_EQ(b.nodos().size(), 5u);
}

// ---- implicit and exit animations --------------------------------------------------------

struct AppEntrada : Base<AppEntrada> {
    static View<int> view(const int& m) {
        std::vector<View<int>> hijos;
        if (m == 0) {
            oc::TransitionSpec s;
            s.key = 1;
            s.animate_enter = true;
            s.animate_exit = true;
            s.duration = 400ms;  // long enough for several frames on a loaded machine
            hijos.push_back(View<int>{}.style(caja(50, 50)).background({0, 1, 0, 1}).anim(s));
        }
        return View<int>{}.style(caja(200, 100)).children(std::move(hijos));
    }
};

TEST(Animaciones, AnEnterAnimationRisesFrameByFrameAndThenTheLoopRests) {
    prueba::Banco<AppEntrada> b;
    b.pump();
    ASSERT_TRUE(b.estado().animando);
    ASSERT_TRUE(b.nodos()[1].opacity.has_value());
    std::vector<float> opacidades{*b.nodos()[1].opacity};
    EXPECT_LT(opacidades[0], 0.2f);
    const auto fin = std::chrono::steady_clock::now() + 10s;
    while (b.estado().animando && std::chrono::steady_clock::now() < fin) {
        const int presents = b.gpu->presents;
        b.pump();
        if (b.gpu->presents != presents) opacidades.push_back(b.nodos()[1].opacity.value_or(1));
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_FALSE(b.estado().animando);
    ASSERT_GE(opacidades.size(), 3u);
    // Rising until it is whole; near the end the curve can round to 1 a frame before the
    // animation is over, so the last frames may both show it whole.
    for (std::size_t i = 1; i < opacidades.size(); ++i) {
        if (opacidades[i - 1] < 1.0f)
            EXPECT_GT(opacidades[i], opacidades[i - 1]) << "frame " << i;
        else
            EXPECT_EQ(opacidades[i], 1.0f) << "frame " << i;
    }
    EXPECT_FLOAT_EQ(opacidades.back(), 1.0f);
    // Nothing moves: no frame is due and the fast path serves the next redraw.
    EXPECT_FALSE(b.estado().proximo_cuadro);
    const auto retenidos = orvane_ui::eventloop::perf::RETENIDOS.load();
    b.redibujar();
    EXPECT_EQ(orvane_ui::eventloop::perf::RETENIDOS.load(), retenidos + 1);
}

TEST(Animaciones, AnExitLeavesAGhostThatFadesOverTheFrame) {
    prueba::Banco<AppEntrada> b;
    b.pump();
    animar(b, 10s);
    ASSERT_FALSE(b.estado().animando);
    b.rt->entregar(1);  // the node leaves
    b.pump();
    EXPECT_EQ(b.nodos().size(), 1u);
    EXPECT_TRUE(b.estado().animando);
    EXPECT_EQ(b.estado().animaciones.ghost_count(), 1u);
    const Rgba fantasma = pintar(b.estado().scene).at(25, 25);
    EXPECT_EQ(fantasma[1], 255);  // the green square, replayed
    animar(b, 10s);
    EXPECT_EQ(b.estado().animaciones.ghost_count(), 0u);
    EXPECT_FALSE(b.estado().animando);
    EXPECT_EQ(pintar(b.estado().scene).at(25, 25)[3], 0);
}

// ---- hero ----------------------------------------------------------------------------------

struct AppHeroe : Base<AppHeroe> {
    static View<int> view(const int& m) {
        std::vector<View<int>> hijos;
        hijos.push_back(View<int>{}
                            .style(m == 0 ? en(0, 0, 40, 40) : en(150, 50, 20, 20))
                            .background({1, 1, 0, 1})
                            .hero({9, oc::anim::ease_out_cubic, 100ms}));
        return View<int>{}.style(caja(200, 100)).children(std::move(hijos));
    }
};

TEST(Heroes, AMovedNodeFliesFromItsOldRectangle) {
    prueba::Banco<AppHeroe> b;
    b.pump();
    EXPECT_FALSE(b.estado().animando);  // a first sight does not fly
    b.rt->entregar(1);
    b.pump();
    EXPECT_TRUE(b.estado().animando);
    ASSERT_TRUE(b.nodos()[1].transform.has_value());
    // The first frame of the flight covers the old rectangle.
    EXPECT_EQ(pintar(b.estado().scene).at(20, 20), (Rgba{255, 255, 0, 255}));
    animar(b, 10s);
    EXPECT_FALSE(b.estado().animando);
    EXPECT_FALSE(b.nodos()[1].transform.has_value());
    const Lienzo fin = pintar(b.estado().scene);
    EXPECT_EQ(fin.at(160, 60), (Rgba{255, 255, 0, 255}));
    EXPECT_EQ(fin.at(20, 20)[3], 0);
}

// A box that goes to the pointer's corner, under a hero flight or an implicit animation of its
// transform, is painted in its hover colour only once it is drawn under the pointer.
template <bool Heroe>
struct AppVuela : Base<AppVuela<Heroe>> {
    static View<int> view(const int& m) {
        auto v = View<int>{}.background({1, 1, 0, 1}).hover_background({1, 0, 0, 1});
        if (Heroe) {
            v = std::move(v)
                    .style(m == 0 ? en(0, 0, 40, 40) : en(150, 50, 40, 40))
                    .hero({9, oc::anim::ease_out_cubic, 100ms});
        } else {
            oc::TransitionSpec t;
            t.key = 9;
            t.duration = 100ms;
            v = std::move(v)
                    .style(en(0, 0, 40, 40))
                    .transform(m == 0 ? oc::Affine{} : oc::Affine::translate(150, 50))
                    .anim(t);
        }
        std::vector<View<int>> hijos;
        hijos.push_back(std::move(v));
        return View<int>{}.style(caja(200, 100)).children(std::move(hijos));
    }
};

template <class App>
void hover_donde_se_dibuja() {
    prueba::Banco<App> b;
    b.pump();
    auto t = std::chrono::steady_clock::now();
    b.estado().reloj = [&t] { return t; };
    b.evento(win::ev::CursorMoved{170, 70});  // where the box goes, far from where it is
    b.pump();
    b.rt->entregar(1);
    b.pump();
    ASSERT_TRUE(b.estado().animando);
    const Rgba amarillo{255, 255, 0, 255}, rojo{255, 0, 0, 255};
    // The first frame draws the box over its old place, away from the pointer: not hovered.
    EXPECT_EQ(pintar(b.estado().scene).at(20, 20), amarillo);
    t += 150ms;
    b.redibujar();
    EXPECT_FALSE(b.estado().animando);
    EXPECT_EQ(pintar(b.estado().scene).at(170, 70), rojo);
}

TEST(Hover, AMovingNodeIsHoveredOnlyWhereTheFrameDrawsIt) {
    {
        SCOPED_TRACE("vuelo de héroe");
        hover_donde_se_dibuja<AppVuela<true>>();
    }
    {
        SCOPED_TRACE("animación implícita");
        hover_donde_se_dibuja<AppVuela<false>>();
    }
}

// ---- ripples ------------------------------------------------------------------------------

struct AppRipple : Base<AppRipple> {
    static View<int> view(const int&) {
        std::vector<View<int>> hijos;
        hijos.push_back(View<int>{}
                            .style(caja(100, 50))
                            .background({0, 0, 0, 1})
                            .ripple({{1, 1, 1, 1}, 4, 400ms})
                            .on_click(1));
        return View<int>{}.style(caja(200, 100)).children(std::move(hijos));
    }
};

TEST(Ripples, APressPresentsFramesPacedByTheDisplayIntervalUntilTheSplashEnds) {
    prueba::Banco<AppRipple> b;
    b.pump();
    ASSERT_FALSE(b.estado().ripple);
    b.evento(win::ev::CursorMoved{50, 25});
    b.evento(win::ev::MouseInput{win::ElementState::Pressed, win::MouseButton::Left});
    b.pump();
    EXPECT_TRUE(b.estado().ripple);
    std::this_thread::sleep_for(40ms);
    const auto cuadros = animar(b, 10s);
    EXPECT_FALSE(b.estado().ripple);
    EXPECT_GT(PRIMER_SPLASH, 0);  // the splash showed at the press point
    ASSERT_GE(cuadros.size(), 3u);
    // One frame per display interval at most. Each time is taken when its frame is done, so
    // one gap can come out a little short of the interval when the frame before it ran long;
    // two frames in one interval would be a couple of milliseconds apart, and on average the
    // frames keep the interval.
    for (std::size_t i = 1; i < cuadros.size(); ++i) EXPECT_GE(cuadros[i] - cuadros[i - 1], 10ms);
    EXPECT_GE((cuadros.back() - cuadros.front()) / (cuadros.size() - 1), 15ms);
    EXPECT_LE(cuadros.size(), 400u / 16 + 2);
    // Done: no further frame is asked for.
    const int presents = b.gpu->presents;
    for (int i = 0; i < 5; ++i) b.pump();
    EXPECT_EQ(b.gpu->presents, presents);
    EXPECT_EQ(b.estado().window->redraw_requested(), false);
}

// A press's splash: after the screen-click check, which ends the press without one; a splash
// drops the frame's tree, and the click is still found on it.
struct AppSalpica : Base<AppSalpica> {
    static View<int> view(const int&) {
        std::vector<View<int>> hijos;
        hijos.push_back(
            View<int>{}
                .style(caja(100, 50))
                .ripple({{1, 1, 1, 1}, 4, 400ms})
                .on_click_screen([](float, float, float, float) { return std::optional<int>(7); }));
        hijos.push_back(
            View<int>{}.style(caja(100, 50)).ripple({{1, 1, 1, 1}, 5, 400ms}).on_click(8));
        return View<int>{}.style(caja(200, 100)).children(std::move(hijos));
    }
};

TEST(Ripples, AScreenClickPressHasNoSplashAndASplashDropsTheTreeButKeepsTheClick) {
    struct Caso {
        double x;
        bool splash;
        int modelo;
    } casos[] = {{50, false, 7}, {150, true, 8}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.x);
        prueba::Banco<AppSalpica> b;
        b.pump();
        b.evento(win::ev::CursorMoved{c.x, 25});
        b.pump();
        ASSERT_TRUE(b.estado().render_cache.has_value());
        // The press alone, without the frame the loop would draw after it.
        b.rt->window_event(*b.loop, b.id(),
                           win::ev::MouseInput{win::ElementState::Pressed, win::MouseButton::Left});
        EXPECT_EQ(b.estado().ripple, c.splash);
        if (c.splash) {
            EXPECT_FALSE(b.estado().render_cache.has_value());
        }
        b.evento(win::ev::MouseInput{win::ElementState::Released, win::MouseButton::Left});
        b.pump();
        EXPECT_EQ(*b.estado().model, c.modelo);
    }
}

// While a long press is pending every frame is a full one; once the release drops it, an
// unchanged window presents its last scene again.
struct AppLargo : Base<AppLargo> {
    static View<int> view(const int&) {
        std::vector<View<int>> hijos;
        hijos.push_back(View<int>{}.style(caja(100, 50)).on_long_press(5));
        return View<int>{}.style(caja(200, 100)).children(std::move(hijos));
    }
};

TEST(CaminoRapido, APendingLongPressKeepsFramesFull) {
    prueba::Banco<AppLargo> b;
    b.pump();
    b.evento(win::ev::CursorMoved{50, 25});
    b.evento(win::ev::MouseInput{win::ElementState::Pressed, win::MouseButton::Left});
    b.pump();
    ASSERT_TRUE(b.estado().long_press.has_value());
    ASSERT_TRUE(b.estado().render_cache.has_value());
    const auto retenidos = [] { return orvane_ui::eventloop::perf::RETENIDOS.load(); };
    auto antes = retenidos();
    b.redibujar();
    EXPECT_EQ(retenidos(), antes);
    b.evento(win::ev::MouseInput{win::ElementState::Released, win::MouseButton::Left});
    b.pump();
    ASSERT_FALSE(b.estado().long_press.has_value());
    antes = retenidos();
    b.redibujar();
    EXPECT_EQ(retenidos(), antes + 1);
    EXPECT_EQ(*b.estado().model, 0);
}

// ---- filter effects ------------------------------------------------------------------------

struct AppFiltros : Base<AppFiltros> {
    static View<int> view(const int&) {
        std::array<float, 20> gris{};
        for (int f = 0; f < 3; ++f)
            for (int k = 0; k < 3; ++k) gris[std::size_t(f * 5 + k)] = 0.33f;
        gris[18] = 1;
        std::vector<View<int>> dentro;
        dentro.push_back(View<int>{}.style(caja(10, 10)).effect(oc::ShadowLayer::blur_effect(9)));
        std::vector<View<int>> hijos;
        hijos.push_back(View<int>{}
                            .style(caja(60, 40))
                            .background({1, 0, 0, 1})
                            .effect(oc::ShadowLayer::blur_effect(2))
                            .effect(oc::ShadowLayer::color_matrix(gris))
                            .children(std::move(dentro)));
        hijos.push_back(View<int>{}
                            .style(caja(30, 30))
                            .shadows({oc::ShadowLayer{
                                2, {0, 0, 0, 1}, 3, 0, 0, 0, {}}}));  // painted, not a GPU pass
        return View<int>{}.style(caja(200, 100)).children(std::move(hijos));
    }
};

TEST(Filtros, BlurAndColourMatrixRunInListOrderOverTheOutermostNode) {
    prueba::Banco<AppFiltros> b;
    b.pump();
    const auto& nodos = b.nodos();
    const auto efectos = orvane_ui::eventloop::efectos_de_filtro(oc::node_seq(nodos),
                                                                 b.estado().render_cache->layout);
    ASSERT_EQ(efectos.size(), 2u);  // the nested blur and the outer shadow are not collected
    EXPECT_FALSE(efectos[0].matriz);
    EXPECT_EQ(efectos[0].sigma, 2.0f);
    ASSERT_TRUE(efectos[1].matriz);
    EXPECT_FLOAT_EQ((*efectos[1].matriz)[0], 0.33f);
    EXPECT_EQ(efectos[1].rect.width, 60.0f);
    // Two passes each, on the frame's encoder, which is then submitted; the next redraw is a
    // full frame again.
    EXPECT_EQ(b.estado().gpu_work, orvane_ui::GpuWork::Si);
    EXPECT_GE(b.gpu->draws, 4);
    EXPECT_GE(b.gpu->submits, 1);
}

// ---- overlay --------------------------------------------------------------------------------

struct AppOverlay : Base<AppOverlay> {
    static View<int> view(const int&) {
        return View<int>{}.style(caja(200, 100)).background({0, 0, 1, 1});
    }
    static std::optional<View<int>> view_overlay(const int& m) {
        if (m != 0) return std::nullopt;
        std::vector<View<int>> hijos;
        hijos.push_back(View<int>{}.style(en(150, 60, 30, 30)).background({1, 0, 1, 1}));
        return View<int>{}.style(caja(200, 100)).children(std::move(hijos));
    }
};

TEST(Overlay, TheOverlayViewIsDrawnOverTheFrameAndKeepsTheFastPathOff) {
    prueba::Banco<AppOverlay> b;
    b.pump();
    const Lienzo c = pintar(b.estado().scene);
    EXPECT_EQ(c.at(160, 70), (Rgba{255, 0, 255, 255}));
    EXPECT_EQ(c.at(10, 10), (Rgba{0, 0, 255, 255}));
    ASSERT_TRUE(b.estado().render_cache->overlay.has_value());
    EXPECT_EQ(b.estado().render_cache->overlay->mounted.nodes.size(), 2u);
    EXPECT_TRUE(b.estado().overlay_activo);
    const auto retenidos = orvane_ui::eventloop::perf::RETENIDOS.load();
    b.redibujar();
    EXPECT_EQ(orvane_ui::eventloop::perf::RETENIDOS.load(), retenidos);
    b.rt->entregar(1);  // no overlay any more
    b.pump();
    EXPECT_FALSE(b.estado().overlay_activo);
    EXPECT_EQ(pintar(b.estado().scene).at(160, 70), (Rgba{0, 0, 255, 255}));
}

// ---- selection ------------------------------------------------------------------------------

struct AppTexto : Base<AppTexto> {
    static View<int> view(const int&) {
        std::vector<View<int>> hijos;
        hijos.push_back(
            View<int>{}.style(caja(180, 30)).text("seleccionado", 20, {0, 0, 0, 1}).selectable(5));
        return View<int>{}
            .style(caja(200, 100))
            .background({1, 1, 1, 1})
            .children(std::move(hijos));
    }
};

TEST(Seleccion, TheSelectedRangeIsHighlighted) {
    prueba::Banco<AppTexto> b;
    b.pump();
    const Lienzo sin = pintar(b.estado().scene);
    b.estado().selection = orvane_ui::TextSelection{0, 12, 5, false};
    b.rt->entregar(0);
    b.pump();
    const Lienzo con = pintar(b.estado().scene);
    int azulados = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 180; ++x)
            if (con.at(x, y) != sin.at(x, y) && con.at(x, y)[2] > con.at(x, y)[0]) ++azulados;
    EXPECT_GT(azulados, 200);
    b.estado().selection = orvane_ui::TextSelection{0, 12, 6, false};  // no such node
    b.rt->entregar(0);
    b.pump();
    EXPECT_EQ(pintar(b.estado().scene).px, sin.px);
}

// ---- click handler in window coordinates ---------------------------------------------------

struct AppPantalla : Base<AppPantalla> {
    static View<int> view(const int&) {
        std::vector<View<int>> hijos;
        hijos.push_back(View<int>{}
                            .style(en(40, 20, 60, 30))
                            .key(3)
                            .on_click_screen([](float x, float y, float w, float h) {
                                return std::optional<int>(int(x) * 1000000 + int(y) * 10000 +
                                                          int(w) * 100 + int(h));
                            }));
        return View<int>{}.style(caja(200, 100)).children(std::move(hijos));
    }
};

TEST(Clic, TheScreenClickHandlerGetsTheNodeRectangle) {
    prueba::Banco<AppPantalla> b;
    b.pump();
    EXPECT_EQ(b.nodos()[1].key, std::optional<std::uint64_t>(3));
    b.clic(50, 30);
    b.pump();
    EXPECT_EQ(*b.estado().model, 40 * 1000000 + 20 * 10000 + 60 * 100 + 30);
}

}  // namespace
