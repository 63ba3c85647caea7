// The GPU renderer's device side: its device objects made once (init, pipeline), the tables and
// atlases uploaded each frame, and render, which runs a frame's steps in order: the target
// checked, the scene walked into tables (scene_walk.cpp), the steps scheduled
// (step_schedule.cpp), the tables uploaded, the layer textures made, the passes encoded.
#include "platform_vector/gpu_renderer.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <span>
#include <string>

#include "edge_coverage.hpp"
#include "region.hpp"
#include "renderer_state.hpp"
#include "scene_walk.hpp"

PLATFORM_GPU_SHADER_DECL(pv_records_vert);
PLATFORM_GPU_SHADER_DECL(pv_solid_frag);
PLATFORM_GPU_SHADER_DECL(pv_solid_masked_frag);
PLATFORM_GPU_SHADER_DECL(pv_gradient_frag);
PLATFORM_GPU_SHADER_DECL(pv_gradient_masked_frag);
PLATFORM_GPU_SHADER_DECL(pv_image_frag);
PLATFORM_GPU_SHADER_DECL(pv_image_masked_frag);
PLATFORM_GPU_SHADER_DECL(pv_layer_over_frag);
PLATFORM_GPU_SHADER_DECL(pv_layer_over_masked_frag);
PLATFORM_GPU_SHADER_DECL(pv_layer_blend_frag);
PLATFORM_GPU_SHADER_DECL(pv_layer_blend_masked_frag);
PLATFORM_GPU_SHADER_DECL(pv_copy_frag);
PLATFORM_GPU_SHADER_DECL(pv_replace_frag);

