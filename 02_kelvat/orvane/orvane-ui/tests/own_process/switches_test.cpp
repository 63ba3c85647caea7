// Each diagnostic switch in a process of its own (they are read once per process): its effect
// on frames of the fake window and GPU back ends, and the warning a bad value writes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../test_bench.hpp"

using orvane_compositor::View;
using namespace std::chrono_literals;

namespace {

using prueba::caja;

// Milliseconds that view() sleeps before building its tree; zero means no sleep. Each test runs in
// a child process, so a test that sets it only changes that child, and it is set back to zero when
// later steps in the same child must be fast.
int VIEW_SLEEP_MS = 0;
// Milliseconds that update() sleeps before adding the message; zero means no sleep. It works like
// VIEW_SLEEP_MS.
int UPDATE_SLEEP_MS = 0;

// An over-layer box, a static panel of 20 nodes and a counter text.
struct App : orvane_ui::AppDefaults<int, int> {
    static constexpr std::string_view TITULO = "prueba · interruptores";
    static constexpr std::uint32_t ANCHO = 200;
    static constexpr std::uint32_t ALTO = 100;
    static int init(const orvane_ui::Handle<int>&) { return 0; }
    // The tree has 23 nodes: the root, the over-layer box, the panel with its 19 boxes (20 nodes),
    // and the counter text. Only the text depends on the model, so the 20-node panel is the
    // subtree the boundary hint reports as quiet.
    static View<int> view(const int& m) {
        if (VIEW_SLEEP_MS) std::this_thread::sleep_for(std::chrono::milliseconds(VIEW_SLEEP_MS));
        std::vector<View<int>> panel;
        for (int i = 0; i < 19; ++i)
            panel.push_back(View<int>{}.style(caja(8, 8)).background({0.2f, 0.2f, 0.2f, 1}));
        std::vector<View<int>> children;
        children.push_back(View<int>{}.style(caja(40, 20)).background({0, 0, 1, 1}).over_layer());
        children.push_back(View<int>{}.style(caja(100, 40)).children(std::move(panel)));
        children.push_back(
            View<int>{}.style(caja(40, 20)).text(std::to_string(m), 12, {1, 1, 1, 1}));
        return View<int>{}.style(caja(200, 100)).children(std::move(children));
    }
    // Adding the message to the model means dispatch_model(1) changes the counter text and forces
    // a full frame, while dispatch_model(0) gives back the same scene.
    static int update(int m, int msg, const orvane_ui::Handle<int>&) {
        if (UPDATE_SLEEP_MS)
            std::this_thread::sleep_for(std::chrono::milliseconds(UPDATE_SLEEP_MS));
        return m + msg;
    }
    static std::optional<int> on_key(const int&, const orvane_entrada::KeyEvent&) {
        return std::nullopt;
    }
};

// `n` full frames, each after an update.
void frames(prueba::Bench<App>& b, int n) {
    b.pump();
    for (int i = 1; i < n; ++i) {
        b.rt->dispatch_model(1);
        b.pump();
    }
}

// Runs `f` in a child process with the environment given; the child's standard error must
// match `pattern` and `f` must answer true.
template <class F>
void in_child(std::vector<std::pair<const char*, const char*>> env, F f, const char* pattern) {
    // The threadsafe style starts the child by running the test binary again instead of a bare
    // fork. The setenv calls inside the statement then reach only a fresh process, which reads
    // each switch for the first time.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is a regular expression searched for in the child's standard error. An empty
    // pattern accepts any output, so the child's exit code alone decides those tests.
    EXPECT_EXIT(
        {
            for (const auto& [k, v] : env) setenv(k, v, 1);
            std::exit(f() ? 0 : 1);
        },
        testing::ExitedWithCode(0), pattern);
}

}  // namespace

TEST(SwitchRules, PerfWritesALineEveryNFullFrames) {
    in_child(
        {{"ORVANE_PERF", "2"}},
        [] {
            prueba::Bench<App> b;
            testing::internal::CaptureStderr();
            frames(b, 4);
            const std::string err = testing::internal::GetCapturedStderr();
            // With ORVANE_PERF=2 and four full frames, a report comes after frames 2 and 4.
            // Exactly two lines with n=2 and 23 nodes must appear.
            std::size_t lines = 0;
            for (std::size_t p = 0;
                 (p = err.find("[orvane-perf] n=2 nodes=23 ", p)) != std::string::npos; ++p)
                ++lines;
            // Captured output never reaches the real standard error, so it is written back for
            // EXPECT_EXIT's pattern to see.
            std::fputs(err.c_str(), stderr);
            return lines == 2;
        },
        "\\[orvane-perf\\] n=2 nodes=23 View=[0-9]+B rare=[0-9]+/23\\([0-9]+%\\) \\| total ");
}

TEST(SwitchRules, ABadPerfIntervalWarnsAndUsesTheDefault) {
    in_child(
        {{"ORVANE_PERF", "abc"}},
        [] {
            prueba::Bench<App> b;
            frames(b, 3);
            // The bad value falls back to an interval of 60 full frames, as the warning in the
            // pattern says.
            return orvane_ui::eventloop::perf::interval() == std::optional<std::uint64_t>(60);
        },
        "orvane-ui: ORVANE_PERF=«abc» no es un número de cuadros; uso 60");
}

