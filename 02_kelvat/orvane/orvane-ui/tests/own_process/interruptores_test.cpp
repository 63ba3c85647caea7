// Each diagnostic switch in a process of its own (they are read once per process): its effect
// on frames of the fake window and GPU back ends, and the warning a bad value writes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../banco.hpp"

using orvane_compositor::View;
using namespace std::chrono_literals;

namespace {

using prueba::caja;

// View sleeps this many milliseconds when nonzero. Tests set it inside the child process that
// `en_proceso` runs, so the value stays in that process.
int DORMIR_VIEW_MS = 0;
int DORMIR_UPDATE_MS = 0;

// An over-layer box, a static panel of 20 nodes and a counter text.
struct App : orvane_ui::AppDefaults<int, int> {
    static constexpr std::string_view TITULO = "prueba · interruptores";
    static constexpr std::uint32_t ANCHO = 200;
    static constexpr std::uint32_t ALTO = 100;
    static int init(const orvane_ui::Handle<int>&) { return 0; }
    // The scene has 23 nodes: root 1, over-layer box 1, panel 20 (itself plus its 19 boxes) and
    // counter text 1. These are the `nodes=23` and `nodo 2 · 20 nodos` the tests look for.
    static View<int> view(const int& m) {
        if (DORMIR_VIEW_MS) std::this_thread::sleep_for(std::chrono::milliseconds(DORMIR_VIEW_MS));
        std::vector<View<int>> panel;
        // The panel is the same on every frame, so it is the quiet subtree the boundary hint
        // reports.
        for (int i = 0; i < 19; ++i)
            panel.push_back(View<int>{}.style(caja(8, 8)).background({0.2f, 0.2f, 0.2f, 1}));
        std::vector<View<int>> hijos;
        hijos.push_back(View<int>{}.style(caja(40, 20)).background({0, 0, 1, 1}).over_layer());
        hijos.push_back(View<int>{}.style(caja(100, 40)).children(std::move(panel)));
        hijos.push_back(View<int>{}.style(caja(40, 20)).text(std::to_string(m), 12, {1, 1, 1, 1}));
        return View<int>{}.style(caja(200, 100)).children(std::move(hijos));
    }
    // `cuadros` always delivers 1, so the counter text changes on every frame while the rest of
    // the scene stays the same.
    static int update(int m, int msg, const orvane_ui::Handle<int>&) {
        if (DORMIR_UPDATE_MS)
            std::this_thread::sleep_for(std::chrono::milliseconds(DORMIR_UPDATE_MS));
        return m + msg;
    }
    static std::optional<int> on_key(const int&, const orvane_entrada::KeyEvent&) {
        return std::nullopt;
    }
};

// `n` full frames, each after an update.
void cuadros(prueba::Banco<App>& b, int n) {
    // The first pump draws the initial frame and each later round adds one update and one frame.
    // For n=4 that is one initial frame plus three updated ones.
    b.pump();
    for (int i = 1; i < n; ++i) {
        b.rt->entregar(1);
        b.pump();
    }
}

// Runs `f` in a child process with the environment given; the child's standard error must
// match `patron` and `f` must answer true.
template <class F>
void en_proceso(std::vector<std::pair<const char*, const char*>> env, F f, const char* patron) {
    // Under this style the child re-runs the binary for this test alone. Switches read once per
    // process are therefore read fresh there, after the `setenv` below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only when `f` answers true, and its standard error must match
    // `patron` as a regular expression. An empty pattern accepts any output.
    EXPECT_EXIT(
        {
            for (const auto& [k, v] : env) setenv(k, v, 1);
            std::exit(f() ? 0 : 1);
        },
        testing::ExitedWithCode(0), patron);
}

}  // namespace