namespace platform::vector {

using platform::record::Err;
using platform::record::Ok;
using platform::record::Result;
using namespace gpu_frame;

namespace {

// Path masks per piece of work on the pool; fewer than this stay on the calling thread.
constexpr std::size_t TILES_PER_JOB = 64;

// The code of a fragment stage.
gpu::ShaderCode stage_code(int s) {
    static const gpu::ShaderCode all[stage::COUNT] = {
        PLATFORM_GPU_SHADER(pv_solid_frag),       PLATFORM_GPU_SHADER(pv_solid_masked_frag),
        PLATFORM_GPU_SHADER(pv_gradient_frag),    PLATFORM_GPU_SHADER(pv_gradient_masked_frag),
        PLATFORM_GPU_SHADER(pv_image_frag),       PLATFORM_GPU_SHADER(pv_image_masked_frag),
        PLATFORM_GPU_SHADER(pv_layer_over_frag),  PLATFORM_GPU_SHADER(pv_layer_over_masked_frag),
        PLATFORM_GPU_SHADER(pv_layer_blend_frag), PLATFORM_GPU_SHADER(pv_layer_blend_masked_frag),
        PLATFORM_GPU_SHADER(pv_copy_frag),        PLATFORM_GPU_SHADER(pv_replace_frag),
    };
    return all[s];
}

}  // namespace

std::optional<RasterError> GpuRenderer::Impl::init() {
    device.push_error_scope(gpu::ErrorFilter::Validation);
    using gpu::BindingType;
    layout = device.create_bind_group_layout(
        "vector-records", {{0, gpu::stage::VERTEX, BindingType::StorageBuffer},
                           {3, gpu::stage::VERTEX, BindingType::StorageBuffer},
                           {4, gpu::stage::FRAGMENT, BindingType::StorageBuffer},
                           {5, gpu::stage::FRAGMENT, BindingType::SampledTexture},
                           {6, gpu::stage::FRAGMENT, BindingType::SampledTexture},
                           {7, gpu::stage::VERTEX, BindingType::UniformBuffer},
                           {8, gpu::stage::FRAGMENT, BindingType::Sampler},
                           {9, gpu::stage::FRAGMENT, BindingType::SampledTexture},
                           {10, gpu::stage::FRAGMENT, BindingType::SampledTexture}});
    pipeline_layout = device.create_pipeline_layout("vector-records", {layout});
    vs = device.create_shader_module("records.vert", PLATFORM_GPU_SHADER(pv_records_vert));
    sampler = device.create_sampler({"vector-nearest"});
    dummy = device.create_texture({"vector-dummy",
                                   {1, 1, 1},
                                   1,
                                   1,
                                   gpu::TextureFormat::Rgba8Unorm,
                                   gpu::usage::TEXTURE_BINDING});
    target_size = device.create_buffer(
        {"vector-target", 16, gpu::buffer_usage::UNIFORM | gpu::buffer_usage::COPY_DST});
    if (auto e = device.pop_error_scope())
        return RasterError{RasterErrorKind::Shader, e->display()};
    if (!pipeline(gpu::TextureFormat::Rgba8Unorm, stage::SOLID))
        return RasterError{RasterErrorKind::Shader, "records"};
    return std::nullopt;
}

std::optional<gpu::RenderPipeline> GpuRenderer::Impl::pipeline(gpu::TextureFormat f, int s) {
    // Made when first needed: a software device compiles each stage when its pipeline is made.
    auto it = pipelines.find({f, s});
    if (it == pipelines.end()) {
        device.push_error_scope(gpu::ErrorFilter::Validation);
        auto module = fragment.find(s);
        if (module == fragment.end())
            module = fragment.emplace(s, device.create_shader_module("records.frag", stage_code(s)))
                         .first;
        gpu::RenderPipelineDescriptor d;
        d.label = "vector-records";
        d.layout = pipeline_layout;
        d.vertex_module = vs;
        d.fragment_module = module->second;
        d.target_format = f;
        // Premultiplied source over, or replacing what is there.
        if (stage::blends(s))
            d.blend = gpu::BlendState{{gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha},
                                      {gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha}};
        gpu::RenderPipeline p = device.create_render_pipeline(d);
        if (device.pop_error_scope()) return std::nullopt;
        it = pipelines.emplace(std::make_pair(f, s), p).first;
    }
    return it->second;
}

bool GpuRenderer::Impl::ensure_buffer(gpu::Buffer& b, const char* label, std::size_t bytes,
                                      std::uint32_t usage) {
    bytes = std::max<std::size_t>(bytes, 256);
    if (b.valid() && b.size() >= bytes) return true;
    std::size_t size = 64 << 10;
    while (size < bytes) size *= 2;
    device.push_error_scope(gpu::ErrorFilter::Validation);
    b = device.create_buffer({label, size, usage | gpu::buffer_usage::COPY_DST});
    groups.clear();
    return !device.pop_error_scope() && b.valid();
}

std::optional<RasterError> GpuRenderer::Impl::upload_atlas(ShelfAtlas& atlas, gpu::Texture& tex,
                                                           const char* label,
                                                           gpu::TextureFormat f) {
    auto dirty = atlas.take_dirty();
    if (!dirty) return std::nullopt;
    if (!tex.valid()) {
        device.push_error_scope(gpu::ErrorFilter::Validation);
        tex = device.create_texture({label,
                                     {std::uint32_t(atlas.side()), std::uint32_t(atlas.side()), 1},
                                     1,
                                     1,
                                     f,
                                     gpu::usage::TEXTURE_BINDING | gpu::usage::COPY_DST});
        if (auto e = device.pop_error_scope())
            return RasterError{RasterErrorKind::Allocation, e->display()};
        groups.clear();
    }
    const auto [y0, y1] = *dirty;
    const std::uint32_t row = std::uint32_t(atlas.side() * atlas.bytes_per_pixel());
    queue.write_texture(tex, 0, std::uint32_t(y0), {atlas.row(y0), std::size_t(row) * (y1 - y0)},
                        row, {std::uint32_t(atlas.side()), std::uint32_t(y1 - y0), 1});
    return std::nullopt;
}

std::optional<RasterError> GpuRenderer::Impl::upload_masks() {
    // Places first, in record order, so that the upload's size is known.
    edge_tiles.clear();
    mask_places.clear();
    group_masks.clear();
    edge_coverage::Shelves shelves(MASK_W);
    shelves.place(tiles::TILE_W, tiles::TILE_H);  // the wholly covered texel of boxes
    for (std::uint32_t i = 0; i < buf.records.size(); ++i) {
        const tiles::Record& rec = buf.records[i];
        if ((rec.flags & 15u) != tiles::kind::GROUP) continue;
        if (!group_masks.emplace(rec.first_segment, std::uint32_t(edge_tiles.size())).second)
            continue;
        const tiles::Bounds whole = region::group_box(rec).whole;
        edge_tiles.push_back(i);
        mask_places.push_back(shelves.place(whole.x1 - whole.x0, whole.y1 - whole.y0));
    }
    const std::size_t rows = std::size_t(shelves.height());
    const std::size_t limit = device.limits().max_texture_dimension_2d;
    if (GLYPH_ATLAS_SIDE + rows > limit)
        return RasterError{RasterErrorKind::TooLarge,
                           std::to_string(edge_tiles.size()) + " máscaras de trazado"};
    // The texture grows in steps of powers of two and is not made again for smaller frames;
    // a new one takes the whole glyph atlas up again.
    const std::uint32_t need = std::uint32_t(GLYPH_ATLAS_SIDE + rows);
    if (!mask_texture.valid() || mask_texture.height() < need) {
        std::uint32_t h = GLYPH_ATLAS_SIDE + 256;
        while (h < need) h = std::min<std::uint32_t>(h * 2, std::uint32_t(limit));
        device.push_error_scope(gpu::ErrorFilter::Validation);
        mask_texture = device.create_texture({"vector-masks",
                                              {std::uint32_t(MASK_W), h, 1},
                                              1,
                                              1,
                                              gpu::TextureFormat::R8Unorm,
                                              gpu::usage::TEXTURE_BINDING | gpu::usage::COPY_DST});
        if (auto e = device.pop_error_scope())
            return RasterError{RasterErrorKind::Allocation, e->display()};
        glyph_atlas.mark_all_dirty();
        mask_view = mask_texture.create_view();
        groups.clear();
    }
    if (auto e =
            upload_atlas(glyph_atlas, mask_texture, "vector-masks", gpu::TextureFormat::R8Unorm))
        return e;
    // The masks are written straight into the upload's memory, path by path on the pool.
    const std::span<std::uint8_t> out = queue.write_texture_staged(
        mask_texture, 0, std::uint32_t(GLYPH_ATLAS_SIDE), std::uint32_t(MASK_W),
        {std::uint32_t(MASK_W), std::uint32_t(rows), 1});
    if (out.empty()) return RasterError{RasterErrorKind::Allocation, "máscaras"};
    for (int y = 0; y < tiles::TILE_H; ++y)
        std::fill_n(out.data() + std::size_t(y) * MASK_W, tiles::TILE_W, std::uint8_t(255));
    pool.run(edge_tiles.size(), TILES_PER_JOB, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            tiles::Record g = buf.records[edge_tiles[k]];
            const tiles::Bounds whole = region::group_box(g).whole;
            g.x = whole.x0;
            g.y = whole.y0;
            g.w = whole.x1 - whole.x0;
            g.h = whole.y1 - whole.y0;
            const auto [x, y] = mask_places[k];
            edge_coverage::group(g, buf, out.data() + std::size_t(y) * MASK_W + std::size_t(x),
                                 MASK_W);
        }
    });
    for (tiles::Record& rec : buf.records) {
        if ((rec.flags & 15u) != tiles::kind::GROUP) continue;
        const region::GroupBox g = region::group_box(rec);
        const auto [x, y] = mask_places[group_masks.at(rec.first_segment)];
        rec.flags = tiles::kind::MASK;
        rec.aux0 = std::uint32_t(x + g.dx);
        rec.aux1 = std::uint32_t(GLYPH_ATLAS_SIDE + y + g.dy);
        rec.aux2 = rec.aux3 = 0;
    }
    return std::nullopt;
}