// A lone surrogate is laid out like UTF-8 but is not text: the report stays off.
TEST(SwitchRules, APerfValueThatIsNotUnicodeLeavesTheReportOff) {
    in_child(
        {{"ORVANE_PERF", "\xed\xa0\x80"}},
        [] {
            prueba::Bench<App> b;
            testing::internal::CaptureStderr();
            // Seventy frames is more than the default interval of 60. If the bad value had fallen
            // back to the default instead of switching the report off, a report line would appear.
            frames(b, 70);
            const std::string err = testing::internal::GetCapturedStderr();
            std::fputs(err.c_str(), stderr);
            return !orvane_ui::eventloop::perf::interval() &&
                   err.find("[orvane-perf]") == std::string::npos;
        },
        "orvane-ui: ORVANE_PERF no es texto válido; lo tomo como ausente");
}

TEST(SwitchRules, BoundaryHintPrintsQuietSubtreesEveryMFrames) {
    in_child(
        {{"ORVANE_BOUNDARY_HINT", "+4"}},
        [] {
            prueba::Bench<App> b;
            testing::internal::CaptureStdout();
            frames(b, 35);
            const std::string out = testing::internal::GetCapturedStdout();
            std::fputs(out.c_str(), stderr);
            // Frames 30 and 31 to 35 are quiet enough; only the 32nd is a multiple of 4.
            return b.state().detector.has_value() &&
                   out.find(
                       "[orvane] 1 subárbol(es) quieto(s), 20 nodos que se repintan de gusto "
                       "— poneles .repaint_boundary(clave):\n  nodo 2 · 20 nodos") == 0 &&
                   out.find("[orvane]", 1) == std::string::npos;
        },
        "cuadros quieto");
}

TEST(SwitchRules, DebugOverWritesTheCropAndScratchLines) {
    in_child(
        {{"ORVANE_DEBUG_OVER", ""}},
        [] {
            prueba::Bench<App> b;
            frames(b, 2);
            // Only the pattern is checked. The first frame misses the scratch cache, and the
            // second, which changes only the text, hits it with "cambió: nada".
            return true;
        },
        "\\[over\\] recorte 64x32 en \\(0,0\\) — 10\\.2% del frame 200x100\n"
        "(.|\n)*\\[over\\] falla   scratch 64x32 reusa=false cambió: "
        "(.|\n)*\\[over\\] ACIERTO scratch 64x32 reusa=true cambió: nada \\| ");
}

TEST(SwitchRules, OverOffSkipsTheOverPass) {
    in_child(
        {{"ORVANE_OVER_OFF", "0"}},  // presence: any value, "0" too
        [] {
            prueba::Bench<App> b;
            frames(b, 2);
            // With the over pass off, no scratch exists and the frames need no GPU work.
            return !b.state().over_scratch && b.state().gpu_work == orvane_ui::GpuWork::No;
        },
        "");
}

TEST(SwitchRules, OverFullFrameRastersTheWholeFrame) {
    in_child(
        {{"ORVANE_OVER_FULLFRAME", "1"}},
        [] {
            prueba::Bench<App> b;
            frames(b, 1);
            // One frame is enough. The scratch matches the whole 200x100 window, not a crop around
            // the over-layer box.
            return b.state().over_scratch && b.state().over_scratch->width == 200 &&
                   b.state().over_scratch->height == 100;
        },
        "");
}

TEST(SwitchRules, OverNoCacheKeepsNoFingerprint) {
    in_child(
        {{"ORVANE_OVER_NOCACHE", "1"}, {"ORVANE_DEBUG_OVER", "1"}},
        [] {
            prueba::Bench<App> b;
            testing::internal::CaptureStderr();
            frames(b, 3);
            const std::string err = testing::internal::GetCapturedStderr();
            // Without a fingerprint no frame can hit the cache. With debug output on, misses must
            // be written and hits never.
            return !b.state().last_over_fingerprint && err.find("ACIERTO") == std::string::npos &&
                   err.find("falla") != std::string::npos;
        },
        "");
}

TEST(SwitchRules, SkipStillRastersAnUnchangedFrame) {
    in_child(
        {{"ORVANE_SKIP", ""}},
        [] {
            prueba::Bench<App> b;
            b.pump();
            const int presents = b.gpu->presents;
            b.rt->dispatch_model(0);  // the same scene again, through a full frame
            b.pump();
            // The unchanged scene must still be presented exactly once more, and the fingerprint
            // is kept.
            return b.gpu->presents == presents + 1 && b.state().last_fingerprint.has_value();
        },
        "");
}