TEST(Interruptores, PerfWritesALineEveryNFullFrames) {
    en_proceso(
        {{"ORVANE_PERF", "2"}},
        [] {
            prueba::Banco<App> b;
            // Standard error is captured to count report lines and then written back, so
            // EXPECT_EXIT still sees it for the pattern.
            testing::internal::CaptureStderr();
            cuadros(b, 4);
            const std::string err = testing::internal::GetCapturedStderr();
            std::size_t lineas = 0;
            // Each match moves the search one past its start. With an interval of 2 over 4 frames,
            // exactly 2 lines are expected.
            for (std::size_t p = 0;
                 (p = err.find("[orvane-perf] n=2 nodes=23 ", p)) != std::string::npos; ++p)
                ++lineas;
            std::fputs(err.c_str(), stderr);
            return lineas == 2;
        },
        "\\[orvane-perf\\] n=2 nodes=23 View=[0-9]+B rare=[0-9]+/23\\([0-9]+%\\) \\| total ");
}

TEST(Interruptores, ABadPerfIntervalWarnsAndUsesTheDefault) {
    en_proceso(
        {{"ORVANE_PERF", "abc"}},
        [] {
            prueba::Banco<App> b;
            cuadros(b, 3);
            // An unparsable value falls back to an interval of 60 frames.
            return orvane_ui::eventloop::perf::interval() == std::optional<std::uint64_t>(60);
        },
        "orvane-ui: ORVANE_PERF=«abc» no es un número de cuadros; uso 60");
}

// A lone surrogate is laid out like UTF-8 but is not text: the report stays off.
TEST(Interruptores, APerfValueThatIsNotUnicodeLeavesTheReportOff) {
    en_proceso(
        {{"ORVANE_PERF", "\xed\xa0\x80"}},
        [] {
            prueba::Banco<App> b;
            testing::internal::CaptureStderr();
            // The test runs 70 frames, more than the default of 60. If the bad value fell back to
            // the default, as `abc` does, a report would show up.
            cuadros(b, 70);
            const std::string err = testing::internal::GetCapturedStderr();
            std::fputs(err.c_str(), stderr);
            return !orvane_ui::eventloop::perf::interval() &&
                   err.find("[orvane-perf]") == std::string::npos;
        },
        "orvane-ui: ORVANE_PERF no es texto válido; lo tomo como ausente");
}

TEST(Interruptores, BoundaryHintPrintsQuietSubtreesEveryMFrames) {
    en_proceso(
        {{"ORVANE_BOUNDARY_HINT", "+4"}},
        [] {
            prueba::Banco<App> b;
            // The boundary hint writes to standard output. It is copied to standard error, where
            // EXPECT_EXIT checks the pattern.
            testing::internal::CaptureStdout();
            cuadros(b, 35);
            const std::string out = testing::internal::GetCapturedStdout();
            std::fputs(out.c_str(), stderr);
            // Frames 30 and 31 to 35 are quiet enough; only the 32nd is a multiple of 4.
            return b.estado().detector.has_value() &&
                   out.find(
                       "[orvane] 1 subárbol(es) quieto(s), 20 nodos que se repintan de gusto "
                       "— poneles .repaint_boundary(clave):\n  nodo 2 · 20 nodos") == 0 &&
                   out.find("[orvane]", 1) == std::string::npos;
        },
        "cuadros quieto");
}

TEST(Interruptores, DebugOverWritesTheCropAndScratchLines) {
    en_proceso(
        {{"ORVANE_DEBUG_OVER", ""}},
        [] {
            prueba::Banco<App> b;
            cuadros(b, 2);
            // Only the stderr pattern decides this test. The first frame's scratch misses and the
            // second reuses it.
            return true;
        },
        "\\[over\\] recorte 64x32 en \\(0,0\\) — 10\\.2% del frame 200x100\n"
        "(.|\n)*\\[over\\] falla   scratch 64x32 reusa=false cambió: "
        "(.|\n)*\\[over\\] ACIERTO scratch 64x32 reusa=true cambió: nada \\| ");
}

