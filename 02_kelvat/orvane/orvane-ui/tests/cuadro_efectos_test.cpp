// The frame pipeline driven through handle_redraw on the fake window and GPU back ends: press
// ripples, the filter effects, the overlay view, the selection, and the click handler in window
// terms.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cuadro_comun.hpp"
#include "orvane_ui/perf.hpp"

namespace {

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