namespace {

// Whether the renderer can draw into `target`: its size, format, usage and the device's limit.
std::optional<RasterError> check_target(const gpu::Device& device, const gpu::TextureView& target,
                                        std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0 || !target.valid() || width > target.width() ||
        height > target.height())
        return RasterError{RasterErrorKind::InvalidTarget,
                           std::to_string(width) + "×" + std::to_string(height)};
    const gpu::TextureFormat format = target.format();
    if ((format != gpu::TextureFormat::Rgba8Unorm && format != gpu::TextureFormat::Bgra8Unorm) ||
        !(target.texture().usage() & gpu::usage::RENDER_ATTACHMENT))
        return RasterError{RasterErrorKind::InvalidTarget,
                           "formato " + std::string(gpu::format_name(format))};
    const std::uint32_t tw = target.width(), th = target.height();
    const std::uint32_t limit = device.limits().max_texture_dimension_2d;
    if (tw > limit || th > limit)
        return RasterError{RasterErrorKind::TooLarge,
                           std::to_string(tw) + "×" + std::to_string(th)};
    return std::nullopt;
}

// What a walk that ran to its end found wrong with the scene, if anything.
std::optional<RasterError> walk_error(const WalkOutcome& walk) {
    if (walk.malformed) return RasterError{RasterErrorKind::MalformedScene, ""};
    if (walk.font_failed) return RasterError{RasterErrorKind::UnreadableFont, ""};
    if (walk.image_too_large)
        return RasterError{RasterErrorKind::TooLarge, "una imagen no cabe en el atlas"};
    if (walk.image_failed) return RasterError{RasterErrorKind::UnreadableImage, ""};
    return std::nullopt;
}