TEST(Interruptores, OverOffSkipsTheOverPass) {
    en_proceso(
        {{"ORVANE_OVER_OFF", "0"}},  // presence: any value, "0" too
        [] {
            prueba::Banco<App> b;
            cuadros(b, 2);
            // With the over pass skipped there is no over scratch and the frame records no GPU
            // work.
            return !b.estado().over_scratch && b.estado().gpu_work == orvane_ui::GpuWork::No;
        },
        "");
}

TEST(Interruptores, OverFullFrameRastersTheWholeFrame) {
    en_proceso(
        {{"ORVANE_OVER_FULLFRAME", "1"}},
        [] {
            prueba::Banco<App> b;
            // The scratch covers the whole 200x100 window instead of the 64x32 crop the debug test
            // reports.
            cuadros(b, 1);
            return b.estado().over_scratch && b.estado().over_scratch->width == 200 &&
                   b.estado().over_scratch->height == 100;
        },
        "");
}

TEST(Interruptores, OverNoCacheKeepsNoFingerprint) {
    en_proceso(
        {{"ORVANE_OVER_NOCACHE", "1"}, {"ORVANE_DEBUG_OVER", "1"}},
        [] {
            prueba::Banco<App> b;
            testing::internal::CaptureStderr();
            cuadros(b, 3);
            const std::string err = testing::internal::GetCapturedStderr();
            // With no fingerprint kept, none of the 3 frames can hit, so the debug log shows only
            // misses.
            return !b.estado().ultima_huella_over && err.find("ACIERTO") == std::string::npos &&
                   err.find("falla") != std::string::npos;
        },
        "");
}

TEST(Interruptores, SkipStillRastersAnUnchangedFrame) {
    en_proceso(
        {{"ORVANE_SKIP", ""}},
        [] {
            prueba::Banco<App> b;
            b.pump();
            const int presents = b.gpu->presents;
            // A message that adds 0 leaves the model, and so the scene, unchanged. The frame must
            // still be presented once and its fingerprint recorded.
            b.rt->entregar(0);  // the same scene again, through a full frame
            b.pump();
            return b.gpu->presents == presents + 1 && b.estado().ultima_huella.has_value();
        },
        "");
}

TEST(Interruptores, PerfTimesTheWorkOutsideFramesButNotTheFrames) {
    en_proceso(
        {{"ORVANE_PERF", "1000"}},
        [] {
            namespace perf = orvane_ui::eventloop::perf;
            prueba::Banco<App> b;
            b.pump();
            // A task's message, handled by a slow update, when the loop wakes.
            DORMIR_UPDATE_MS = 20;
            (void)perf::tomar_otros();
            b.rt->handle().spawn([] { return 1; });
            // This waits up to 400 × 5 ms = 2 s for the task's wake to reach the fake window back
            // end.
            for (int i = 0; i < 400 && b.ventanas->wakes == 0; ++i)
                std::this_thread::sleep_for(5ms);
            // The message is handled here by the 20 ms update. The `>= 20000` check below means
            // the reading for that 20 ms comes out in microseconds.
            b.rt->user_wake(*b.loop);
            const double mensaje = perf::tomar_otros();
            DORMIR_UPDATE_MS = 0;
            // A slow frame is a frame, not time outside frames.
            DORMIR_VIEW_MS = 20;
            // A redraw with a slow view is frame time, so `cuadro` must stay under 20000.
            b.rt->window_event(*b.loop, b.id(), platform::window::ev::RedrawRequested{});
            const double cuadro = perf::tomar_otros();
            DORMIR_VIEW_MS = 0;
            // A modifiers change plus the pre-wait step is loop work outside frames, which is why
            // `otros` must be positive.
            b.rt->window_event(*b.loop, b.id(), platform::window::ev::ModifiersChanged{});
            b.rt->about_to_wait(*b.loop);
            const double otros = perf::tomar_otros();
            std::fprintf(stderr, "mensaje %.0f cuadro %.0f otros %.0f\n", mensaje, cuadro, otros);
            return mensaje >= 20000 && cuadro < 20000 && otros > 0;
        },
        "");
}

