// The frame's message-independent steps: fast path, acquire, raster, GPU passes, present.
#include "orvane_ui/redraw.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "orvane_compositor/repaint_cache.hpp"
#include "orvane_raster/huella.hpp"
#include "orvane_ui/interruptores.hpp"
#include "orvane_ui/perf.hpp"

namespace orvane_ui::eventloop {

using orvane_hal::SurfaceError;

namespace {
constexpr platform::vector::Color NEGRO{0, 0, 0, 1};
constexpr std::uint32_t LIMITE_FALLOS = 8;
}  // namespace

bool camino_rapido_posible(const EstadoBase& st, bool hay_render_cache) {
    return hay_render_cache && !st.animando && !st.ripple && !st.overlay_activo &&
           st.gpu_work == GpuWork::No && st.surface && st.surface->width() == st.ultimo_ancho &&
           st.surface->height() == st.ultimo_alto;
}

Rapido camino_rapido(EstadoBase& st) {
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
    st.surface->present(std::move(*frame), *st.hal);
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

namespace {

// Backdrop blur: the outermost nodes that ask for it, each under its rectangle.
bool pase_backdrop(EstadoBase& st, orvane_compositor::NodeSeq nodes,
                   const orvane_layout::ComputedLayout& layout, platform::gpu::CommandEncoder& enc,
                   const orvane_hal::Frame& frame) {
    bool hubo = false;
    for (std::size_t i = 0; i < nodes.size();) {
        const auto& n = nodes[i];
        const auto rect = layout.get(n.layout_node);
        if (n.backdrop_blur && rect) {
            st.blur->blur(st.hal->device, st.hal->queue, enc, frame.target_view(), frame.width,
                          frame.height, {rect->x, rect->y, rect->width, rect->height},
                          *n.backdrop_blur);
            hubo = true;
            i = std::max(n.subtree_end, i + 1);
        } else {
            ++i;
        }
    }
    return hubo;
}

}  // namespace

std::optional<RecorteOver> recorte_over(
    std::optional<orvane_compositor::render::capas::OverBox> caja, std::uint32_t ancho,
    std::uint32_t alto, bool pantalla_completa) {
    if (pantalla_completa || !caja) return std::nullopt;
    constexpr float G = 32.0f;
    const float left = std::max(std::floor(caja->x0 / G) * G, 0.0f);
    const float top = std::max(std::floor(caja->y0 / G) * G, 0.0f);
    const float right = std::min(std::ceil(caja->x1 / G) * G, float(ancho));
    const float bottom = std::min(std::ceil(caja->y1 / G) * G, float(alto));
    if (right <= left || bottom <= top) return std::nullopt;
    return RecorteOver{left, top, right - left, bottom - top};
}

namespace {

constexpr platform::vector::Color TRANSPARENTE{0, 0, 0, 0};

// Over-layers: painted apart, rastered into a scratch texture only over their crop (and only
// when their scene changed), then composited over the frame.
bool pase_over(EstadoBase& st, orvane_compositor::NodeSeq nodes,
               const orvane_layout::ComputedLayout& layout, platform::gpu::CommandEncoder& enc,
               const orvane_hal::Frame& frame, std::optional<std::size_t> hover,
               std::optional<std::size_t> drop_target) {
    namespace capas = orvane_compositor::render::capas;
    if (!capas::has_over_painter(nodes) || redraw::over_off()) return false;
    const auto recorte = recorte_over(capas::over_bbox(nodes, layout), frame.width, frame.height,
                                      redraw::over_fullframe());
    const float ox = recorte ? recorte->x : 0.0f, oy = recorte ? recorte->y : 0.0f;
    const float w = recorte ? recorte->width : float(frame.width);
    const float h = recorte ? recorte->height : float(frame.height);

    platform::vector::Scene over;
    bool pintado = capas::paint_over_at(over, nodes, layout, *st.typesetter, ox, oy);
    pintado |= capas::paint_over_layers_at(over, nodes, layout, *st.typesetter, hover, drop_target,
                                           ox, oy);
    if (!pintado) return false;

    const auto sw = static_cast<std::uint32_t>(std::max(w, 1.0f));
    const auto sh = static_cast<std::uint32_t>(std::max(h, 1.0f));
    std::optional<std::uint64_t> huella;
    if (!redraw::over_nocache()) huella = orvane_raster::huella::huella_escena(over);
    bool saltar = false;
    if (st.over_scratch && st.over_scratch->width == sw && st.over_scratch->height == sh) {
        saltar = huella && huella == st.ultima_huella_over;
    } else {
        platform::gpu::TextureDescriptor d;
        d.label = "orvane-ui-over-scratch";
        d.size = {sw, sh, 1};
        d.format = platform::gpu::TextureFormat::Rgba8Unorm;
        d.usage = platform::gpu::usage::TEXTURE_BINDING | platform::gpu::usage::STORAGE_BINDING |
                  platform::gpu::usage::RENDER_ATTACHMENT;
        platform::gpu::Texture t = st.hal->device.create_texture(d);
        platform::gpu::TextureView v = t.create_view();
        st.over_scratch = EstadoBase::ScratchOver{std::move(t), std::move(v), sw, sh};
        st.ultima_huella_over.reset();
    }
    if (!saltar) {
        auto r =
            st.renderer->render_to_view(*st.hal, over, st.over_scratch->view, sw, sh, TRANSPARENTE);
        if (r) {
            st.ultima_huella_over = huella;
        } else {
            aviso_error("render over-layer error: " + r.error().display());
            st.ultima_huella_over.reset();
        }
    }
    st.overlay->composite_rect(st.hal->device, st.hal->queue, enc, frame.target_view(),
                               st.over_scratch->view, {ox, oy, w, h}, frame.width, frame.height);
    return true;
}

}  // namespace

void rasterizar_y_presentar(EstadoBase& st, orvane_hal::Frame frame,
                            orvane_compositor::NodeSeq nodes,
                            const orvane_layout::ComputedLayout& layout,
                            std::optional<std::size_t> hover,
                            std::optional<std::size_t> drop_target) {
    const std::uint64_t h = orvane_raster::huella::huella_escena(st.scene).value_or(0);
    st.ultima_huella = EstadoBase::Huella{h, frame.width, frame.height};
    if (auto r = st.renderer->render(*st.hal, st.scene, frame, NEGRO); !r) {
        aviso_error("render error: " + r.error().display());
        st.ultima_huella.reset();
    }
    platform::gpu::CommandEncoder enc =
        st.hal->device.create_command_encoder("orvane-ui-gpu-paint");
    bool trabajo = pase_backdrop(st, nodes, layout, enc, frame);
    trabajo |= orvane_compositor::render::capas::paint_gpu(
        nodes, layout, &st.hal->device, &st.hal->queue, &enc, &frame.target_view(), frame.width,
        frame.height);
    trabajo |= pase_over(st, nodes, layout, enc, frame, hover, drop_target);
    if (trabajo) {
        std::vector<platform::gpu::CommandBuffer> bufs;
        bufs.push_back(enc.finish());
        st.hal->queue.submit(std::move(bufs));
    }
    timing_primer_present();
    const std::uint32_t w = frame.width, hh = frame.height;
    st.surface->present(std::move(frame), *st.hal);
    st.gpu_work = trabajo ? GpuWork::Si : GpuWork::No;
    st.ultimo_ancho = w;
    st.ultimo_alto = hh;
}

namespace redraw {

void pintar_y_presentar(EstadoBase& st, orvane_hal::Frame frame,
                        orvane_compositor::NodesMut /*nodes*/, orvane_compositor::NodeSeq seq,
                        const orvane_layout::ComputedLayout& layout,
                        std::optional<std::size_t> hover, std::optional<std::size_t> drop_target) {
    st.scene.reset();
    orvane_compositor::render::cache::paint_cached(st.scene, seq, layout, *st.typesetter, hover,
                                                   drop_target, st.repaint);
    if (st.selection) pintar_seleccion(st.scene, *st.typesetter, seq, layout, *st.selection);
    rasterizar_y_presentar(st, std::move(frame), seq, layout, hover, drop_target);
    if (st.animando || st.ripple) st.window->request_redraw();
}

}  // namespace redraw

}  // namespace orvane_ui::eventloop
