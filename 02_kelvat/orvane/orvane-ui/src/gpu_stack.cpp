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

std::optional<StackFailure> build_stack(StateBase& st, platform::window::EventLoop& loop,
                                        const platform::window::WindowAttributes& attrs,
                                        const A11yFactory& factory, platform::a11y::EventSink sink,
                                        EarlyHal early) {
    platform::window::WindowAttributes a = attrs;
    a.visible = false;
    a.transparent = false;
    auto w = loop.create_window(a);
    if (!w) return StackFailure{"create window", w.error()};
    st.window = std::move(*w);
    // The adapter must be in place before the window is first shown.
    st.a11y = factory ? factory(std::move(sink)) : null_adapter(std::move(sink));
    st.window->set_visible(true);
    // The main thread's own typesetter, for measuring text during layout, loads the fonts while
    // the GPU context comes up on its thread; the window's, made last, then finds them ready.
    static_cast<void>(&orvane_text::MEASURE_TS);

    timing_hito("resumed:antes-de-Hal");
    auto hal = early.valid() ? orvane_hal::Hal::finish_early(early.get())
                             : orvane_hal::Hal::new_inner().get();
    if (!hal) return StackFailure{"hal", hal.error().display()};
    st.hal = std::move(*hal);
    timing_hito("resumed:Hal-listo");

    auto surface = orvane_hal::WinitSurface::create(*st.hal, st.window);
    if (!surface) return StackFailure{"surface", surface.error().display()};
    st.surface.emplace(std::move(*surface));
    auto renderer = orvane_raster::Renderer::create(*st.hal);
    if (!renderer) return StackFailure{"renderer", renderer.error().display()};
    st.renderer.emplace(std::move(*renderer));
    timing_hito("resumed:renderer-listo");

    st.overlay.emplace(st.hal->device);
    st.blur.emplace(st.hal->device);
    st.filter.emplace(st.hal->device);
    st.typesetter = std::make_unique<orvane_text::Typesetter>();
    st.window->request_redraw();
    return std::nullopt;
}

namespace {

// Every rebuild makes a new device, and with it new driver threads, while the old one still
// lives. Once glibc's dynamic mmap threshold has risen, the multi-megabyte blocks those threads
// free stay in their arenas, and the resident set grows with each loss. Fixed thresholds from
// the first loss on, and a trim once the old stack is gone, give that memory back.
void set_limits_after_loss() {
#ifdef __GLIBC__
    static const bool done = [] {
        constexpr int THRESHOLD = 128 * 1024;  // glibc's own starting values
        mallopt(M_MMAP_THRESHOLD, THRESHOLD);
        mallopt(M_TRIM_THRESHOLD, THRESHOLD);
        return true;
    }();
    (void)done;
#endif
}

void return_memory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// The first wait after a failed rebuild, and the longest: a rebuild that cannot succeed (no
// driver serves the window any more) then costs a try every few seconds, not a core.
constexpr std::chrono::milliseconds FIRST_WAIT{250};
constexpr std::chrono::milliseconds MAX_WAIT{4000};

// The loop wakes for a frame at `at` at the latest.
void wake_at_instant(StateBase& st, std::chrono::steady_clock::time_point at) {
    st.next_frame = st.next_frame ? std::min(*st.next_frame, at) : at;
}

// A failed attempt: the rebuild stays pending and the loop wakes for the next one once the
// wait has passed. Only the first failure of a run of them is reported.
void rebuild_failed(StateBase& st, const std::string& aviso) {
    using Clock = std::chrono::steady_clock;
    const Clock::duration wait = st.gpu_retry
                                     ? std::min<Clock::duration>(st.gpu_retry->wait * 2, MAX_WAIT)
                                     : Clock::duration(FIRST_WAIT);
    if (!st.gpu_retry) orvane_hal::aviso::escribir(aviso);
    const auto at = Clock::now() + wait;
    st.gpu_retry = StateBase::GpuRetry{at, wait};
    st.rebuild_gpu = true;
    wake_at_instant(st, at);
}

bool rebuild(StateBase& st, const std::vector<SecondaryBase*>& secondaries) {
    st.rebuild_gpu = false;
    std::shared_ptr<platform::gpu::Window> window = st.window;
    if (st.surface) st.surface->soltar_vk_surface();
    auto fresh = orvane_hal::Hal::recreate_for_window(window);
    if (!fresh) {
        rebuild_failed(
            st, "orvane-ui: rebuild de device tras DeviceLost falló: " + fresh.error().display() +
                    "; reintento cada pocos segundos sin repetir este aviso");
        return false;
    }
    auto& [hal, surface] = *fresh;
    auto renderer = orvane_raster::Renderer::create(hal);
    if (!renderer) {
        rebuild_failed(st, "orvane-ui: renderer gpu no reinicializó tras DeviceLost: " +
                               renderer.error().display() +
                               "; reintento cada pocos segundos sin repetir este aviso");
        return false;
    }
    st.gpu_retry.reset();
    st.overlay.emplace(hal.device);
    st.blur.emplace(hal.device);
    st.filter.emplace(hal.device);
    st.over_scratch.reset();
    st.last_over_fingerprint.reset();
    st.surface.emplace(std::move(surface));
    st.renderer.emplace(std::move(*renderer));
    st.hal = std::move(hal);
    st.gpu_work = GpuWork::Unset;
    st.window->request_redraw();
    for (SecondaryBase* s : secondaries) {
        auto new_view = orvane_hal::WinitSurface::create(*st.hal, s->window);
        if (!new_view) {
            orvane_hal::aviso::escribir(
                "orvane-ui: no se pudo rehacer la surface de una ventana secundaria tras "
                "DeviceLost: " +
                new_view.error().display());
            continue;
        }
        s->surface.emplace(std::move(*new_view));
        s->surface_remade = true;
        s->window->request_redraw();
    }
    orvane_hal::aviso::escribir(
        "orvane-ui: stack GPU reconstruido tras DeviceLost (device+surface+renderer+"
        "compositores+" +
        std::to_string(secondaries.size()) + " secundaria/s).");
    return true;
}

}  // namespace

bool rebuild_gpu_stack(StateBase& st, const std::vector<SecondaryBase*>& secondaries) {
    if (st.gpu_retry && std::chrono::steady_clock::now() < st.gpu_retry->at) {
        // Too soon after a failure: a frame in between only found the device still lost.
        st.rebuild_gpu = true;
        wake_at_instant(st, st.gpu_retry->at);
        return false;
    }
    set_limits_after_loss();
    const bool ok = rebuild(st, secondaries);
    // By now the old stack, or a failed attempt's new one, has been released.
    return_memory();
    return ok;
}

}  // namespace orvane_ui::eventloop
