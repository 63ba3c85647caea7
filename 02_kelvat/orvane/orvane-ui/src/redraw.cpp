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
#include "orvane_ui/interruptores.hpp"
#include "orvane_ui/process.hpp"

namespace orvane_ui::eventloop {

using orvane_hal::SurfaceError;
using Reloj = perf::Reloj;

namespace {
constexpr std::uint32_t LIMITE_FALLOS = 8;
}  // namespace

bool camino_rapido_posible(const EstadoBase& st, bool hay_render_cache) {
    return hay_render_cache && !st.animando && !st.ripple && !st.overlay_activo &&
           st.gpu_work == GpuWork::No && st.surface && st.surface->width() == st.ultimo_ancho &&
           st.surface->height() == st.ultimo_alto;
}

void notificar_present(platform::window::Window& w) {
    if (frame_callback_activo()) w.pre_present();
}

Rapido camino_rapido(EstadoBase& st, bool hay_modelo) {
    st.ultima_huella.reset();
    perf::RETENIDOS.fetch_add(1, std::memory_order_relaxed);
    auto frame = st.surface->acquire();
    if (!frame) {
        if (frame.error().kind == SurfaceError::Kind::DeviceLost) {
            st.rehacer_gpu = true;
            return Rapido::Hecho;
        }
        return Rapido::Seguir;
    }
    if (!st.renderer->render(*st.hal, st.scene, *frame, NEGRO)) return Rapido::Seguir;
    timing_primer_present();
    notificar_present(*st.window);
    st.surface->present(std::move(*frame), *st.hal);
    if (perf::activo()) perf::fin_previo() = Reloj::now();
    if (modo_vsync_activo() && !hay_modelo) fatal("model");
    return Rapido::Hecho;
}

std::optional<orvane_hal::Frame> acquire_completo(EstadoBase& st) {
    auto frame = st.surface->acquire();
    if (frame) {
        st.fallos_acquire = 0;
        return std::move(*frame);
    }
    const SurfaceError& e = frame.error();
    switch (e.kind) {
        case SurfaceError::Kind::Occluded:
            perf::OCLUIDOS.fetch_add(1, std::memory_order_relaxed);
            return std::nullopt;
        case SurfaceError::Kind::DeviceLost:
            st.rehacer_gpu = true;
            return std::nullopt;
        default:
            break;
    }
    const std::uint32_t n = ++st.fallos_acquire;
    if (n < 4)
        aviso_error("orvane-ui: acquire falló (" + e.debug() + "), salteo el frame (" +
                    std::to_string(n) + "/8)");
    if (n < LIMITE_FALLOS) {
        st.window->request_redraw();
    } else {
        aviso_error("orvane-ui: 8 acquire fallidos seguidos (último: " + e.debug() +
                    ") → rehago el stack GPU");
        st.fallos_acquire = 0;
        st.rehacer_gpu = true;
    }
    return std::nullopt;
}

std::optional<OverClip> over_clip(std::optional<orvane_compositor::render::capas::OverBox> caja,
                                  std::uint32_t ancho, std::uint32_t alto, bool pantalla_completa) {
    if (pantalla_completa || !caja) return std::nullopt;
    constexpr float G = 32.0f;
    const float left = std::max(std::floor(caja->x0 / G) * G, 0.0f);
    const float top = std::max(std::floor(caja->y0 / G) * G, 0.0f);
    const float right = std::min(std::ceil(caja->x1 / G) * G, float(ancho));
    const float bottom = std::min(std::ceil(caja->y1 / G) * G, float(alto));
    if (right <= left || bottom <= top) return std::nullopt;
    return OverClip{left, top, right - left, bottom - top};
}

std::vector<GpuEffect> efectos_de_filtro(orvane_compositor::NodeSeq nodes,
                                         const orvane_layout::ComputedLayout& layout) {
    using orvane_compositor::ShadowLayer;
    std::vector<GpuEffect> out;
    for (std::size_t i = 0; i < nodes.size();) {
        const auto& n = nodes[i];
        const auto rect = layout.get(n.layout_node);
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
        i = std::max(n.subtree_end, i + 1);
    }
    return out;
}

}  // namespace orvane_ui::eventloop
