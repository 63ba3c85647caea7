// The main window's GPU stack: its first construction with the window, and its rebuild after
// the device was lost.
#include "orvane_ui/gpu_stack.hpp"

#include <algorithm>
#include <chrono>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "orvane_hal/aviso.hpp"
#include "orvane_ui/process.hpp"

namespace orvane_ui::eventloop {

std::optional<FalloPila> construir_pila(EstadoBase& st, platform::window::EventLoop& loop,
                                        const platform::window::WindowAttributes& attrs,
                                        const FabricaA11y& fabrica, platform::a11y::EventSink sink,
                                        HalAnticipado anticipado) {
    platform::window::WindowAttributes a = attrs;
    a.visible = false;
    a.transparent = false;
    auto w = loop.create_window(a);
    if (!w) return FalloPila{"create window", w.error()};
    st.window = std::move(*w);
    // The adapter must be in place before the window is first shown.
    st.a11y = fabrica ? fabrica(std::move(sink)) : adaptador_nulo(std::move(sink));
    st.window->set_visible(true);
    // The main thread's own typesetter, for measuring text during layout, loads the fonts while
    // the GPU context comes up on its thread; the window's, made last, then finds them ready.
    static_cast<void>(&orvane_text::MEASURE_TS);

    timing_hito("resumed:antes-de-Hal");
    auto hal = anticipado.valid() ? orvane_hal::Hal::completar(anticipado.get())
                                  : orvane_hal::Hal::new_inner().get();
    if (!hal) return FalloPila{"hal", hal.error().display()};
    st.hal = std::move(*hal);
    timing_hito("resumed:Hal-listo");

    auto surface = orvane_hal::WinitSurface::create(*st.hal, st.window);
    if (!surface) return FalloPila{"surface", surface.error().display()};
    st.surface.emplace(std::move(*surface));
    auto renderer = orvane_raster::Renderer::create(*st.hal);
    if (!renderer) return FalloPila{"renderer", renderer.error().display()};
    st.renderer.emplace(std::move(*renderer));
    timing_hito("resumed:renderer-listo");

    st.overlay.emplace(st.hal->device);
    st.blur.emplace(st.hal->device);
    st.filtro.emplace(st.hal->device);
    st.typesetter = std::make_unique<orvane_text::Typesetter>();
    st.window->request_redraw();
    return std::nullopt;
}

namespace {

// Every rebuild makes a new device, and with it new driver threads, while the old one still
// lives. Once glibc's dynamic mmap threshold has risen, the multi-megabyte blocks those threads
// free stay in their arenas, and the resident set grows with each loss. Fixed thresholds from
// the first loss on, and a trim once the old stack is gone, give that memory back.
void fijar_umbrales_tras_perdida() {
#ifdef __GLIBC__
    static const bool hecho = [] {
        constexpr int UMBRAL = 128 * 1024;  // glibc's own starting values
        mallopt(M_MMAP_THRESHOLD, UMBRAL);
        mallopt(M_TRIM_THRESHOLD, UMBRAL);
        return true;
    }();
    (void)hecho;
#endif
}

void devolver_memoria() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// The first wait after a failed rebuild, and the longest: a rebuild that cannot succeed (no
// driver serves the window any more) then costs a try every few seconds, not a core.
constexpr std::chrono::milliseconds PRIMERA_ESPERA{250};
constexpr std::chrono::milliseconds ESPERA_MAXIMA{4000};

// The loop wakes for a frame at `cuando` at the latest.
void despertar_en(EstadoBase& st, std::chrono::steady_clock::time_point cuando) {
    st.proximo_cuadro = st.proximo_cuadro ? std::min(*st.proximo_cuadro, cuando) : cuando;
}

// A failed attempt: the rebuild stays pending and the loop wakes for the next one once the
// wait has passed. Only the first failure of a run of them is reported.
void fallo_al_rehacer(EstadoBase& st, const std::string& aviso) {
    using Reloj = std::chrono::steady_clock;
    const Reloj::duration espera =
        st.reintento_gpu ? std::min<Reloj::duration>(st.reintento_gpu->espera * 2, ESPERA_MAXIMA)
                         : Reloj::duration(PRIMERA_ESPERA);
    if (!st.reintento_gpu) orvane_hal::aviso::escribir(aviso);
    const auto cuando = Reloj::now() + espera;
    st.reintento_gpu = EstadoBase::ReintentoGpu{cuando, espera};
    st.rehacer_gpu = true;
    despertar_en(st, cuando);
}

bool rehacer(EstadoBase& st, const std::vector<SecondaryBase*>& secundarias) {
    st.rehacer_gpu = false;
    std::shared_ptr<platform::gpu::Window> ventana = st.window;
    if (st.surface) st.surface->soltar_vk_surface();
    auto nuevo = orvane_hal::Hal::recreate_for_window(ventana);
    if (!nuevo) {
        fallo_al_rehacer(
            st, "orvane-ui: rebuild de device tras DeviceLost falló: " + nuevo.error().display() +
                    "; reintento cada pocos segundos sin repetir este aviso");
        return false;
    }
    auto& [hal, surface] = *nuevo;
    auto renderer = orvane_raster::Renderer::create(hal);
    if (!renderer) {
        fallo_al_rehacer(st, "orvane-ui: renderer gpu no reinicializó tras DeviceLost: " +
                                 renderer.error().display() +
                                 "; reintento cada pocos segundos sin repetir este aviso");
        return false;
    }
    st.reintento_gpu.reset();
    st.overlay.emplace(hal.device);
    st.blur.emplace(hal.device);
    st.filtro.emplace(hal.device);
    st.over_scratch.reset();
    st.ultima_huella_over.reset();
    st.surface.emplace(std::move(surface));
    st.renderer.emplace(std::move(*renderer));
    st.hal = std::move(hal);
    st.gpu_work = GpuWork::Unset;
    st.window->request_redraw();
    for (SecondaryBase* s : secundarias) {
        auto nueva = orvane_hal::WinitSurface::create(*st.hal, s->window);
        if (!nueva) {
            orvane_hal::aviso::escribir(
                "orvane-ui: no se pudo rehacer la surface de una ventana secundaria tras "
                "DeviceLost: " +
                nueva.error().display());
            continue;
        }
        s->surface.emplace(std::move(*nueva));
        s->surface_rehecha = true;
        s->window->request_redraw();
    }
    orvane_hal::aviso::escribir(
        "orvane-ui: stack GPU reconstruido tras DeviceLost (device+surface+renderer+"
        "compositores+" +
        std::to_string(secundarias.size()) + " secundaria/s).");
    return true;
}

}  // namespace

bool rehacer_pila_gpu(EstadoBase& st, const std::vector<SecondaryBase*>& secundarias) {
    if (st.reintento_gpu && std::chrono::steady_clock::now() < st.reintento_gpu->cuando) {
        // Too soon after a failure: a frame in between only found the device still lost.
        st.rehacer_gpu = true;
        despertar_en(st, st.reintento_gpu->cuando);
        return false;
    }
    fijar_umbrales_tras_perdida();
    const bool ok = rehacer(st, secundarias);
    // By now the old stack, or a failed attempt's new one, has been released.
    devolver_memoria();
    return ok;
}

}  // namespace orvane_ui::eventloop