template <class V>
std::span<const std::uint8_t> bytes(const V& v) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(v.data()),
                                         v.size() * sizeof(v[0]));
}

}  // namespace

void GpuRenderer::Impl::begin_tables(const Color& base, std::uint32_t width, std::uint32_t height,
                                     bool whole_target) {
    buf.clear();
    paint_records.clear();
    stop_records.clear();
    steps.clear();
    // The base colour replaces the target's content within the size.
    PaintRecord clear;
    clear.head[0] = paint_kind::REPLACE;
    const float a = std::clamp(base.a, 0.0f, 1.0f);
    clear.color[0] = std::clamp(base.r, 0.0f, 1.0f) * a;
    clear.color[1] = std::clamp(base.g, 0.0f, 1.0f) * a;
    clear.color[2] = std::clamp(base.b, 0.0f, 1.0f) * a;
    clear.color[3] = a;
    paint_records.push_back(clear);
    buf.records.push_back({0, 0, int(width), int(height), 0, 0, 0, tiles::kind::BOX, 0, 0, 0, 0});
    if (whole_target) {
        // The whole target: cleared as the pass begins, which costs less than drawing.
        steps.push_back({TextureSlot::frame(),
                         true,
                         stage::REPLACE,
                         0,
                         0,
                         TextureSlot::none(),
                         TextureSlot::none(),
                         {clear.color[0], clear.color[1], clear.color[2], clear.color[3]}});
    } else {
        steps.push_back({TextureSlot::frame(), false, stage::REPLACE, 0, 1});
    }
}

Result<WalkOutcome, RasterError> GpuRenderer::Impl::build_frame(const Scene& scene,
                                                                std::uint32_t width,
                                                                std::uint32_t height,
                                                                const Color& base,
                                                                bool whole_target) {
    // The fills are binned ahead, in parallel; the walk takes their records in order.
    jobs.plan(scene.encoding(), width, height);
    jobs.run(pool);
    // A walk starts again when the atlases are full (once), or when a layer must be kept that
    // was to be drawn straight into its parent (after a few such, no layer is).
    std::set<std::size_t> keep_layers = jobs.backdrops();
    bool atlases_reset = false;
    for (int attempt = 0;; ++attempt) {
        begin_tables(base, width, height, whole_target);
        const WalkOutcome walk =
            walk_scene(*this, scene.encoding(), width, height, keep_layers, attempt >= 3);
        if (walk.must_keep) {
            keep_layers.insert(*walk.must_keep);
            continue;
        }
        if (!walk.atlas_full) return walk;
        if (atlases_reset)
            return Err(
                RasterError{RasterErrorKind::TooLarge, "el atlas no da cabida al fotograma"});
        // Full atlases start again empty, with only what this frame uses.
        glyph_atlas.reset();
        glyphs.clear();
        shadows.clear();
        image_atlas.reset();
        images.clear();
        atlases_reset = true;
    }
}

