// One whole frame at 1040 × 680 (the scene rendered on the device by the vector renderer, a
// blur, a colour filter, the over-layer composite, the blit and present to a window on a
// private X server) on each back end, Vulkan and OpenGL, next to rendering the scene alone, in
// one run.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_util.hpp"
#include "orvane_hal/hal.hpp"
#include "orvane_hal/passes.hpp"
#include "orvane_hal/surface.hpp"
#include "orvane_raster/renderer.hpp"
#include "support/xvfb.hpp"

namespace {

namespace gpu = platform::gpu;
namespace vec = platform::vector;
using platform::geom::Affine;
using platform::geom::FillRule;
using platform::geom::Rect;
using platform::geom::RoundedRect;
using platform::geom::RoundedRectRadii;

constexpr uint32_t W = 1040, H = 680;

// A window's worth of interface: a background, panels, rows of cards and a gradient header.
vec::Scene escena() {
    vec::Scene s;
    s.fill(FillRule::NonZero, Affine::identity(), vec::Color::rgba8(24, 26, 32), std::nullopt,
           Rect{0, 0, W, H});
    vec::Gradient g = vec::Gradient::linear(
        {0, 0}, {double(W), 0},
        {{0.0f, vec::Color::rgba8(60, 90, 200)}, {1.0f, vec::Color::rgba8(160, 60, 180)}});
    s.fill(FillRule::NonZero, Affine::identity(), g, std::nullopt, Rect{0, 0, W, 64});
    s.fill(FillRule::NonZero, Affine::identity(), vec::Color::rgba8(36, 38, 46), std::nullopt,
           Rect{0, 64, 220, H});
    for (int i = 0; i < 14; ++i)
        s.fill(FillRule::NonZero, Affine::identity(), vec::Color::rgba8(70, 74, 90), std::nullopt,
               RoundedRect{Rect{16, 80.0 + i * 40, 204, 108.0 + i * 40},
                           RoundedRectRadii::uniform(6)});
    for (int fila = 0; fila < 6; ++fila)
        for (int col = 0; col < 5; ++col) {
            double x = 240 + col * 158, y = 84 + fila * 98;
            s.fill(FillRule::NonZero, Affine::identity(),
                   vec::Color::rgba8(uint8_t(50 + col * 30), 80, uint8_t(120 + fila * 20), 230),
                   std::nullopt,
                   RoundedRect{Rect{x, y, x + 146, y + 86}, RoundedRectRadii::uniform(10)});
            s.stroke(vec::StrokeStyle{1.5}, Affine::identity(), vec::Color::rgba8(200, 200, 210),
                     std::nullopt,
                     RoundedRect{Rect{x, y, x + 146, y + 86}, RoundedRectRadii::uniform(10)});
        }
    return s;
}

// One X server for both back ends, each with a window of its own.
struct Servidor {
    std::unique_ptr<gpu::test_support::Xvfb> x;
    bool ok = false;
};

Servidor& servidor() {
    static Servidor s = [] {
        Servidor s;
        s.x = std::make_unique<gpu::test_support::Xvfb>();
        s.ok = s.x->ok() && SDL_Init(SDL_INIT_VIDEO) == 0;
        return s;
    }();
    return s;
}

struct Estado {
    SDL_Window* ventana = nullptr;
    std::optional<orvane_hal::Hal> hal;
    std::optional<orvane_hal::WinitSurface> surface;
    std::optional<orvane_raster::Renderer> renderer;
    std::optional<orvane_hal::BlurCompositor> blur;
    std::optional<orvane_hal::ColorFilterCompositor> filtro;
    std::optional<orvane_hal::OverlayCompositor> overlay;
    orvane_hal::Intermediate sola;
    vec::Scene escena;
    std::string error;
};

const char* const BACKENDS[] = {"vulkan", "gl"};

// The stack of one back end, chosen through ORVANE_WGPU_BACKEND.
Estado& estado(const std::string& backend) {
    static std::map<std::string, Estado> todos;
    if (auto it = todos.find(backend); it != todos.end()) return it->second;
    Estado& e = todos[backend];
    [&] {
        if (!servidor().ok) {
            e.error = "no hay servidor X ni SDL";
            return;
        }
        setenv("ORVANE_WGPU_BACKEND", backend.c_str(), 1);
        e.ventana = SDL_CreateWindow("bench", 0, 0, int(W), int(H), SDL_WINDOW_SHOWN);
        if (!e.ventana) {
            e.error = SDL_GetError();
            return;
        }
        auto r = orvane_hal::Hal::recreate_for_window(std::make_shared<gpu::SdlWindow>(e.ventana));
        unsetenv("ORVANE_WGPU_BACKEND");
        if (!r) {
            e.error = r.error().display();
            return;
        }
        e.hal = r->first;
        e.surface.emplace(std::move(r->second));
        auto rr = orvane_raster::Renderer::create(*e.hal);
        if (!rr) {
            e.error = rr.error().display();
            return;
        }
        e.renderer.emplace(std::move(*rr));
        e.blur.emplace(e.hal->device);
        e.filtro.emplace(e.hal->device);
        e.overlay.emplace(e.hal->device);
        e.sola = orvane_hal::create_intermediate(e.hal->device, W, H);
        e.escena = escena();
    }();
    return e;
}

const orvane_hal::ColorMatrix GRIS{0.33f, 0.33f, 0.33f, 0, 0, 0.33f, 0.33f, 0.33f, 0, 0,
                                   0.33f, 0.33f, 0.33f, 0, 0, 0,     0,     0,     1, 0};

void frame_completo(benchmark::State& state, const std::string& backend) {
    Estado& e = estado(backend);
    if (!e.error.empty()) {
        state.SkipWithError(e.error.c_str());
        return;
    }
    for (auto _ : state) {
        auto f = e.surface->acquire();
        if (!f) {
            state.SkipWithError(f.error().debug().c_str());
            return;
        }
        auto& hal = *e.hal;
        if (!e.renderer->render(hal, e.escena, *f, vec::Color{0, 0, 0, 1})) {
            state.SkipWithError("render");
            return;
        }
        auto enc = hal.device.create_command_encoder("frame");
        e.blur->blur(hal.device, hal.queue, enc, f->intermediate0, W, H, {240, 84, 300, 180}, 8.0f);
        e.filtro->apply(hal.device, hal.queue, enc, f->intermediate0, W, H, {560, 300, 300, 200},
                        GRIS);
        e.overlay->composite_rect(hal.device, hal.queue, enc, f->intermediate0, f->intermediate1,
                                  {0, 0, float(W), float(H)}, W, H);
        hal.queue.submit({enc.finish()});
        e.surface->present(std::move(*f), hal);
    }
}

void solo_escena(benchmark::State& state, const std::string& backend) {
    Estado& e = estado(backend);
    if (!e.error.empty()) {
        state.SkipWithError(e.error.c_str());
        return;
    }
    for (auto _ : state) {
        auto& hal = *e.hal;
        if (!e.renderer->render_to_view(hal, e.escena, e.sola.view, W, H, vec::Color{0, 0, 0, 1})) {
            state.SkipWithError("render");
            return;
        }
        hal.queue.submit({});
    }
}

constexpr int ROUNDS = 9;

std::string nombre(const char* que, const std::string& backend) {
    return std::string("frame_1040x680/") + que + "/" + backend;
}

}  // namespace

