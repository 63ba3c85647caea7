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
#include "orvane_ui/process.hpp"
#include "orvane_ui/switches.hpp"

namespace orvane_ui::eventloop::redraw {

using Clock = perf::Clock;

namespace {

// Clear colour for the over-layer scratch texture: every channel is zero, so pixels the over scene
// leaves unpainted stay fully see-through when composited onto the frame.
constexpr platform::vector::Color TRANSPARENT{0, 0, 0, 0};

// A timestamp is taken only while performance sampling is on; otherwise the result is empty, so
// every difference us() computes from it comes out as zero.
std::optional<Clock::time_point> instant_if_perf() {
    if (!perf::enabled()) return std::nullopt;
    return Clock::now();
}

// Microseconds from a to b, or 0.0 when either instant is missing, which is what every measurement
// yields with sampling off.
double us(const std::optional<Clock::time_point>& a, const std::optional<Clock::time_point>& b) {
    return a && b ? perf::micros(*a, *b) : 0.0;
}

// Backdrop blur: the outermost nodes that ask for it, each under its rectangle.
bool backdrop_pass(StateBase& st, orvane_compositor::NodeSeq nodes,
                   const orvane_layout::ComputedLayout& layout, platform::gpu::CommandEncoder& enc,
                   const orvane_hal::Frame& frame) {
    // Reports whether any blur was recorded, so the caller knows the shared encoder has work to
    // submit.
    bool any = false;
    for (std::size_t i = 0; i < nodes.size();) {
        const auto& n = nodes[i];
        const auto rect = layout.get(n.layout_node);
        if (n.backdrop_blur && rect) {
            st.blur->blur(st.hal->device, st.hal->queue, enc, frame.target_view(), frame.width,
                          frame.height, {rect->x, rect->y, rect->width, rect->height},
                          *n.backdrop_blur);
            any = true;
            // Jumps past the blurred node's subtree so only the outermost request applies; the max
            // with i + 1 keeps the loop advancing even when subtree_end does not lie beyond i.
            // Nodes without a layout rectangle are stepped over like nodes without blur.
            i = std::max(n.subtree_end, i + 1);
        } else {
            ++i;
        }
    }
    return any;
}

// The blur and colour-matrix entries of the effect lists, in node and list order.
bool filter_pass(StateBase& st, orvane_compositor::NodeSeq nodes,
                 const orvane_layout::ComputedLayout& layout, platform::gpu::CommandEncoder& enc,
                 const orvane_hal::Frame& frame) {
    // Each effect is recorded on the shared encoder against the frame target in the order
    // returned, so later entries work on the output of earlier ones.
    const auto effects = filter_effects(nodes, layout);
    for (const GpuEffect& e : effects) {
        const orvane_hal::Rect r{e.rect.x, e.rect.y, e.rect.width, e.rect.height};
        // An entry carrying a colour matrix goes to the filter pipeline; any other entry is
        // applied as a blur with its sigma.
        if (e.matrix)
            st.filter->apply(st.hal->device, st.hal->queue, enc, frame.target_view(), frame.width,
                             frame.height, r, *e.matrix);
        else
            st.blur->blur(st.hal->device, st.hal->queue, enc, frame.target_view(), frame.width,
                          frame.height, r, e.sigma);
    }
    return !effects.empty();
}

// Formats one double printf-style into a 64-byte buffer; snprintf truncates longer output.
std::string fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// "[over] … cambió: {streams} | {coordinates}" against the previous debug line's values.
std::string over_changes(StateBase& st, const platform::vector::Scene& over) {
    // Compares the over scene's per-stream fingerprints and path coordinates with those stored by
    // the previous debug call, then stores the current ones.
    const auto streams = orvane_raster::huella::huella_por_tramo(over);
    std::vector<float> coords = orvane_raster::huella::coords_de_paths(over);
    std::string names;
    // Collects, comma separated, the names of streams whose fingerprint differs from the stored
    // one; "nada" stands for no change.
    for (std::size_t k = 0; k < streams.size(); ++k) {
        if (st.over_debug_streams[k] == streams[k].second) continue;
        if (!names.empty()) names += ",";
        names += streams[k].first;
    }
    if (names.empty()) names = "nada";
    std::string diffs;
    int written = 0;
    // Only indices present in both coordinate lists are compared, and at most six differences are
    // written. Example: stored {1, 2, 3} and new {1, 5} compare indices 0 and 1 and write "[1]
    // 2→5".
    const std::size_t fill_common = std::min(coords.size(), st.over_debug_coords.size());
    for (std::size_t k = 0; k < fill_common && written < 6; ++k) {
        if (coords[k] == st.over_debug_coords[k]) continue;
        if (!diffs.empty()) diffs += " ";
        diffs += "[" + std::to_string(k) + "] " + fmt("%g", st.over_debug_coords[k]) + "→" +
                 fmt("%g", coords[k]);
        ++written;
    }
    // The stored values are replaced only after comparing, so the next debug line diffs against
    // this frame.
    for (std::size_t k = 0; k < streams.size(); ++k) st.over_debug_streams[k] = streams[k].second;
    st.over_debug_coords = std::move(coords);
    return names + " | " + diffs;
}

// Over-layers: painted apart, rastered into a scratch texture only over their crop (and only
// when their scene changed), then composited over the frame.
bool over_pass(StateBase& st, orvane_compositor::NodeSeq nodes,
               const orvane_layout::ComputedLayout& layout, platform::gpu::CommandEncoder& enc,
               const orvane_hal::Frame& frame, std::optional<std::size_t> hover,
               std::optional<std::size_t> drop_target, perf::FrameSample* m) {
    namespace capas = orvane_compositor::render::capas;
    // With no over painter in the sequence, or over-layers switched off, nothing is painted or
    // composited and the pass reports no GPU work.
    if (!capas::has_over_painter(nodes) || redraw::over_off()) return false;
    const auto t0 = instant_if_perf();
    // The crop is the over-layers' bounding box clipped to the frame; when over_clip gives none,
    // the pass uses the whole frame at origin 0,0.
    const auto crop = over_clip(capas::over_bbox(nodes, layout), frame.width, frame.height,
                                redraw::over_fullframe());
    const float ox = crop ? crop->x : 0.0f, oy = crop ? crop->y : 0.0f;
    const float w = crop ? crop->width : float(frame.width);
    const float h = crop ? crop->height : float(frame.height);
    if (crop && redraw::over_debug()) {
        // Share of the frame covered by the crop in percent: a 200x100 crop on an 800x600 frame
        // gives 20000 / 480000 * 100 ≈ 4.2.
        const double p = double(w) * double(h) / (double(frame.width) * double(frame.height)) * 100;
        orvane_hal::aviso::escribir("[over] recorte " + fmt("%g", w) + "x" + fmt("%g", h) +
                                    " en (" + fmt("%g", ox) + "," + fmt("%g", oy) + ") — " +
                                    fmt("%.1f", p) + "% del frame " + std::to_string(frame.width) +
                                    "x" + std::to_string(frame.height));
    }

    platform::vector::Scene over;
    // Both painters draw into one scene shifted by the crop origin, so its coordinates are
    // relative to the scratch texture; the |= keeps the pass going if either painted anything.
    bool pintado = capas::paint_over_at(over, nodes, layout, *st.typesetter, ox, oy);
    pintado |= capas::paint_over_layers_at(over, nodes, layout, *st.typesetter, hover, drop_target,
                                           ox, oy);
    const auto t1 = instant_if_perf();
    if (m) m->over_paint = us(t0, t1);
    // Nothing painted: the scratch texture and its stored fingerprint stay untouched and nothing
    // is composited.
    if (!pintado) return false;

    // Sizes are clamped to at least one pixel so a degenerate crop still yields a valid texture;
    // fractional sizes are truncated.
    const auto sw = static_cast<std::uint32_t>(std::max(w, 1.0f));
    const auto sh = static_cast<std::uint32_t>(std::max(h, 1.0f));
    std::optional<std::uint64_t> huella;
    // Without a fingerprint, because caching is off or huella_escena gave none, skip stays false
    // and the scene is rasterised every frame.
    if (!redraw::over_nocache()) huella = orvane_raster::huella::huella_escena(over);
    bool skip = false;
    bool reuses = false;
    // The scratch texture is kept while its size matches; rasterising is skipped only when the new
    // fingerprint equals the one stored after the last successful render.
    if (st.over_scratch && st.over_scratch->width == sw && st.over_scratch->height == sh) {
        reuses = true;
        skip = huella && huella == st.last_over_fingerprint;
    } else {
        // A size change creates a new texture usable as render target, storage and sampled source;
        // the stored fingerprint is dropped because the fresh texture holds no image yet.
        platform::gpu::TextureDescriptor d;
        d.label = "orvane-ui-over-scratch";
        d.size = {sw, sh, 1};
        d.format = platform::gpu::TextureFormat::Rgba8Unorm;
        d.usage = platform::gpu::usage::TEXTURE_BINDING | platform::gpu::usage::STORAGE_BINDING |
                  platform::gpu::usage::RENDER_ATTACHMENT;
        platform::gpu::Texture t = st.hal->device.create_texture(d);
        platform::gpu::TextureView v = t.create_view();
        st.over_scratch = StateBase::ScratchOver{std::move(t), std::move(v), sw, sh};
        st.last_over_fingerprint.reset();
    }
    if (!st.over_scratch) fatal("scratch recién puesta");
    if (redraw::over_debug())
        orvane_hal::aviso::escribir(std::string("[over] ") + (skip ? "ACIERTO" : "falla  ") +
                                    " scratch " + std::to_string(sw) + "x" + std::to_string(sh) +
                                    " reusa=" + (reuses ? "true" : "false") +
                                    " cambió: " + over_changes(st, over));
    const auto t2 = instant_if_perf();
    // On success the fingerprint is kept for the next frame's skip test; on failure it is cleared
    // so the next frame renders again instead of reusing the texture.
    if (!skip) {
        auto r =
            st.renderer->render_to_view(*st.hal, over, st.over_scratch->view, sw, sh, TRANSPARENT);
        if (r) {
            st.last_over_fingerprint = huella;
        } else {
            aviso_error("render over-layer error: " + r.error().display());
            st.last_over_fingerprint.reset();
        }
    }
    const auto t3 = instant_if_perf();
    // over_tex spans paint end to just before the raster (texture setup and debug line);
    // over_raster spans the render itself and is near zero on a cache hit.
    if (m) {
        m->over_tex = us(t1, t2);
        m->over_raster = us(t2, t3);
        m->over_cache_hit = skip;
    }
    // Compositing happens on every frame that painted, cache hit or not, because the scratch keeps
    // the last over image while the frame target is drawn anew each frame.
    st.overlay->composite_rect(st.hal->device, st.hal->queue, enc, frame.target_view(),
                               st.over_scratch->view, {ox, oy, w, h}, frame.width, frame.height);
    return true;
}

// Difference of two counter readings, clamped to zero when the later reading is not larger.
std::uint64_t grown(std::uint64_t before, std::uint64_t now) {
    return now > before ? now - before : 0;
}

}  // namespace

// Relaxed loads suffice because the counts only feed statistics and order no other memory.
FrameMeasurement::Counters FrameMeasurement::counters() {
    return {alloc::ASIGNACIONES.load(std::memory_order_relaxed),
            alloc::BYTES.load(std::memory_order_relaxed)};
}

// Stores time and allocation counters under the phase's numeric index; with sampling off nothing
// is stored, and us() turns the missing instants into zero.
void FrameMeasurement::mark(Phase f) {
    if (!perf::enabled()) return;
    const auto k = std::size_t(f);
    instants[k] = Clock::now();
    counts[k] = counters();
}

// Marks the paint phase start, then ORs each reconcile result in, so animating stays true if it
// already was or if the animation registry or the hero transitions still move.
void reconcile_animations(StateBase& st, MountedFrame& c, FrameMeasurement& meas) {
    meas.mark(Phase::Paint);
    c.animating = st.animations.reconcile(c.nodes, c.now) || c.animating;
    st.animations.prepare_underlays(c.nodes, c.now);
    c.animating = st.heroes.reconcile(c.nodes, *c.layout, c.now) || c.animating;
}

void paint_and_present(StateBase& st, orvane_hal::Frame frame, MountedFrame c,
                       FrameMeasurement& meas, bool has_model) {
    namespace anim = orvane_compositor::anim;
    const orvane_compositor::NodeSeq seq = c.seq;
    const auto& layout = *c.layout;
    const bool animating = c.animating;

    // The main scene is rebuilt each frame; paint_cached goes through st.repaint, whose hit and
    // miss counters later feed the sample.
    st.scene.reset();
    orvane_compositor::render::cache::paint_cached(st.scene, seq, layout, *st.typesetter, c.hover,
                                                   c.drop_target, st.repaint);
    // With a detector present, its observations go to perf::reportar_boundaries, which prints
    // hints only once every configured number of frames.
    if (st.detector)
        perf::reportar_boundaries(st.detector->observar(seq, layout, c.hover, c.drop_target));
    // Each live exit node is painted into its own scene and stored with its pivot and animation,
    // so the registry can replay it.
    for (const anim::LiveExitNode& e : anim::AnimRegistry::live_exit_nodes(seq)) {
        const auto& node = seq[e.index];
        if (!node.anim) fatal("nodo exit lleva anim");
        const auto [px, py] = anim::detail::exit_pivot(node, layout);
        platform::vector::Scene s =
            anim::detail::paint_live_exit(c.nodes, seq, layout, *st.typesetter, e.index, e.end);
        st.animations.store_live_exit(e.key, std::move(s), px, py, *node.anim);
    }
    // Ghosts replay after the main content and so sit above it; selection, ripples and the overlay
    // tree then paint on top in that order.
    st.animations.replay_ghosts(st.scene, c.now, double(frame.width), double(frame.height));
    if (st.selection) paint_selection(st.scene, *st.typesetter, seq, layout, *st.selection);
    // ripple records whether any ripple is still running; it keeps frames coming at the end of
    // this function.
    st.ripple = st.ripples.paint(st.scene, seq, layout, c.now);
    if (c.overlay) {
        platform::geom::Affine identity;
        // The overlay tree is painted as one range over all its nodes, from 0 to its count, with
        // an identity transform and no drop target.
        orvane_compositor::render::rango::paint_range(
            st.scene, c.overlay->nodes, *c.overlay->layout, *st.typesetter, c.overlay->hover,
            std::nullopt, 0, c.overlay->nodes.size(), identity);
    }
    meas.mark(Phase::PaintEnd);

    // Fingerprint and raster.
    const std::uint64_t h = orvane_raster::huella::huella_escena(st.scene).value_or(0);
    const StateBase::Fingerprint huella{h, frame.width, frame.height};
    if (redraw::skip_habilitado() && st.last_fingerprint && st.last_fingerprint->value == h &&
        st.last_fingerprint->width == frame.width && st.last_fingerprint->height == frame.height &&
        !has_model)
        fatal("model");
    // The fingerprint is stored before rendering and cleared if rendering fails, so a failed frame
    // never matches the next one.
    st.last_fingerprint = huella;
    // Rasterises the main scene over black into the frame before any GPU pass records on top of
    // it.
    if (auto r = st.renderer->render(*st.hal, st.scene, frame, BLACK); !r) {
        aviso_error("render error: " + r.error().display());
        st.last_fingerprint.reset();
    }

    // GPU passes, all on one encoder.
    meas.mark(Phase::Gpu);
    perf::FrameSample m;
    platform::gpu::CommandEncoder enc =
        st.hal->device.create_command_encoder("orvane-ui-gpu-paint");
    // The passes record in a fixed order on one encoder: backdrop blur, filter effects, GPU
    // painters, over-layers last. Each call sits before its ||, so every pass runs even when an
    // earlier one already did work.
    bool gpu_work_done = backdrop_pass(st, seq, layout, enc, frame);
    gpu_work_done = filter_pass(st, seq, layout, enc, frame) || gpu_work_done;
    gpu_work_done = orvane_compositor::render::capas::paint_gpu(
                        seq, layout, &st.hal->device, &st.hal->queue, &enc, &frame.target_view(),
                        frame.width, frame.height) ||
                    gpu_work_done;
    gpu_work_done = over_pass(st, seq, layout, enc, frame, c.hover, c.drop_target,
                              perf::enabled() ? &m : nullptr) ||
                    gpu_work_done;
    meas.mark(Phase::Submit);
    // The encoder is submitted only if some pass recorded work; otherwise it is dropped
    // unsubmitted.
    if (gpu_work_done) {
        std::vector<platform::gpu::CommandBuffer> bufs;
        bufs.push_back(enc.finish());
        st.hal->queue.submit(std::move(bufs));
    }
    meas.mark(Phase::Present);
    timing_primer_present();
    notificar_present(*st.window);
    // The size is saved before present because the frame is moved into it.
    const std::uint32_t w = frame.width, hh = frame.height;
    st.surface->present(std::move(frame), *st.hal);

    if (perf::enabled()) {
        meas.mark(Phase::End);
        const auto& t = meas.instants;
        auto instant_of = [&](Phase f) { return t[std::size_t(f)]; };
        // Each duration runs from one mark to the next; submit overlaps the tail of gpu since both
        // end at Present, and total runs from View to End.
        m.view = us(instant_of(Phase::View), instant_of(Phase::Mount));
        m.mount = us(instant_of(Phase::Mount), instant_of(Phase::Layout));
        m.layout = us(instant_of(Phase::Layout), instant_of(Phase::Paint));
        m.paint = us(instant_of(Phase::Paint), instant_of(Phase::PaintEnd));
        m.raster = us(instant_of(Phase::PaintEnd), instant_of(Phase::Gpu));
        m.gpu = us(instant_of(Phase::Gpu), instant_of(Phase::Present));
        m.submit = us(instant_of(Phase::Submit), instant_of(Phase::Present));
        m.present = us(instant_of(Phase::Present), instant_of(Phase::End));
        m.total = us(instant_of(Phase::View), instant_of(Phase::End));
        m.acquire = meas.acquire;
        m.entre = meas.entre;
        m.eventos = perf::take_outside_time();
        perf::fin_previo() = instant_of(Phase::End);
        m.nodes = seq.size();
        m.cache_hits = st.repaint.hits();
        m.cache_misses = st.repaint.misses();
        const auto& k = meas.counts;
        // Slot 0 holds the whole frame's allocation growth; slots 1 to 4 hold view, mount, layout
        // and paint, the order the report names them.
        auto phase = [&](Phase a, Phase b, int i) {
            m.allocations[i] = grown(k[std::size_t(a)].allocations, k[std::size_t(b)].allocations);
            m.bytes[i] = grown(k[std::size_t(a)].bytes, k[std::size_t(b)].bytes);
        };
        phase(Phase::View, Phase::End, 0);
        phase(Phase::View, Phase::Mount, 1);
        phase(Phase::Mount, Phase::Layout, 2);
        phase(Phase::Layout, Phase::Paint, 3);
        phase(Phase::Paint, Phase::PaintEnd, 4);
        m.layout_reused = meas.layout_reused;
        m.mount_recycled = meas.mount_recycled;
        m.layout_recycled = meas.layout_recycled;
        perf::submit(m);
    }
    if (modo_vsync_activo() && !has_model) fatal("model");

    st.animating = animating;
    st.overlay_on = c.overlay.has_value();
    st.gpu_work = gpu_work_done ? GpuWork::Yes : GpuWork::No;
    st.last_width = w;
    st.last_height = hh;
    // The next frame follows exactly while something moves, one display interval after this
    // one began: never sooner, so an animation does not spin the loop.
    if (st.animating || st.ripple)
        st.next_frame = c.start + st.display_interval;
    else
        st.next_frame.reset();
}

// While the deadline lies ahead it is returned for the loop to wait on; once reached, it is
// cleared and a redraw requested. Example: deadline at 16 ms, a call at 10 ms returns it, a call
// at 17 ms requests the redraw and returns none.
std::optional<Instant> animation_wake(StateBase& st, Instant now) {
    if (!st.next_frame) return std::nullopt;
    if (now < *st.next_frame) return st.next_frame;
    st.next_frame.reset();
    st.window->request_redraw();
    return std::nullopt;
}

void trigger_ripple(StateBase& st, orvane_compositor::NodeSeq nodes,
                    const orvane_layout::ComputedLayout& layout, std::size_t i, Instant now) {
    const auto& n = nodes[i];
    // Nodes without a ripple, or with a ripple lacking a duration, trigger nothing.
    if (!n.ripple || !n.ripple->duration) return;
    // The ripple origin is the cursor relative to the node's rectangle; without a rectangle the
    // cursor position is used unchanged.
    float ox = 0, oy = 0;
    if (const auto r = layout.get(n.layout_node)) {
        ox = r->x;
        oy = r->y;
    }
    st.ripples.trigger(n.ripple->key, float(st.cursor_x) - ox, float(st.cursor_y) - oy,
                       n.ripple->color, *n.ripple->duration, now);
    // Setting ripple makes the next paint keep frames coming until ripples.paint reports none
    // still running.
    st.ripple = true;
    st.window->request_redraw();
}

}  // namespace orvane_ui::eventloop::redraw