std::optional<RasterError> GpuRenderer::Impl::upload_tables(std::uint32_t tw, std::uint32_t th) {
    const std::size_t limit_bytes = device.limits().max_storage_buffer_binding_size;
    if (buf.records.size() * sizeof(tiles::Record) > limit_bytes)
        return RasterError{RasterErrorKind::TooLarge,
                           std::to_string(buf.records.size()) + " registros"};
    if (auto e = upload_masks()) return e;
    const std::uint32_t storage = gpu::buffer_usage::STORAGE;
    if (!ensure_buffer(records, "vector-records", bytes(buf.records).size(), storage) ||
        !ensure_buffer(paints, "vector-paints", bytes(paint_records).size(), storage) ||
        !ensure_buffer(stops, "vector-stops", bytes(stop_records).size(), storage))
        return RasterError{RasterErrorKind::Allocation, "tablas"};
    queue.write_buffer(records, 0, bytes(buf.records));
    queue.write_buffer(paints, 0, bytes(paint_records));
    queue.write_buffer(stops, 0, bytes(stop_records));
    // The size, and the fully covered texel of slot 0.
    const float size[4] = {float(tw), float(th), 0, float(GLYPH_ATLAS_SIDE)};
    queue.write_buffer(target_size, 0, {reinterpret_cast<const std::uint8_t*>(size), sizeof size});
    return upload_atlas(image_atlas, image_texture, "vector-image-atlas",
                        gpu::TextureFormat::Rgba8Unorm);
}

std::optional<RasterError> GpuRenderer::Impl::prepare_layer_textures(std::uint32_t tw,
                                                                     std::uint32_t th) {
    // Layer textures as large as the target.
    int depth = 0;
    bool scratch_needed = false;
    for (const Step& s : steps) {
        if (s.target.is_layer()) depth = std::max(depth, s.target.layer_number());
        scratch_needed = scratch_needed || s.target.is_scratch();
    }
    device.push_error_scope(gpu::ErrorFilter::Validation);
    if (layer_w != tw || layer_h != th) {
        layers.clear();
        layer_views.clear();
        scratch = {};
        groups.clear();
        layer_w = tw;
        layer_h = th;
    }
    auto layer_texture = [&](const char* label, gpu::TextureFormat f) {
        return device.create_texture({label,
                                      {tw, th, 1},
                                      1,
                                      1,
                                      f,
                                      gpu::usage::RENDER_ATTACHMENT | gpu::usage::TEXTURE_BINDING});
    };
    for (std::size_t k = 0; k < std::size_t(depth); ++k) {
        const gpu::TextureFormat f = layer_formats[k];
        if (k < layers.size() && layers[k].format() == f) continue;
        if (k == layers.size()) {
            layers.emplace_back();
            layer_views.emplace_back();
        }
        layers[k] = layer_texture("vector-layer", f);
        layer_views[k] = layers[k].create_view();
        groups.clear();
    }
    if (scratch_needed && !scratch.valid()) {
        scratch = layer_texture("vector-backdrop", LAYER_FORMAT);
        scratch_view = scratch.create_view();
        groups.clear();
    }
    if (auto e = device.pop_error_scope())
        return RasterError{RasterErrorKind::Allocation, e->display()};
    return std::nullopt;
}

const gpu::TextureView& GpuRenderer::Impl::view_of(TextureSlot slot,
                                                   const gpu::TextureView& target) const {
    if (slot.is_none()) return dummy_view;
    if (slot.is_scratch()) return scratch_view;
    if (slot.is_frame()) return target;
    return layer_views[std::size_t(slot.layer_number() - 1)];
}

gpu::BindGroup GpuRenderer::Impl::bind_group(TextureSlot source, TextureSlot backdrop,
                                             const gpu::TextureView& target,
                                             BindGroups& frame_groups) {
    auto& kept = source.is_frame() || backdrop.is_frame() ? frame_groups : groups;
    auto it = kept.find({source, backdrop});
    if (it != kept.end()) return it->second;
    gpu::BindGroup g =
        device.create_bind_group("vector-records", layout,
                                 {{0, gpu::BufferBinding{records}},
                                  {3, gpu::BufferBinding{paints}},
                                  {4, gpu::BufferBinding{stops}},
                                  {5, image_texture.valid() ? image_view : dummy_view},
                                  {6, mask_view},
                                  {7, gpu::BufferBinding{target_size}},
                                  {8, sampler},
                                  {9, view_of(source, target)},
                                  {10, view_of(backdrop, target)}});
    kept.emplace(std::make_pair(source, backdrop), g);
    return g;
}