TEST(SwitchRules, PerfTimesTheWorkOutsideFramesButNotTheFrames) {
    in_child(
        {{"ORVANE_PERF", "1000"}},
        [] {
            namespace perf = orvane_ui::eventloop::perf;
            prueba::Bench<App> b;
            b.pump();
            // A task's message, handled by a slow update, when the loop wakes.
            UPDATE_SLEEP_MS = 20;
            (void)perf::take_outside_time();
            b.rt->handle().spawn([] { return 1; });
            // This waits up to 400 × 5 ms = 2 s for the spawned task to wake the loop.
            for (int i = 0; i < 400 && b.windows->wakes == 0; ++i) std::this_thread::sleep_for(5ms);
            b.rt->user_wake(*b.loop);
            const double outside = perf::take_outside_time();
            UPDATE_SLEEP_MS = 0;
            // A slow frame is a frame, not time outside frames.
            VIEW_SLEEP_MS = 20;
            b.rt->window_event(*b.loop, b.id(), platform::window::ev::RedrawRequested{});
            const double frame = perf::take_outside_time();
            VIEW_SLEEP_MS = 0;
            b.rt->window_event(*b.loop, b.id(), platform::window::ev::ModifiersChanged{});
            b.rt->about_to_wait(*b.loop);
            const double others = perf::take_outside_time();
            std::fprintf(stderr, "mensaje %.0f cuadro %.0f otros %.0f\n", outside, frame, others);
            // The 20 ms update must show up as at least 20000, which is 20 ms counted in
            // microseconds. The 20 ms view inside the redraw must not add that much. A modifiers
            // event and about_to_wait still count some time.
            return outside >= 20000 && frame < 20000 && others > 0;
        },
        "");
}

TEST(SwitchRules, WithoutPerfNothingIsTimedOutsideFrames) {
    in_child(
        {},
        [] {
            namespace perf = orvane_ui::eventloop::perf;
            prueba::Bench<App> b;
            b.pump();
            UPDATE_SLEEP_MS = 5;
            b.rt->dispatch_model(1);
            b.rt->window_event(*b.loop, b.id(), platform::window::ev::ModifiersChanged{});
            b.rt->about_to_wait(*b.loop);
            UPDATE_SLEEP_MS = 0;
            // Without ORVANE_PERF the 5 ms update adds no outside time, and the boundary detector
            // is not created.
            return perf::take_outside_time() == 0 && !b.state().detector.has_value();
        },
        "");
}

TEST(SwitchRules, VsyncFramesIsOnlySwitchedOffByItsOwnWords) {
    in_child(
        {{"ORVANE_VSYNC_FRAMES", "OFF"}, {"ORVANE_FRAME_CALLBACK", "0"}},
        [] {
            prueba::Bench<App> b;
            frames(b, 2);
            // The frame callback switch is off: the window hears of no present.
            return orvane_ui::eventloop::modo_vsync_activo() &&
                   !orvane_ui::eventloop::frame_callback_on() && b.gpu->presents == 2 &&
                   b.windows->windows.at(0)->pre_presents == 0;
        },
        "orvane-ui: ORVANE_VSYNC_FRAMES=«OFF» no lo apaga \\(solo «0», «no» u «off»\\); sigue "
        "encendido");
}

TEST(SwitchRules, SlowViewThresholdWarnsTheFirstAndThenEveryFrameCost) {
    in_child(
        {{"ORVANE_UI_SLOW_VIEW_MS", "1"}},
        [] {
            // A 4 ms view against a 1 ms threshold warns on both frames. The first warning
            // mentions cold caches, and the second says that the cost is paid on every frame.
            VIEW_SLEEP_MS = 4;
            prueba::Bench<App> b;
            frames(b, 2);
            return true;
        },
        "orvane: el primer view\\(\\) tardó [0-9.]+ ms — incluye cachés frías(.|\n)*"
        "orvane: view\\(\\) tardó [0-9.]+ ms y corre en CADA cuadro");
}

TEST(SwitchRules, SlowUpdateThresholdNamesTheCallingSite) {
    in_child(
        {{"ORVANE_UI_SLOW_MS", "2"}},
        [] {
            // A 5 ms update against a 2 ms threshold warns, and the warning names a line of this
            // file as the calling site.
            UPDATE_SLEEP_MS = 5;
            prueba::Bench<App> b;
            frames(b, 2);
            return true;
        },
        "orvane: update bloqueó el hilo de UI [0-9]+ ms \\(tests/own_process/switches_test.cpp:"
        "[0-9]+\\) — el trabajo pesado va a un worker");
}

TEST(SwitchRules, ABadSlowThresholdWarnsAndKeepsTheDefault) {
    in_child(
        {{"ORVANE_UI_SLOW_MS", "abc"}, {"ORVANE_DEBUG_KEY", "00"}, {"MEDIA_CLICK_DIAG", ""}},
        [] {
            UPDATE_SLEEP_MS = 5;
            prueba::Bench<App> b;
            frames(b, 2);
            // The bad threshold keeps 100 ms. In the same child, ORVANE_DEBUG_KEY set to "00" and
            // MEDIA_CLICK_DIAG set to empty still switch on their probes.
            return orvane_ui::eventloop::vigia::umbral_ms() == 100 &&
                   orvane_ui::eventloop::helpers::sonda_teclas_activa() &&
                   orvane_ui::eventloop::input::click_diag_enabled();
        },
        "orvane-ui: ORVANE_UI_SLOW_MS=«abc» no es un número; uso 100 ms");
}