int main(int argc, char** argv) {
    // Everything takes turns round after round, so that load on the machine hits all alike.
    for (int round = 0; round < ROUNDS; ++round)
        for (std::string b : BACKENDS) {
            benchmark::RegisterBenchmark(nombre("completo", b).c_str(), frame_completo, b)
                ->MinTime(0.2)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(nombre("escena", b).c_str(), solo_escena, b)
                ->MinTime(0.2)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&argc, argv);
    // Wall time: the GPU's work runs on the driver's threads.
    bench_util::RoundReporter reporter(bench_util::Clock::Real);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-36s %12s %12s\n", "1040 x 680, mediana (ms)", "Vulkan", "OpenGL");
    bool ok = true;
    for (const char* que : {"completo", "escena"}) {
        const double vk = reporter.median(nombre(que, "vulkan"));
        const double gl = reporter.median(nombre(que, "gl"));
        std::printf("%-36s %12.2f %12.2f\n",
                    std::string_view(que) == "completo" ? "cuadro completo"
                                                        : "escena dibujada en el dispositivo, sola",
                    vk, gl);
        ok = ok && vk > 0 && gl > 0;
    }
    for (const char* b : BACKENDS) {
        Estado& e = estado(b);
        e.surface.reset();
        e.renderer.reset();
        e.blur.reset();
        e.filtro.reset();
        e.overlay.reset();
        e.sola = {};
        e.hal.reset();
        if (e.ventana) SDL_DestroyWindow(e.ventana);
    }
    SDL_Quit();
    servidor().x.reset();
    benchmark::Shutdown();
    return ok ? 0 : 1;
}
