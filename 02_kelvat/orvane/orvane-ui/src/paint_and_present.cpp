// The full frame's steps after the mount: the animation reconciles, painting, the raster, the
// GPU passes (backdrop blur, filter effects, GPU painters, over-layers), the present, the
// performance sample and the pacing of animated frames.
#include "orvane_ui/paint_and_present.hpp"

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

namespace orvane_ui::eventloop::redraw {

using Reloj = perf::Reloj;

namespace {

constexpr platform::vector::Color TRANSPARENTE{0, 0, 0, 0};

std::optional<Reloj::time_point> instante_si_perf() {
    if (!perf::activo()) return std::nullopt;
    return Reloj::now();
}

double us(const std::optional<Reloj::time_point>& a, const std::optional<Reloj::time_point>& b) {
    return a && b ? perf::micros(*a, *b) : 0.0;
}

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

// The blur and colour-matrix entries of the effect lists, in node and list order.
bool pase_filtros(EstadoBase& st, orvane_compositor::NodeSeq nodes,
                  const orvane_layout::ComputedLayout& layout, platform::gpu::CommandEncoder& enc,
                  const orvane_hal::Frame& frame) {
    const auto efectos = efectos_de_filtro(nodes, layout);
    for (const GpuEffect& e : efectos) {
        const orvane_hal::Rect r{e.rect.x, e.rect.y, e.rect.width, e.rect.height};
        if (e.matriz)
            st.filtro->apply(st.hal->device, st.hal->queue, enc, frame.target_view(), frame.width,
                             frame.height, r, *e.matriz);
        else
            st.blur->blur(st.hal->device, st.hal->queue, enc, frame.target_view(), frame.width,
                          frame.height, r, e.sigma);
    }
    return !efectos.empty();
}

std::string fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// "[over] … cambió: {streams} | {coordinates}" against the previous debug line's values.
std::string cambios_over(EstadoBase& st, const platform::vector::Scene& over) {
    const auto tramos = orvane_raster::huella::huella_por_tramo(over);
    std::vector<float> coords = orvane_raster::huella::coords_de_paths(over);
    std::string nombres;
    for (std::size_t k = 0; k < tramos.size(); ++k) {
        if (st.over_debug_tramos[k] == tramos[k].second) continue;
        if (!nombres.empty()) nombres += ",";
        nombres += tramos[k].first;
    }
    if (nombres.empty()) nombres = "nada";
    std::string difs;
    int escritas = 0;
    const std::size_t comun = std::min(coords.size(), st.over_debug_coords.size());
    for (std::size_t k = 0; k < comun && escritas < 6; ++k) {
        if (coords[k] == st.over_debug_coords[k]) continue;
        if (!difs.empty()) difs += " ";
        difs += "[" + std::to_string(k) + "] " + fmt("%g", st.over_debug_coords[k]) + "→" +
                fmt("%g", coords[k]);
        ++escritas;
    }
    for (std::size_t k = 0; k < tramos.size(); ++k) st.over_debug_tramos[k] = tramos[k].second;
    st.over_debug_coords = std::move(coords);
    return nombres + " | " + difs;
}

// Over-layers: painted apart, rastered into a scratch texture only over their crop (and only
// when their scene changed), then composited over the frame.
bool pase_over(EstadoBase& st, orvane_compositor::NodeSeq nodes,
               const orvane_layout::ComputedLayout& layout, platform::gpu::CommandEncoder& enc,
               const orvane_hal::Frame& frame, std::optional<std::size_t> hover,
               std::optional<std::size_t> drop_target, perf::Muestra* m) {
    namespace capas = orvane_compositor::render::capas;
    if (!capas::has_over_painter(nodes) || redraw::over_off()) return false;
    const auto t0 = instante_si_perf();
    const auto recorte = over_clip(capas::over_bbox(nodes, layout), frame.width, frame.height,
                                   redraw::over_fullframe());
    const float ox = recorte ? recorte->x : 0.0f, oy = recorte ? recorte->y : 0.0f;
    const float w = recorte ? recorte->width : float(frame.width);
    const float h = recorte ? recorte->height : float(frame.height);
    if (recorte && redraw::over_debug()) {
        const double p = double(w) * double(h) / (double(frame.width) * double(frame.height)) * 100;
        orvane_hal::aviso::escribir("[over] recorte " + fmt("%g", w) + "x" + fmt("%g", h) +
                                    " en (" + fmt("%g", ox) + "," + fmt("%g", oy) + ") — " +
                                    fmt("%.1f", p) + "% del frame " + std::to_string(frame.width) +
                                    "x" + std::to_string(frame.height));
    }

    platform::vector::Scene over;
    bool pintado = capas::paint_over_at(over, nodes, layout, *st.typesetter, ox, oy);
    pintado |= capas::paint_over_layers_at(over, nodes, layout, *st.typesetter, hover, drop_target,
                                           ox, oy);
    const auto t1 = instante_si_perf();
    if (m) m->over_paint = us(t0, t1);
    if (!pintado) return false;

    const auto sw = static_cast<std::uint32_t>(std::max(w, 1.0f));
    const auto sh = static_cast<std::uint32_t>(std::max(h, 1.0f));
    std::optional<std::uint64_t> huella;
    if (!redraw::over_nocache()) huella = orvane_raster::huella::huella_escena(over);
    bool saltar = false;
    bool reusa = false;
    if (st.over_scratch && st.over_scratch->width == sw && st.over_scratch->height == sh) {
        reusa = true;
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
    if (!st.over_scratch) fatal("scratch recién puesta");
    if (redraw::over_debug())
        orvane_hal::aviso::escribir(std::string("[over] ") + (saltar ? "ACIERTO" : "falla  ") +
                                    " scratch " + std::to_string(sw) + "x" + std::to_string(sh) +
                                    " reusa=" + (reusa ? "true" : "false") +
                                    " cambió: " + cambios_over(st, over));
    const auto t2 = instante_si_perf();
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
    const auto t3 = instante_si_perf();
    if (m) {
        m->over_tex = us(t1, t2);
        m->over_raster = us(t2, t3);
        m->over_cache_hit = saltar;
    }
    st.overlay->composite_rect(st.hal->device, st.hal->queue, enc, frame.target_view(),
                               st.over_scratch->view, {ox, oy, w, h}, frame.width, frame.height);
    return true;
}

std::uint64_t crecio(std::uint64_t antes, std::uint64_t ahora) {
    return ahora > antes ? ahora - antes : 0;
}

}  // namespace

FrameMeasurement::Counters FrameMeasurement::counters() {
    return {alloc::ASIGNACIONES.load(std::memory_order_relaxed),
            alloc::BYTES.load(std::memory_order_relaxed)};
}

void FrameMeasurement::mark(Phase f) {
    if (!perf::activo()) return;
    const auto k = std::size_t(f);
    instants[k] = Reloj::now();
    counts[k] = counters();
}

void reconciliar_animaciones(EstadoBase& st, CuadroMontado& c, FrameMeasurement& med) {
    med.mark(Phase::Paint);
    c.animando = st.animaciones.reconcile(c.nodes, c.ahora) || c.animando;
    st.animaciones.prepare_underlays(c.nodes, c.ahora);
    c.animando = st.heroes.reconcile(c.nodes, *c.layout, c.ahora) || c.animando;
}

void pintar_y_presentar(EstadoBase& st, orvane_hal::Frame frame, CuadroMontado c,
                        FrameMeasurement& med, bool hay_modelo) {
    namespace anim = orvane_compositor::anim;
    const orvane_compositor::NodeSeq seq = c.seq;
    const auto& layout = *c.layout;
    const bool animando = c.animando;

    st.scene.reset();
    orvane_compositor::render::cache::paint_cached(st.scene, seq, layout, *st.typesetter, c.hover,
                                                   c.drop_target, st.repaint);
    if (st.detector)
        perf::reportar_boundaries(st.detector->observar(seq, layout, c.hover, c.drop_target));
    for (const anim::LiveExitNode& e : anim::AnimRegistry::live_exit_nodes(seq)) {
        const auto& nodo = seq[e.index];
        if (!nodo.anim) fatal("nodo exit lleva anim");
        const auto [px, py] = anim::detail::exit_pivot(nodo, layout);
        platform::vector::Scene s =
            anim::detail::paint_live_exit(c.nodes, seq, layout, *st.typesetter, e.index, e.end);
        st.animaciones.store_live_exit(e.key, std::move(s), px, py, *nodo.anim);
    }
    st.animaciones.replay_ghosts(st.scene, c.ahora, double(frame.width), double(frame.height));
    if (st.selection) pintar_seleccion(st.scene, *st.typesetter, seq, layout, *st.selection);
    st.ripple = st.ripples.paint(st.scene, seq, layout, c.ahora);
    if (c.overlay) {
        platform::geom::Affine identidad;
        orvane_compositor::render::rango::paint_range(
            st.scene, c.overlay->nodes, *c.overlay->layout, *st.typesetter, std::nullopt,
            std::nullopt, 0, c.overlay->nodes.size(), identidad);
    }
    med.mark(Phase::PaintEnd);

    // Fingerprint and raster.
    const std::uint64_t h = orvane_raster::huella::huella_escena(st.scene).value_or(0);
    const EstadoBase::Huella huella{h, frame.width, frame.height};
    if (redraw::skip_habilitado() && st.ultima_huella && st.ultima_huella->valor == h &&
        st.ultima_huella->ancho == frame.width && st.ultima_huella->alto == frame.height &&
        !hay_modelo)
        fatal("model");
    st.ultima_huella = huella;
    if (auto r = st.renderer->render(*st.hal, st.scene, frame, NEGRO); !r) {
        aviso_error("render error: " + r.error().display());
        st.ultima_huella.reset();
    }

    // GPU passes, all on one encoder.
    med.mark(Phase::Gpu);
    perf::Muestra m;
    platform::gpu::CommandEncoder enc =
        st.hal->device.create_command_encoder("orvane-ui-gpu-paint");
    bool trabajo = pase_backdrop(st, seq, layout, enc, frame);
    trabajo = pase_filtros(st, seq, layout, enc, frame) || trabajo;
    trabajo = orvane_compositor::render::capas::paint_gpu(
                  seq, layout, &st.hal->device, &st.hal->queue, &enc, &frame.target_view(),
                  frame.width, frame.height) ||
              trabajo;
    trabajo = pase_over(st, seq, layout, enc, frame, c.hover, c.drop_target,
                        perf::activo() ? &m : nullptr) ||
              trabajo;
    med.mark(Phase::Submit);
    if (trabajo) {
        std::vector<platform::gpu::CommandBuffer> bufs;
        bufs.push_back(enc.finish());
        st.hal->queue.submit(std::move(bufs));
    }
    med.mark(Phase::Present);
    timing_primer_present();
    notificar_present(*st.window);
    const std::uint32_t w = frame.width, hh = frame.height;
    st.surface->present(std::move(frame), *st.hal);

    if (perf::activo()) {
        med.mark(Phase::End);
        const auto& t = med.instants;
        auto en = [&](Phase f) { return t[std::size_t(f)]; };
        m.view = us(en(Phase::View), en(Phase::Mount));
        m.mount = us(en(Phase::Mount), en(Phase::Layout));
        m.layout = us(en(Phase::Layout), en(Phase::Paint));
        m.paint = us(en(Phase::Paint), en(Phase::PaintEnd));
        m.raster = us(en(Phase::PaintEnd), en(Phase::Gpu));
        m.gpu = us(en(Phase::Gpu), en(Phase::Present));
        m.submit = us(en(Phase::Submit), en(Phase::Present));
        m.present = us(en(Phase::Present), en(Phase::End));
        m.total = us(en(Phase::View), en(Phase::End));
        m.acquire = med.acquire;
        m.entre = med.entre;
        m.eventos = perf::tomar_otros();
        perf::fin_previo() = en(Phase::End);
        m.nodes = seq.size();
        m.cache_hits = st.repaint.hits();
        m.cache_misses = st.repaint.misses();
        const auto& k = med.counts;
        auto fase = [&](Phase a, Phase b, int i) {
            m.asignaciones[i] =
                crecio(k[std::size_t(a)].allocations, k[std::size_t(b)].allocations);
            m.bytes[i] = crecio(k[std::size_t(a)].bytes, k[std::size_t(b)].bytes);
        };
        fase(Phase::View, Phase::End, 0);
        fase(Phase::View, Phase::Mount, 1);
        fase(Phase::Mount, Phase::Layout, 2);
        fase(Phase::Layout, Phase::Paint, 3);
        fase(Phase::Paint, Phase::PaintEnd, 4);
        m.layout_reused = med.layout_reused;
        m.mount_recycled = med.mount_recycled;
        m.layout_recycled = med.layout_recycled;
        perf::submit(m);
    }
    if (modo_vsync_activo() && !hay_modelo) fatal("model");

    st.animando = animando;
    st.overlay_activo = c.overlay.has_value();
    st.gpu_work = trabajo ? GpuWork::Si : GpuWork::No;
    st.ultimo_ancho = w;
    st.ultimo_alto = hh;
    // The next frame follows exactly while something moves, one display interval after this
    // one began: never sooner, so an animation does not spin the loop.
    if (st.animando || st.ripple)
        st.proximo_cuadro = c.inicio + st.intervalo_pantalla;
    else
        st.proximo_cuadro.reset();
}

std::optional<Instante> antes_de_esperar(EstadoBase& st, Instante ahora) {
    if (!st.proximo_cuadro) return std::nullopt;
    if (ahora < *st.proximo_cuadro) return st.proximo_cuadro;
    st.proximo_cuadro.reset();
    st.window->request_redraw();
    return std::nullopt;
}

void disparar_ripple(EstadoBase& st, orvane_compositor::NodeSeq nodes,
                     const orvane_layout::ComputedLayout& layout, std::size_t i, Instante ahora) {
    const auto& n = nodes[i];
    if (!n.ripple || !n.ripple->duration) return;
    float ox = 0, oy = 0;
    if (const auto r = layout.get(n.layout_node)) {
        ox = r->x;
        oy = r->y;
    }
    st.ripples.trigger(n.ripple->key, float(st.cursor_x) - ox, float(st.cursor_y) - oy,
                       n.ripple->color, *n.ripple->duration, ahora);
    st.ripple = true;
    st.window->request_redraw();
}

}  // namespace orvane_ui::eventloop::redraw
