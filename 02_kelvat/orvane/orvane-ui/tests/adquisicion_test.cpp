// The runtime's frames over the fake back ends when the surface fails (timeouts, occlusion, a
// lost device and its rebuild), its over-layers, the wheel, and the switches' presence rule.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include "app_prueba.hpp"

namespace {

std::string avisos_de(const std::function<void()>& f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(Acquire, TimeoutsAreCountedReportedAndRetried) {
    Banco b;
    b.pump();
    b.gpu->acquire_answers = {gpu::AcquireStatus::Timeout, gpu::AcquireStatus::Timeout,
                              gpu::AcquireStatus::Timeout};
    b.rt->entregar(Msg{});  // a full frame follows
    std::string salida = avisos_de([&] {
        for (int i = 0; i < 3; ++i) b.pump();
    });
    EXPECT_NE(salida.find("orvane-ui: acquire falló (Timeout), salteo el frame (1/8)"),
              std::string::npos);
    EXPECT_NE(salida.find("(2/8)"), std::string::npos);
    EXPECT_NE(salida.find("(3/8)"), std::string::npos);
    EXPECT_EQ(b.estado().fallos_acquire, 3u);
    EXPECT_TRUE(b.estado().window->redraw_requested());
    b.pump();  // the retry succeeds
    EXPECT_EQ(b.estado().fallos_acquire, 0u);
}

TEST(Acquire, TheEighthFailureRebuildsTheStack) {
    Banco b;
    b.pump();
    for (int i = 0; i < 9; ++i) b.gpu->acquire_answers.push_back(gpu::AcquireStatus::Timeout);
    b.rt->entregar(Msg{});
    std::string salida = avisos_de([&] {
        for (int i = 0; i < 8; ++i) b.pump();
    });
    EXPECT_EQ(salida.find("(4/8)"), std::string::npos);
    EXPECT_NE(salida.find("orvane-ui: 8 acquire fallidos seguidos (último: Timeout) → rehago el "
                          "stack GPU"),
              std::string::npos);
    EXPECT_NE(salida.find("orvane-ui: stack GPU reconstruido tras DeviceLost "
                          "(device+surface+renderer+compositores+0 secundaria/s)."),
              std::string::npos);
    EXPECT_EQ(b.estado().fallos_acquire, 0u);
    EXPECT_FALSE(b.estado().rehacer_gpu);
    EXPECT_EQ(b.estado().gpu_work, orvane_ui::GpuWork::Unset);
    // The ninth failure counts from 1 again.
    salida = avisos_de([&] { b.pump(); });
    EXPECT_NE(salida.find("(1/8)"), std::string::npos);
}

TEST(Acquire, OccludedIsCountedApartWithoutRetry) {
    Banco b;
    b.pump();
    b.gpu->acquire_answers = {gpu::AcquireStatus::Occluded};
    b.rt->entregar(Msg{});
    const auto ocl = orvane_ui::eventloop::perf::OCLUIDOS.load();
    std::string salida = avisos_de([&] { b.pump(); });
    EXPECT_EQ(salida, "");
    EXPECT_EQ(orvane_ui::eventloop::perf::OCLUIDOS.load(), ocl + 1);
    EXPECT_FALSE(b.estado().window->redraw_requested());
    EXPECT_EQ(b.estado().fallos_acquire, 0u);
}

TEST(Acquire, DeviceLossRebuildsRightAfterTheFrame) {
    Banco b;
    b.pump();
    const int presents = b.gpu->presents;
    orvane_hal::DEVICE_PERDIDO_GLOBAL = true;
    b.rt->entregar(Msg{});
    std::string salida = avisos_de([&] {
        b.pump();       // this frame is not presented; the surface is now lost
        b.redibujar();  // DeviceLost at acquire, then the rebuild
    });
    EXPECT_NE(salida.find("stack GPU reconstruido"), std::string::npos);
    EXPECT_EQ(salida.find("acquire falló"), std::string::npos);
    EXPECT_FALSE(orvane_hal::DEVICE_PERDIDO_GLOBAL.load());
    EXPECT_FALSE(b.estado().render_cache.has_value());
    b.pump();  // the rebuild asked for a frame: drawn in full on the new device
    EXPECT_GT(b.gpu->presents, presents);
    EXPECT_TRUE(b.estado().render_cache.has_value());
}

TEST(Acquire, AFailedRebuildIsRetriedAtABoundedRateAndReportedOnce) {
    Banco b;
    b.pump();
    orvane_hal::DEVICE_PERDIDO_GLOBAL = true;
    b.rt->entregar(Msg{});
    // No set makes a surface for the window: the primary set's and the full set's both fail.
    b.gpu->fail_create_surface = 2;
    const auto antes = std::chrono::steady_clock::now();
    std::string salida = avisos_de([&] { b.pump(); });  // the lost frame, not presented
    salida = avisos_de([&] { b.redibujar(); });
    EXPECT_EQ(salida,
              "orvane-ui: rebuild de device tras DeviceLost falló: create_surface failed: la "
              "ventana no admite una superficie (simulado); reintento cada pocos segundos sin "
              "repetir este aviso\n");
    auto& st = b.estado();
    EXPECT_TRUE(st.rehacer_gpu);
    // No frame at once: the loop wakes for the next attempt after a wait.
    EXPECT_FALSE(st.window->redraw_requested());
    ASSERT_TRUE(st.reintento_gpu.has_value());
    ASSERT_TRUE(st.proximo_cuadro.has_value());
    EXPECT_EQ(*st.proximo_cuadro, st.reintento_gpu->cuando);
    EXPECT_GE(st.reintento_gpu->cuando - antes, std::chrono::milliseconds(250));

    // Frames in between (input asks for them) find the device lost and do not try again.
    const int creadas = b.gpu->surfaces_created;
    salida = avisos_de([&] {
        for (int i = 0; i < 5; ++i) b.redibujar();
    });
    EXPECT_EQ(salida, "");
    EXPECT_EQ(b.gpu->surfaces_created, creadas);
    EXPECT_TRUE(st.rehacer_gpu);

    // Once the wait is over the next attempt runs; failing again it is silent and waits longer.
    const auto espera = st.reintento_gpu->espera;
    st.reintento_gpu->cuando = std::chrono::steady_clock::now();
    b.gpu->fail_create_surface = 2;
    salida = avisos_de([&] { b.redibujar(); });
    EXPECT_EQ(salida, "");
    EXPECT_EQ(b.gpu->surfaces_created, creadas);  // both attempts refused
    EXPECT_EQ(b.gpu->fail_create_surface, 0);
    ASSERT_TRUE(st.reintento_gpu.has_value());
    EXPECT_EQ(st.reintento_gpu->espera, 2 * espera);

    // The wait never grows past a few seconds.
    for (int i = 0; i < 10; ++i) {
        st.reintento_gpu->cuando = std::chrono::steady_clock::now();
        b.gpu->fail_create_surface = 2;
        b.redibujar();
    }
    EXPECT_LE(st.reintento_gpu->espera, std::chrono::seconds(4));

    // And once a rebuild can succeed, it does.
    st.reintento_gpu->cuando = std::chrono::steady_clock::now();
    salida = avisos_de([&] {
        b.redibujar();
        b.pump();
    });
    EXPECT_NE(salida.find("stack GPU reconstruido"), std::string::npos) << salida;
    EXPECT_FALSE(b.estado().reintento_gpu.has_value());
    EXPECT_FALSE(b.estado().rehacer_gpu);
}

namespace {
struct AppOver : AppPrueba {
    static View<Msg> view(const Modelo& m) {
        ++C.views;
        std::vector<View<Msg>> hijos;
        hijos.push_back(View<Msg>{}.style(caja(40, 20)).background({0, 0, 1, 1}).over_layer());
        hijos.push_back(
            View<Msg>{}.style(caja(80, 20)).text(std::to_string(m.cuenta), 12, {1, 1, 1, 1}));
        return View<Msg>{}.style(caja(200, 100)).children(std::move(hijos));
    }
};
}  // namespace

TEST(OverLayers, CropSnapsToTheGridAndIsCutAtTheFrame) {
    using orvane_compositor::render::capas::OverBox;
    using orvane_ui::eventloop::over_clip;
    using orvane_ui::eventloop::OverClip;
    EXPECT_EQ(over_clip(OverBox{5, 40, 70, 100}, 800, 600, false), (OverClip{0, 32, 96, 96}));
    EXPECT_EQ(over_clip(OverBox{700, 500, 900, 700}, 800, 600, false),
              (OverClip{672, 480, 128, 120}));
    EXPECT_EQ(over_clip(OverBox{-50, -50, 33, 1}, 800, 600, false), (OverClip{0, 0, 64, 32}));
    EXPECT_EQ(over_clip(OverBox{900, 10, 950, 20}, 800, 600, false), std::nullopt);
    EXPECT_EQ(over_clip(OverBox{5, 40, 70, 100}, 800, 600, true), std::nullopt);
    EXPECT_EQ(over_clip(std::nullopt, 800, 600, false), std::nullopt);
}

TEST(OverLayers, ArePaintedApartAndKeepTheFastPathOff) {
    Banco<AppOver> b;
    b.pump();
    auto& st = b.estado();
    ASSERT_TRUE(st.over_scratch.has_value());
    EXPECT_EQ(st.over_scratch->width, 64u);  // the 40x20 box grown by 8, on the 32 grid
    EXPECT_EQ(st.over_scratch->height, 32u);
    EXPECT_EQ(st.over_scratch->texture.label(), "orvane-ui-over-scratch");
    EXPECT_TRUE(st.ultima_huella_over.has_value());
    EXPECT_EQ(st.gpu_work, orvane_ui::GpuWork::Si);
    EXPECT_GE(b.gpu->submits, 1);
    const auto textura = st.over_scratch->texture;

    const int views = C.views;
    b.redibujar();  // GPU work last frame: no fast path
    EXPECT_EQ(C.views, views + 1);
    EXPECT_EQ(st.over_scratch->texture, textura);  // same size: the scratch stays
}

namespace {
// Left half scrolls (the message carries dy × 100), right half zooms (factor × 1000).
struct AppRueda : AppPrueba {
    static View<Msg> view(const Modelo&) {
        ++C.views;
        std::vector<View<Msg>> hijos;
        hijos.push_back(View<Msg>{}.style(caja(100, 100)).on_scroll([](float, float dy) {
            return std::optional<Msg>(Msg{Msg::K::Resultado, int(std::lround(dy * 100)), {}});
        }));
        hijos.push_back(View<Msg>{}
                            .style(caja(100, 100))
                            .on_scroll([](float, float) {
                                return std::optional<Msg>(Msg{Msg::K::Resultado, -999, {}});
                            })
                            .on_zoom([](std::uint8_t, float f, float, float) {
                                return std::optional<Msg>(
                                    Msg{Msg::K::Resultado, int(std::lround(f * 1000)), {}});
                            }));
        return View<Msg>{}.style(caja(200, 100)).children(std::move(hijos));
    }
};

struct PoliticaLimpia {
    PoliticaLimpia() { orvane_entrada::fijar_politica_rueda(false, false); }
    ~PoliticaLimpia() { orvane_entrada::fijar_politica_rueda(false, false); }
};
}  // namespace

TEST(Wheel, DeltasFollowTheDeviceAndItsDirectionFlag) {
    PoliticaLimpia p;
    Banco<AppRueda> b;
    b.pump();
    b.evento(win::ev::CursorMoved{50, 50});
    b.evento(win::ev::MouseWheel{0, -1, false});  // one notch towards the user
    b.pump();
    orvane_entrada::fijar_politica_rueda(true, false);
    b.evento(win::ev::MouseWheel{0, -1, false});
    b.evento(win::ev::MouseWheel{0, -40, true});  // touchpad: the mouse flag does not apply
    b.pump();
    EXPECT_EQ(b.modelo().resultados, (std::vector<int>{100, -100, 200}));
}

TEST(Wheel, CtrlWheelZoomsInsteadOfScrolling) {
    PoliticaLimpia p;
    Banco<AppRueda> b;
    b.pump();
    win::Modifiers ctrl;
    ctrl.control = true;
    b.evento(win::ev::ModifiersChanged{ctrl});
    b.evento(win::ev::CursorMoved{150, 50});
    b.evento(win::ev::MouseWheel{0, -1, false});
    b.pump();
    // Over a node without a zoom handler the same event scrolls.
    b.evento(win::ev::CursorMoved{50, 50});
    b.evento(win::ev::MouseWheel{0, -1, false});
    b.pump();
    EXPECT_EQ(b.modelo().resultados, (std::vector<int>{909, 100}));
}

TEST(Wheel, EventsWithoutAFrameTreeAreSummedAndAppliedAfterTheNextFrame) {
    PoliticaLimpia p;
    Banco<AppRueda> b;
    b.pump();
    b.evento(win::ev::CursorMoved{50, 50});
    b.rt->entregar(Msg{});  // the render cache is gone until the next frame
    b.evento(win::ev::MouseWheel{0, -1, false});
    b.evento(win::ev::MouseWheel{0, -2, false});
    b.pump();
    EXPECT_EQ(b.modelo().resultados, (std::vector<int>{300}));
    EXPECT_FALSE(b.estado().pending_wheel.has_value());
}

TEST(Switches, PresenceMeansAnyValidTextTheEmptyOneIncluded) {
    using orvane_ui::eventloop::redraw::presencia;
    EXPECT_FALSE(presencia(nullptr));
    EXPECT_TRUE(presencia(""));
    EXPECT_TRUE(presencia("0"));
    EXPECT_TRUE(presencia("sí"));
    EXPECT_FALSE(presencia("\xff"));
    EXPECT_FALSE(presencia("a\xc3"));
}
