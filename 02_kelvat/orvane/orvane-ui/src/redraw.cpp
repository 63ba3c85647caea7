// The frame's message-independent steps before the mount: the fast path, the acquire, the
// pre-present notice, the over-layers' box and the filter effects.
#include "orvane_ui/redraw.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "orvane_compositor/paint.hpp"
#include "orvane_compositor/repaint_cache.hpp"
#include "orvane_hal/aviso.hpp"
#include "orvane_raster/huella.hpp"
#include "orvane_ui/alloc.hpp"
#include "orvane_ui/app.hpp"
#include "orvane_ui/process.hpp"
#include "orvane_ui/switches.hpp"

namespace orvane_ui::eventloop {

using orvane_hal::SurfaceError;
using Clock = perf::Clock;

namespace {
constexpr std::uint32_t FAILURE_LIMIT = 8;
}  // namespace

// The fast path is allowed only when a render cache exists, nothing is animating, no ripple or
// overlay is active, no GPU effect work is pending, and the surface still has the size recorded
// for the last frame. If any of these fails, the frame has to be rebuilt.
bool fast_path_possible(const StateBase& st, bool has_render_cache) {
    return has_render_cache && !st.animating && !st.ripple && !st.overlay_on &&
           st.gpu_work == GpuWork::No && st.surface && st.surface->width() == st.last_width &&
           st.surface->height() == st.last_height;
}

// The window hears about the coming present only when `frame_callback_on()` allows it. Both the
// main and the secondary present paths call this just before `present`.
void notificar_present(platform::window::Window& w) {
    if (frame_callback_on()) w.pre_present();
}

// Redraws the retained scene into a new frame without rebuilding it, and counts each attempt in
// `RETENIDOS`. The last fingerprint is cleared first, so the next full frame cannot match against
// it.
FastPath fast_path(StateBase& st, bool has_model) {
    st.last_fingerprint.reset();
    perf::RETENIDOS.fetch_add(1, std::memory_order_relaxed);
    auto frame = st.surface->acquire();
    if (!frame) {
        // A lost device skips this frame and sets `rebuild_gpu`. Any other acquire error instead
        // falls back to a full frame.
        if (frame.error().kind == SurfaceError::Kind::DeviceLost) {
            st.rebuild_gpu = true;
            return FastPath::Done;
        }
        return FastPath::FullFrame;
    }
    // If rendering fails, the acquired frame is dropped and the caller builds a full frame.
    if (!st.renderer->render(*st.hal, st.scene, *frame, BLACK)) return FastPath::FullFrame;
    timing_primer_present();
    notificar_present(*st.window);
    st.surface->present(std::move(*frame), *st.hal);
    if (perf::enabled()) perf::fin_previo() = Clock::now();
    if (modo_vsync_activo() && !has_model) fatal("model");
    return FastPath::Done;
}

// A success clears the run of failures. Being occluded is counted but is not a failure, and
// nothing is retried. A lost device only sets `rebuild_gpu`.
std::optional<orvane_hal::Frame> acquire_full_frame(StateBase& st) {
    auto frame = st.surface->acquire();
    if (frame) {
        st.acquire_failures = 0;
        return std::move(*frame);
    }
    const SurfaceError& e = frame.error();
    switch (e.kind) {
        case SurfaceError::Kind::Occluded:
            perf::OCLUIDOS.fetch_add(1, std::memory_order_relaxed);
            return std::nullopt;
        case SurfaceError::Kind::DeviceLost:
            st.rebuild_gpu = true;
            return std::nullopt;
        default:
            break;
    }
    // Only failures of the other kinds add to the run. The first three are logged. Runs of one to
    // seven request another redraw. The eighth clears the count and asks for the GPU stack to be
    // rebuilt.
    const std::uint32_t n = ++st.acquire_failures;
    if (n < 4)
        aviso_error("orvane-ui: acquire falló (" + e.debug() + "), salteo el frame (" +
                    std::to_string(n) + "/8)");
    if (n < FAILURE_LIMIT) {
        st.window->request_redraw();
    } else {
        aviso_error("orvane-ui: 8 acquire fallidos seguidos (último: " + e.debug() +
                    ") → rehago el stack GPU");
        st.acquire_failures = 0;
        st.rebuild_gpu = true;
    }
    return std::nullopt;
}

std::optional<OverClip> over_clip(std::optional<orvane_compositor::render::capas::OverBox> caja,
                                  std::uint32_t width, std::uint32_t height, bool full_frame) {
    // With a full frame or no over-layer box there is nothing to clip, so the result is `nullopt`.
    if (full_frame || !caja) return std::nullopt;
    // The box is widened outward to a 32-pixel grid and clamped to the surface. For example, x0=40
    // and x1=70 give left=32 and right=96, so the width is 64. A box that is empty after clamping
    // gives `nullopt`.
    constexpr float G = 32.0f;
    const float left = std::max(std::floor(caja->x0 / G) * G, 0.0f);
    const float top = std::max(std::floor(caja->y0 / G) * G, 0.0f);
    const float right = std::min(std::ceil(caja->x1 / G) * G, float(width));
    const float bottom = std::min(std::ceil(caja->y1 / G) * G, float(height));
    if (right <= left || bottom <= top) return std::nullopt;
    return OverClip{left, top, right - left, bottom - top};
}

// Builds one effect per blur or colour-matrix layer, each over its node's laid-out rect. Other
// layer kinds add nothing.
std::vector<GpuEffect> filter_effects(orvane_compositor::NodeSeq nodes,
                                      const orvane_layout::ComputedLayout& layout) {
    using orvane_compositor::ShadowLayer;
    std::vector<GpuEffect> out;
    for (std::size_t i = 0; i < nodes.size();) {
        const auto& n = nodes[i];
        const auto rect = layout.get(n.layout_node);
        // Nodes without layers or without a rect advance by one, so their descendants are still
        // visited.
        if (n.shadows.empty() || !rect) {
            ++i;
            continue;
        }
        for (const ShadowLayer& e : n.shadows) {
            if (e.kind == ShadowLayer::BLUR)
                out.push_back({*rect, float(e.blur), std::nullopt});
            else if (e.kind == ShadowLayer::COLOR_MATRIX)
                out.push_back({*rect, 0.0f, e.matrix});
        }
        // After a node with layers, its whole subtree is skipped, so descendants never add effects
        // of their own. Taking the max with `i+1` keeps the loop moving when `subtree_end` is not
        // past `i`.
        i = std::max(n.subtree_end, i + 1);
    }
    return out;
}

}  // namespace orvane_ui::eventloop
