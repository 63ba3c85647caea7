// The frame pipeline driven through handle_redraw on the fake window and GPU back ends: memo
// splicing, enter and exit animations, hero flights, and hover where a moving node is drawn.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cuadro_comun.hpp"

namespace {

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

}  // namespace
