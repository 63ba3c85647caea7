// The runtime's frames over the fake back ends when the surface fails (timeouts, occlusion, a
// lost device and its rebuild), its over-layers, the wheel, and the switches' presence rule.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include "test_app.hpp"

namespace {

std::string warnings_of(const std::function<void()>& f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(Acquire, TimeoutsAreCountedReportedAndRetried) {
    Bench b;
    b.pump();
    b.gpu->acquire_answers = {gpu::AcquireStatus::Timeout, gpu::AcquireStatus::Timeout,
                              gpu::AcquireStatus::Timeout};
    b.rt->dispatch_model(Msg{});  // a full frame follows
    std::string output = warnings_of([&] {
        for (int i = 0; i < 3; ++i) b.pump();
    });
    EXPECT_NE(output.find("orvane-ui: acquire falló (Timeout), salteo el frame (1/8)"),
              std::string::npos);
    EXPECT_NE(output.find("(2/8)"), std::string::npos);
    EXPECT_NE(output.find("(3/8)"), std::string::npos);
    EXPECT_EQ(b.state().acquire_failures, 3u);
    EXPECT_TRUE(b.state().window->redraw_requested());
    b.pump();  // the retry succeeds
    EXPECT_EQ(b.state().acquire_failures, 0u);
}

TEST(Acquire, TheEighthFailureRebuildsTheStack) {
    Bench b;
    b.pump();
    for (int i = 0; i < 9; ++i) b.gpu->acquire_answers.push_back(gpu::AcquireStatus::Timeout);
    b.rt->dispatch_model(Msg{});
    std::string output = warnings_of([&] {
        for (int i = 0; i < 8; ++i) b.pump();
    });
    EXPECT_EQ(output.find("(4/8)"), std::string::npos);
    EXPECT_NE(output.find("orvane-ui: 8 acquire fallidos seguidos (último: Timeout) → rehago el "
                          "stack GPU"),
              std::string::npos);
    EXPECT_NE(output.find("orvane-ui: stack GPU reconstruido tras DeviceLost "
                          "(device+surface+renderer+compositores+0 secundaria/s)."),
              std::string::npos);
    EXPECT_EQ(b.state().acquire_failures, 0u);
    EXPECT_FALSE(b.state().rebuild_gpu);
    EXPECT_EQ(b.state().gpu_work, orvane_ui::GpuWork::Unset);
    // The ninth failure counts from 1 again.
    output = warnings_of([&] { b.pump(); });
    EXPECT_NE(output.find("(1/8)"), std::string::npos);
}

TEST(Acquire, OccludedIsCountedApartWithoutRetry) {
    Bench b;
    b.pump();
    b.gpu->acquire_answers = {gpu::AcquireStatus::Occluded};
    b.rt->dispatch_model(Msg{});
    const auto occluded_before = orvane_ui::eventloop::perf::OCLUIDOS.load();
    std::string output = warnings_of([&] { b.pump(); });
    EXPECT_EQ(output, "");
    EXPECT_EQ(orvane_ui::eventloop::perf::OCLUIDOS.load(), occluded_before + 1);
    EXPECT_FALSE(b.state().window->redraw_requested());
    EXPECT_EQ(b.state().acquire_failures, 0u);
}

TEST(Acquire, DeviceLossRebuildsRightAfterTheFrame) {
    Bench b;
    b.pump();
    const int presents = b.gpu->presents;
    orvane_hal::DEVICE_PERDIDO_GLOBAL = true;
    b.rt->dispatch_model(Msg{});
    std::string output = warnings_of([&] {
        b.pump();    // this frame is not presented; the surface is now lost
        b.redraw();  // DeviceLost at acquire, then the rebuild
    });
    EXPECT_NE(output.find("stack GPU reconstruido"), std::string::npos);
    EXPECT_EQ(output.find("acquire falló"), std::string::npos);
    EXPECT_FALSE(orvane_hal::DEVICE_PERDIDO_GLOBAL.load());
    EXPECT_FALSE(b.state().render_cache.has_value());
    b.pump();  // the rebuild asked for a frame: drawn in full on the new device
    EXPECT_GT(b.gpu->presents, presents);
    EXPECT_TRUE(b.state().render_cache.has_value());
}

TEST(Acquire, AFailedRebuildIsRetriedAtABoundedRateAndReportedOnce) {
    Bench b;
    b.pump();
    orvane_hal::DEVICE_PERDIDO_GLOBAL = true;
    b.rt->dispatch_model(Msg{});
    // No set makes a surface for the window: the primary set's and the full set's both fail.
    b.gpu->fail_create_surface = 2;
    const auto before = std::chrono::steady_clock::now();
    std::string output = warnings_of([&] { b.pump(); });  // the lost frame, not presented
    output = warnings_of([&] { b.redraw(); });
    EXPECT_EQ(output,
              "orvane-ui: rebuild de device tras DeviceLost falló: create_surface failed: la "
              "ventana no admite una superficie (simulado); reintento cada pocos segundos sin "
              "repetir este aviso\n");
    auto& st = b.state();
    EXPECT_TRUE(st.rebuild_gpu);
    // No frame at once: the loop wakes for the next attempt after a wait.
    EXPECT_FALSE(st.window->redraw_requested());
    ASSERT_TRUE(st.gpu_retry.has_value());
    ASSERT_TRUE(st.next_frame.has_value());
    EXPECT_EQ(*st.next_frame, st.gpu_retry->at);
    EXPECT_GE(st.gpu_retry->at - before, std::chrono::milliseconds(250));

    // Frames in between (input asks for them) find the device lost and do not try again.
    const int created = b.gpu->surfaces_created;
    output = warnings_of([&] {
        for (int i = 0; i < 5; ++i) b.redraw();
    });
    EXPECT_EQ(output, "");
    EXPECT_EQ(b.gpu->surfaces_created, created);
    EXPECT_TRUE(st.rebuild_gpu);

    // Once the wait is over the next attempt runs; failing again it is silent and waits longer.
    const auto wait = st.gpu_retry->wait;
    st.gpu_retry->at = std::chrono::steady_clock::now();
    b.gpu->fail_create_surface = 2;
    output = warnings_of([&] { b.redraw(); });
    EXPECT_EQ(output, "");
    EXPECT_EQ(b.gpu->surfaces_created, created);  // both attempts refused
    EXPECT_EQ(b.gpu->fail_create_surface, 0);
    ASSERT_TRUE(st.gpu_retry.has_value());
    EXPECT_EQ(st.gpu_retry->wait, 2 * wait);

    // The wait never grows past a few seconds.
    for (int i = 0; i < 10; ++i) {
        st.gpu_retry->at = std::chrono::steady_clock::now();
        b.gpu->fail_create_surface = 2;
        b.redraw();
    }
    EXPECT_LE(st.gpu_retry->wait, std::chrono::seconds(4));

    // And once a rebuild can succeed, it does.
    st.gpu_retry->at = std::chrono::steady_clock::now();
    output = warnings_of([&] {
        b.redraw();
        b.pump();
    });
    EXPECT_NE(output.find("stack GPU reconstruido"), std::string::npos) << output;
    EXPECT_FALSE(b.state().gpu_retry.has_value());
    EXPECT_FALSE(b.state().rebuild_gpu);
}

namespace {
struct AppOver : TestApp {
    static View<Msg> view(const TestModel& m) {
        ++C.views;
        std::vector<View<Msg>> children;
        children.push_back(View<Msg>{}.style(caja(40, 20)).background({0, 0, 1, 1}).over_layer());
        children.push_back(
            View<Msg>{}.style(caja(80, 20)).text(std::to_string(m.count), 12, {1, 1, 1, 1}));
        return View<Msg>{}.style(caja(200, 100)).children(std::move(children));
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
    Bench<AppOver> b;
    b.pump();
    auto& st = b.state();
    ASSERT_TRUE(st.over_scratch.has_value());
    EXPECT_EQ(st.over_scratch->width, 64u);  // the 40x20 box grown by 8, on the 32 grid
    EXPECT_EQ(st.over_scratch->height, 32u);
    EXPECT_EQ(st.over_scratch->texture.label(), "orvane-ui-over-scratch");
    EXPECT_TRUE(st.last_over_fingerprint.has_value());
    EXPECT_EQ(st.gpu_work, orvane_ui::GpuWork::Yes);
    EXPECT_GE(b.gpu->submits, 1);
    const auto texture = st.over_scratch->texture;

    const int views = C.views;
    b.redraw();  // GPU work last frame: no fast path
    EXPECT_EQ(C.views, views + 1);
    EXPECT_EQ(st.over_scratch->texture, texture);  // same size: the scratch stays
}

namespace {
// Left half scrolls (the message carries dy × 100), right half zooms (factor × 1000).
struct AppWheel : TestApp {
    static View<Msg> view(const TestModel&) {
        ++C.views;
        std::vector<View<Msg>> children;
        children.push_back(View<Msg>{}.style(caja(100, 100)).on_scroll([](float, float dy) {
            return std::optional<Msg>(Msg{Msg::K::Result, int(std::lround(dy * 100)), {}});
        }));
        children.push_back(
            View<Msg>{}
                .style(caja(100, 100))
                .on_scroll([](float, float) {
                    return std::optional<Msg>(Msg{Msg::K::Result, -999, {}});
                })
                .on_zoom([](std::uint8_t, float f, float, float) {
                    return std::optional<Msg>(Msg{Msg::K::Result, int(std::lround(f * 1000)), {}});
                }));
        return View<Msg>{}.style(caja(200, 100)).children(std::move(children));
    }
};

struct CleanWheelPolicy {
    CleanWheelPolicy() { orvane_entrada::fijar_politica_rueda(false, false); }
    ~CleanWheelPolicy() { orvane_entrada::fijar_politica_rueda(false, false); }
};
}  // namespace

TEST(Wheel, DeltasFollowTheDeviceAndItsDirectionFlag) {
    CleanWheelPolicy p;
    Bench<AppWheel> b;
    b.pump();
    b.event(win::ev::CursorMoved{50, 50});
    b.event(win::ev::MouseWheel{0, -1, false});  // one notch towards the user
    b.pump();
    orvane_entrada::fijar_politica_rueda(true, false);
    b.event(win::ev::MouseWheel{0, -1, false});
    b.event(win::ev::MouseWheel{0, -40, true});  // touchpad: the mouse flag does not apply
    b.pump();
    EXPECT_EQ(b.model().results, (std::vector<int>{100, -100, 200}));
}

TEST(Wheel, CtrlWheelZoomsInsteadOfScrolling) {
    CleanWheelPolicy p;
    Bench<AppWheel> b;
    b.pump();
    win::Modifiers ctrl;
    ctrl.control = true;
    b.event(win::ev::ModifiersChanged{ctrl});
    b.event(win::ev::CursorMoved{150, 50});
    b.event(win::ev::MouseWheel{0, -1, false});
    b.pump();
    // Over a node without a zoom handler the same event scrolls.
    b.event(win::ev::CursorMoved{50, 50});
    b.event(win::ev::MouseWheel{0, -1, false});
    b.pump();
    EXPECT_EQ(b.model().results, (std::vector<int>{909, 100}));
}

TEST(Wheel, EventsWithoutAFrameTreeAreSummedAndAppliedAfterTheNextFrame) {
    CleanWheelPolicy p;
    Bench<AppWheel> b;
    b.pump();
    b.event(win::ev::CursorMoved{50, 50});
    b.rt->dispatch_model(Msg{});  // the render cache is gone until the next frame
    b.event(win::ev::MouseWheel{0, -1, false});
    b.event(win::ev::MouseWheel{0, -2, false});
    b.pump();
    EXPECT_EQ(b.model().results, (std::vector<int>{300}));
    EXPECT_FALSE(b.state().pending_wheel.has_value());
}

TEST(Switches, PresenceMeansAnyValidTextTheEmptyOneIncluded) {
    using orvane_ui::eventloop::redraw::presence;
    EXPECT_FALSE(presence(nullptr));
    EXPECT_TRUE(presence(""));
    EXPECT_TRUE(presence("0"));
    EXPECT_TRUE(presence("sí"));
    EXPECT_FALSE(presence("\xff"));
    EXPECT_FALSE(presence("a\xc3"));
}