std::optional<RasterError> GpuRenderer::Impl::encode_steps(const gpu::TextureView& target,
                                                           std::uint32_t width,
                                                           std::uint32_t height) {
    const gpu::TextureFormat format = target.format();
    if (image_texture.valid() && !image_view.valid()) image_view = image_texture.create_view();
    if (!dummy_view.valid()) dummy_view = dummy.create_view();
    // Groups that read the frame's target (what lies under a blended layer) last this frame
    // only, since the target may be another texture next time.
    BindGroups frame_groups;
    device.push_error_scope(gpu::ErrorFilter::Validation);
    gpu::CommandEncoder enc = device.create_command_encoder("vector-render");
    std::size_t i = 0;
    bool pipelines_ok = true;
    // One pass for each run of steps into one target, unless a step clears it again.
    while (i < steps.size()) {
        const TextureSlot t = steps[i].target;
        const bool clear = steps[i].clear;
        gpu::RenderPass pass = enc.begin_render_pass(
            "vector-render", view_of(t, target),
            clear ? std::optional<gpu::Color>(steps[i].clear_to) : std::nullopt);
        pass.set_scissor_rect(0, 0, width, height);
        const gpu::TextureFormat f = t.is_frame() ? format
                                     : t.is_scratch()
                                         ? LAYER_FORMAT
                                         : layer_formats[std::size_t(t.layer_number() - 1)];
        do {
            const Step& s = steps[i];
            if (s.count > 0) {
                auto p = pipeline(f, s.stage);
                if (!p) {
                    pipelines_ok = false;
                    break;
                }
                pass.set_pipeline(*p);
                pass.set_bind_group(0, bind_group(s.source, s.backdrop, target, frame_groups));
                pass.draw(6 * s.count, 1, 6 * s.first);
            }
            ++i;
        } while (i < steps.size() && steps[i].target == t && !steps[i].clear);
        pass.end();
        if (!pipelines_ok) break;
    }
    queue.submit({enc.finish()});
    if (auto e = device.pop_error_scope())
        return RasterError{RasterErrorKind::Allocation, e->display()};
    if (!pipelines_ok) return RasterError{RasterErrorKind::Shader, gpu::format_name(format).data()};
    return std::nullopt;
}

GpuRenderer::GpuRenderer() : impl_(std::make_unique<Impl>()) {}
GpuRenderer::GpuRenderer(GpuRenderer&&) noexcept = default;
GpuRenderer& GpuRenderer::operator=(GpuRenderer&&) noexcept = default;
GpuRenderer::~GpuRenderer() = default;

Result<GpuRenderer, RasterError> GpuRenderer::create(const gpu::Device& device,
                                                     const gpu::Queue& queue) {
    if (device.is_lost()) return Err(RasterError{RasterErrorKind::DeviceLost, ""});
    GpuRenderer r;
    r.impl_->device = device;
    r.impl_->queue = queue;
    if (auto e = r.impl_->init()) return Err(*e);
    return r;
}

void GpuRenderer::image_changed(std::uint64_t blob_id) {
    impl_->images.erase(blob_id);
}

Result<void, RasterError> GpuRenderer::render(const Scene& scene, const gpu::TextureView& target,
                                              std::uint32_t width, std::uint32_t height,
                                              const Color& base) {
    Impl& r = *impl_;
    if (r.device.is_lost()) return Err(RasterError{RasterErrorKind::DeviceLost, ""});
    if (auto e = check_target(r.device, target, width, height)) return Err(*e);
    const std::uint32_t tw = target.width(), th = target.height();
    auto walk = r.build_frame(scene, width, height, base, width == tw && height == th);
    if (!walk) return Err(walk.error());
    schedule(r.steps, r.buf.records);
    if (auto e = r.upload_tables(tw, th)) return Err(*e);
    if (auto e = r.prepare_layer_textures(tw, th)) return Err(*e);
    if (auto e = r.encode_steps(target, width, height)) return Err(*e);
    if (r.device.is_lost()) return Err(RasterError{RasterErrorKind::DeviceLost, ""});
    if (auto e = walk_error(*walk)) return Err(*e);
    return Ok{};
}

}  // namespace platform::vector