TEST(Interruptores, WithoutPerfNothingIsTimedOutsideFrames) {
    en_proceso(
        {},
        [] {
            namespace perf = orvane_ui::eventloop::perf;
            prueba::Banco<App> b;
            b.pump();
            DORMIR_UPDATE_MS = 5;
            b.rt->entregar(1);
            b.rt->window_event(*b.loop, b.id(), platform::window::ev::ModifiersChanged{});
            b.rt->about_to_wait(*b.loop);
            DORMIR_UPDATE_MS = 0;
            // With no switch set, no time outside frames is gathered and no quiet-subtree detector
            // exists.
            return perf::tomar_otros() == 0 && !b.estado().detector.has_value();
        },
        "");
}

TEST(Interruptores, VsyncFramesIsOnlySwitchedOffByItsOwnWords) {
    // `OFF` in upper case does not turn vsync frames off; the warning names the only accepted
    // words. `ORVANE_FRAME_CALLBACK=0` does switch its own feature off.
    en_proceso(
        {{"ORVANE_VSYNC_FRAMES", "OFF"}, {"ORVANE_FRAME_CALLBACK", "0"}},
        [] {
            prueba::Banco<App> b;
            cuadros(b, 2);
            // The frame callback switch is off: the window hears of no present.
            return orvane_ui::eventloop::modo_vsync_activo() &&
                   !orvane_ui::eventloop::frame_callback_activo() && b.gpu->presents == 2 &&
                   b.ventanas->windows.at(0)->pre_presents == 0;
        },
        "orvane-ui: ORVANE_VSYNC_FRAMES=«OFF» no lo apaga \\(solo «0», «no» u «off»\\); sigue "
        "encendido");
}

TEST(Interruptores, SlowViewThresholdWarnsTheFirstAndThenEveryFrameCost) {
    en_proceso(
        {{"ORVANE_UI_SLOW_VIEW_MS", "1"}},
        [] {
            // This is set before the bench exists so that even the first view is slow. The first
            // warning mentions cold caches and the second warns that view runs on each frame.
            DORMIR_VIEW_MS = 4;
            prueba::Banco<App> b;
            cuadros(b, 2);
            return true;
        },
        "orvane: el primer view\\(\\) tardó [0-9.]+ ms — incluye cachés frías(.|\n)*"
        "orvane: view\\(\\) tardó [0-9.]+ ms y corre en CADA cuadro");
}

TEST(Interruptores, SlowUpdateThresholdNamesTheCallingSite) {
    en_proceso(
        {{"ORVANE_UI_SLOW_MS", "2"}},
        [] {
            // A 5 ms update exceeds the 2 ms threshold. The warning must name this test file as
            // the calling site.
            DORMIR_UPDATE_MS = 5;
            prueba::Banco<App> b;
            cuadros(b, 2);
            return true;
        },
        "orvane: update bloqueó el hilo de UI [0-9]+ ms \\(tests/own_process/interruptores_test.cpp:"
        "[0-9]+\\) — el trabajo pesado va a un worker");
}

TEST(Interruptores, ABadSlowThresholdWarnsAndKeepsTheDefault) {
    // The bad threshold must not stop the other switches from being read. The debug key set to
    // `00` and an empty `MEDIA_CLICK_DIAG` still turn on their probes.
    en_proceso(
        {{"ORVANE_UI_SLOW_MS", "abc"}, {"ORVANE_DEBUG_KEY", "00"}, {"MEDIA_CLICK_DIAG", ""}},
        [] {
            DORMIR_UPDATE_MS = 5;
            prueba::Banco<App> b;
            cuadros(b, 2);
            // The unparsable threshold keeps its default of 100 ms.
            return orvane_ui::eventloop::vigia::umbral_ms() == 100 &&
                   orvane_ui::eventloop::helpers::sonda_teclas_activa() &&
                   orvane_ui::eventloop::input::click_diag_enabled();
        },
        "orvane-ui: ORVANE_UI_SLOW_MS=«abc» no es un número; uso 100 ms");
}
