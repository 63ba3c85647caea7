#include "platform_vector/gpu_renderer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>

#include "atlas.hpp"
#include "cursor.hpp"
#include "edge_coverage.hpp"
#include "glyph_masks.hpp"
#include "outline.hpp"
#include "path_jobs.hpp"
#include "region.hpp"
#include "shadow.hpp"
#include "tiles.hpp"
#include "worker_pool.hpp"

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

using detail::usable;
using detail::word_f32;
using geom::Affine;
using platform::record::Err;
using platform::record::Ok;
using platform::record::Result;

namespace {

// Nested layers keep more than 8 bits: a software device blends 8-bit targets in fixed point,
// rounding each nested layer's content upwards once more before it reaches the target. A layer
// drawn straight into the target with no layer inside it rounds once more only, and takes 8 bits,
// which a software device draws into at half the cost.
constexpr gpu::TextureFormat LAYER_FORMAT = gpu::TextureFormat::Rgba16Float;
constexpr gpu::TextureFormat LEAF_LAYER_FORMAT = gpu::TextureFormat::Rgba8Unorm;
// The mask texture is MASK_W wide: the glyph and shadow atlas in its top MASK_W rows, then
// this frame's path masks, the first TILE_W × TILE_H of them wholly covered for boxes.
constexpr int MASK_W = 2048;
constexpr int GLYPH_ATLAS_SIDE = MASK_W;
constexpr int IMAGE_ATLAS_SIDE = 2048;
// Path masks per piece of work on the pool; fewer than this stay on the calling thread.
constexpr std::size_t TILES_PER_JOB = 64;
// A path whose wholly covered boxes reach this many pixels draws them apart, without reading
// coverage; smaller ones go in one draw with their edges.
constexpr double SPLIT_AREA = 8192;
// Steps beyond which a frame keeps its order as drawn.
constexpr std::size_t MAX_SCHEDULED_STEPS = 1024;
// Layer textures kept beyond the layers open at once, so that siblings need no clears.
constexpr std::size_t SPARE_LAYER_TEXTURES = 2;

// The fragment stage a run of records is drawn with: its paint class, then whether it reads
// coverage from the mask texture (one more). The first four blend over, the rest replace.
namespace stage {
constexpr int SOLID = 0, GRADIENT = 2, IMAGE = 4, LAYER_OVER = 6, LAYER_BLEND = 8, COPY = 10,
              REPLACE = 11, COUNT = 12;
constexpr bool blends(int s) {
    return s < LAYER_BLEND;
}
gpu::ShaderCode code(int s) {
    static const gpu::ShaderCode all[COUNT] = {
        PLATFORM_GPU_SHADER(pv_solid_frag),       PLATFORM_GPU_SHADER(pv_solid_masked_frag),
        PLATFORM_GPU_SHADER(pv_gradient_frag),    PLATFORM_GPU_SHADER(pv_gradient_masked_frag),
        PLATFORM_GPU_SHADER(pv_image_frag),       PLATFORM_GPU_SHADER(pv_image_masked_frag),
        PLATFORM_GPU_SHADER(pv_layer_over_frag),  PLATFORM_GPU_SHADER(pv_layer_over_masked_frag),
        PLATFORM_GPU_SHADER(pv_layer_blend_frag), PLATFORM_GPU_SHADER(pv_layer_blend_masked_frag),
        PLATFORM_GPU_SHADER(pv_copy_frag),        PLATFORM_GPU_SHADER(pv_replace_frag),
    };
    return all[s];
}
}  // namespace stage

namespace paint_kind {
constexpr std::uint32_t SOLID = 0, LINEAR = 1, RADIAL = 2, SWEEP = 3, IMAGE = 4, COMPOSITE = 6,
                        COPY = 7, REPLACE = 8, COMPOSITE_OVER = 9;
}

// std430 records of the shaders.
struct PaintRecord {
    std::uint32_t head[4] = {0, 0, 0, 0};
    float color[4] = {0, 0, 0, 0};
    float p0[4] = {0, 0, 0, 0};
    float p1[4] = {0, 0, 0, 0};
    float m0[4] = {1, 0, 0, 1};
    float m1[4] = {0, 0, 0, 0};
};
static_assert(sizeof(PaintRecord) == 96);

struct StopRecord {
    float color[4];
    float offset[4];
};

void set_inverse(PaintRecord& p, const Affine& inv) {
    p.m0[0] = float(inv.a);
    p.m0[1] = float(inv.b);
    p.m0[2] = float(inv.c);
    p.m0[3] = float(inv.d);
    p.m1[0] = float(inv.e);
    p.m1[1] = float(inv.f);
}

struct GlyphKey {
    std::uint64_t blob;
    std::uint64_t coords;
    std::uint32_t index, glyph;
    std::int64_t m[4];
    bool hint;
    bool operator==(const GlyphKey&) const = default;
};
struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& k) const {
        std::uint64_t h = k.blob * 0x9e3779b97f4a7c15ull ^ k.coords;
        h = (h ^ k.index) * 0x100000001b3ull;
        h = (h ^ k.glyph) * 0x100000001b3ull;
        for (auto v : k.m) h = (h ^ std::uint64_t(v)) * 0x100000001b3ull;
        return std::size_t(h ^ (k.hint ? 1 : 0));
    }
};
struct GlyphEntry {
    int x = 0, y = 0;  // in the atlas
    int left = 0, top = 0, w = 0, h = 0;
};
// What decides a box shadow's mask under an axis-aligned transform: the mask's size, the
// rectangle's size, radius and deviation, the scale, and where the first pixel centre falls.
using ShadowKey = std::array<double, 10>;

struct ImageEntry {
    int x = 0, y = 0, w = 0, h = 0;
};

// One step of a frame: a range of records drawn into one texture with one fragment stage.
struct Step {
    int target = 0;  // 0 the frame's target, k > 0 layer k, -1 the scratch copy
    bool clear = false;
    int stage = stage::SOLID;
    std::uint32_t first = 0, count = 0;
    int source = -2, backdrop = -2;   // textures read: layer k, -1 scratch, -2 none
    gpu::Color clear_to{0, 0, 0, 0};  // what a clearing step clears to
};

// Puts the steps in an order that changes target as seldom as it can, since every change of
// target is a pass (and on a software device a wait for all drawing so far). A step stays after
// every earlier step that touches the same pixels of a texture it touches, when either of them
// draws there: blending keeps its order, and nothing is read before it is drawn or drawn over
// before it is read.
void schedule(std::vector<Step>& steps, const std::vector<tiles::Record>& records) {
    // The order as drawn is always right; it is kept when there is one target only, and when
    // there are so many steps that comparing each pair would cost more than passes do.
    const std::size_t n = steps.size();
    if (n > MAX_SCHEDULED_STEPS || std::all_of(steps.begin(), steps.end(), [](const Step& s) {
            return s.target == 0 && s.source == -2;
        }))
        return;
    // The pixels each step touches: its records' boxes, or everything for a clear.
    std::vector<tiles::Bounds> area(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Step& s = steps[i];
        tiles::Bounds b{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
        if (s.clear) b = {-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};
        for (std::uint32_t k = s.first; k < s.first + s.count; ++k) {
            const tiles::Record& r = records[k];
            b = {std::min(b.x0, r.x), std::min(b.y0, r.y), std::max(b.x1, r.x + r.w),
                 std::max(b.y1, r.y + r.h)};
        }
        area[i] = b;
    }
    auto reads = [](const Step& s, int t) { return t != -2 && (s.source == t || s.backdrop == t); };
    std::vector<std::vector<std::uint32_t>> after(n);  // steps that must wait for this one
    std::vector<std::uint32_t> waits(n, 0);
    for (std::uint32_t i = 0; i < n; ++i)
        for (std::uint32_t p = 0; p < i; ++p) {
            const Step &a = steps[p], &b = steps[i];
            const bool shared = a.target == b.target || reads(b, a.target) || reads(a, b.target);
            if (shared && tiles::meets(area[p], area[i])) {
                after[p].push_back(i);
                ++waits[i];
            }
        }
    // Ready steps by target, earliest first; the current target's are taken while there are.
    // Then a texture that steps still to come read goes first (a layer before what it is
    // composited into), else the earliest ready step's.
    std::map<int, std::set<std::uint32_t>> ready;
    std::map<int, std::size_t> to_read;  // by steps not yet placed
    for (std::uint32_t i = 0; i < n; ++i) {
        if (waits[i] == 0) ready[steps[i].target].insert(i);
        for (int t : {steps[i].source, steps[i].backdrop})
            if (t != -2) ++to_read[t];
    }
    std::vector<Step> out;
    out.reserve(n);
    int current = steps.empty() ? 0 : steps[0].target;
    while (out.size() < n) {
        auto it = ready.find(current);
        if (it == ready.end() || it->second.empty()) {
            std::pair<bool, std::uint32_t> best{false, std::uint32_t(n)};
            for (const auto& [t, set] : ready) {
                if (set.empty()) continue;
                const std::pair<bool, std::uint32_t> key{to_read[t] == 0, *set.begin()};
                if (key < best || best.second == n) {
                    best = key;
                    current = t;
                }
            }
            it = ready.find(current);
        }
        const std::uint32_t i = *it->second.begin();
        it->second.erase(it->second.begin());
        out.push_back(steps[i]);
        for (int t : {steps[i].source, steps[i].backdrop})
            if (t != -2) --to_read[t];
        for (std::uint32_t j : after[i])
            if (--waits[j] == 0) ready[steps[j].target].insert(j);
    }
    steps = std::move(out);
}

}  // namespace

struct GpuRenderer::Impl {
    gpu::Device device;
    gpu::Queue queue;
    gpu::BindGroupLayout layout;
    gpu::PipelineLayout pipeline_layout;
    gpu::ShaderModule vs;
    std::map<int, gpu::ShaderModule> fragment;
    std::map<std::pair<gpu::TextureFormat, int>, gpu::RenderPipeline> pipelines;
    gpu::Sampler sampler;
    gpu::Buffer records, paints, stops, target_size;
    gpu::Texture dummy;
    std::vector<gpu::Texture> layers;               // layers[k - 1] is layer k
    std::vector<gpu::TextureFormat> layer_formats;  // what this frame wants of each
    gpu::Texture scratch;
    // Views and bind groups last across frames (making them is a driver call each); they are
    // made again when a texture or buffer they name is.
    std::vector<gpu::TextureView> layer_views;
    gpu::TextureView scratch_view, dummy_view, mask_view, image_view;
    std::map<std::pair<int, int>, gpu::BindGroup> groups;  // by source and backdrop
    std::uint32_t layer_w = 0, layer_h = 0;

    ShelfAtlas glyph_atlas{GLYPH_ATLAS_SIDE, 1};
    gpu::Texture mask_texture;  // the glyph atlas, then the edge tiles' slots
    std::unordered_map<GlyphKey, GlyphEntry, GlyphKeyHash> glyphs;
    std::map<ShadowKey, std::pair<int, int>> shadows;  // place in the mask atlas
    ShelfAtlas image_atlas{IMAGE_ATLAS_SIDE, 4};
    gpu::Texture image_texture;
    std::unordered_map<std::uint64_t, ImageEntry> images;
    glyph_masks::Rasteriser masks;

    tiles::Tiler tiler;
    tiles::Buffers buf;
    path_jobs::Jobs jobs;
    // Groups whose coverage the CPU computes (one of the records standing for each), and
    // where, below the glyph atlas; the pieces of groups cut by clips share their mask.
    std::vector<std::uint32_t> edge_tiles;
    std::vector<std::pair<int, int>> mask_places;
    std::unordered_map<std::uint32_t, std::uint32_t> group_masks;  // by first part
    WorkerPool pool{std::min(3u, std::max(1u, std::thread::hardware_concurrency()) - 1)};
    std::vector<PaintRecord> paint_records;
    std::vector<StopRecord> stop_records;
    std::vector<Step> steps;

    std::optional<RasterError> init();
    std::optional<gpu::RenderPipeline> pipeline(gpu::TextureFormat f, int stage);
    bool ensure_buffer(gpu::Buffer& b, const char* label, std::size_t bytes, std::uint32_t usage);
    std::optional<RasterError> upload_atlas(ShelfAtlas& atlas, gpu::Texture& tex, const char* label,
                                            gpu::TextureFormat f);
    std::optional<RasterError> upload_masks();
};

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
            module =
                fragment.emplace(s, device.create_shader_module("records.frag", stage::code(s)))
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

// One walk over a scene's streams, building the frame's records, paints and steps.
class Walk {
  public:
    // Layers begun in an order found in `keep_layers` are not drawn straight into their parent;
    // nor is any when `keep_all`.
    Walk(GpuRenderer::Impl& r, const Encoding& enc, std::uint32_t w, std::uint32_t h,
         const std::set<std::size_t>& keep_layers, bool keep_all)
        : r_(r), enc_(enc), keep_layers_(keep_layers), keep_all_(keep_all), c_(enc) {
        LayerState base;
        base.bounds = {0, 0, int(w), int(h)};
        layers_.push_back(base);
        r_.layer_formats.clear();
        // Which layers hold other layers, by the order they begin in.
        std::vector<std::size_t> open;
        for (std::uint32_t tag : enc.draw_tags) {
            if (tag == draw_tag::BEGIN_LAYER) {
                if (!open.empty()) holds_layers_[open.back()] = true;
                open.push_back(holds_layers_.size());
                holds_layers_.push_back(false);
            } else if (tag == draw_tag::END_LAYER && !open.empty()) {
                open.pop_back();
            }
        }
    }

    bool atlas_full = false;
    bool failed() const { return c_.failed; }
    bool font_failed = false, image_failed = false, image_too_large = false;
    // A layer blended with its backdrop was met inside a layer drawn straight into its parent,
    // whose content alone it must blend with: the walk stops; it must start again with that
    // layer (in the order layers begin) kept.
    std::optional<std::size_t> must_keep;

    void run() {
        detail::replay_tags(enc_, c_, *this, [this] { return atlas_full || must_keep; });
    }
    void close_open_layers() {
        while (layers_.size() > 1) end_layer();
    }
    template <class R, class Stop>
    friend void detail::replay_tags(const Encoding&, detail::StreamCursor&, R&, Stop);

  private:
    struct LayerState {
        tiles::Bounds bounds;
        bool empty = false;
        // Drawn straight into the parent where its clip covers wholly (`inner`), and into its
        // texture elsewhere (when its clip has edges; else that part is dropped).
        bool elided = false;
        std::vector<tiles::Bounds> inner;
        std::size_t order = 0;  // among the frame's layers, as they begin
        int texture = 0;
        std::uint32_t clip_first = 0, clip_count = 0;
        std::uint32_t paint = 0;
        std::uint32_t blend = 0;
    };

    LayerState& top() { return layers_.back(); }

    // Device-space lines of a path drawn with `style` under `xf`.
    void lines_of(const geom::BezPath& path, const Style& style, const Affine& xf) {
        path_jobs::lines_of(path, style, xf, lines_);
    }

    std::uint32_t add_paint(const PaintRecord& p) {
        r_.paint_records.push_back(p);
        return std::uint32_t(r_.paint_records.size() - 1);
    }

    // Reads a brush from the draw data into a paint; none when nothing is to be drawn with it.
    // `brush_xf` maps brush space to pixels.
    std::optional<std::uint32_t> brush(const Affine& brush_xf) {
        const std::uint32_t head = c_.dd(0);
        const std::uint32_t kind = head & brush_kind::KIND_MASK;
        const std::uint32_t extend = (head >> brush_kind::EXTEND_SHIFT) & 3u;
        PaintRecord p;
        switch (kind) {
            case brush_kind::SOLID: {
                const float c[4] = {word_f32(c_.dd(1)), word_f32(c_.dd(2)), word_f32(c_.dd(3)),
                                    word_f32(c_.dd(4))};
                if (c_.failed) return std::nullopt;
                c_.advance(5);
                const float a = std::clamp(c[3], 0.0f, 1.0f);
                p.head[0] = paint_kind::SOLID;
                for (int i = 0; i < 3; ++i) p.color[i] = std::clamp(c[i], 0.0f, 1.0f) * a;
                p.color[3] = a;
                if (!(a > 0.0f)) return std::nullopt;
                return add_paint(p);
            }
            case brush_kind::LINEAR:
            case brush_kind::RADIAL:
            case brush_kind::SWEEP: {
                const std::size_t n = kind == brush_kind::RADIAL ? 7 : 5;
                float v[6] = {0, 0, 0, 0, 0, 0};
                for (std::size_t k = 1; k < n; ++k) v[k - 1] = word_f32(c_.dd(k));
                const Patch* patch = c_.next_patch();
                if (c_.failed || !patch) return std::nullopt;
                c_.advance(n);
                if (patch->first + std::size_t(patch->count) > enc_.resources.color_stops.size()) {
                    c_.failed = true;
                    return std::nullopt;
                }
                if (patch->count == 0) return std::nullopt;  // no stops: transparent
                const auto inv = brush_xf.inverse();
                if (!inv) return std::nullopt;
                std::vector<ColorStop> stops(
                    enc_.resources.color_stops.begin() + patch->first,
                    enc_.resources.color_stops.begin() + patch->first + patch->count);
                std::stable_sort(
                    stops.begin(), stops.end(),
                    [](const ColorStop& a, const ColorStop& b) { return a.offset < b.offset; });
                p.head[0] = kind == brush_kind::LINEAR   ? paint_kind::LINEAR
                            : kind == brush_kind::RADIAL ? paint_kind::RADIAL
                                                         : paint_kind::SWEEP;
                p.head[1] = extend;
                p.head[2] = std::uint32_t(r_.stop_records.size());
                p.head[3] = patch->count;
                for (const ColorStop& s : stops) {
                    const float off =
                        kind == brush_kind::SWEEP ? s.offset : std::clamp(s.offset, 0.0f, 1.0f);
                    r_.stop_records.push_back(
                        {{std::clamp(s.color.r, 0.0f, 1.0f), std::clamp(s.color.g, 0.0f, 1.0f),
                          std::clamp(s.color.b, 0.0f, 1.0f), std::clamp(s.color.a, 0.0f, 1.0f)},
                         {off, 0, 0, 0}});
                }
                std::copy(v, v + 4, p.p0);
                p.p1[0] = v[4];
                p.p1[1] = v[5];
                set_inverse(p, *inv);
                return add_paint(p);
            }
            case brush_kind::IMAGE: {
                const Patch* patch = c_.next_patch();
                if (c_.failed || !patch) return std::nullopt;
                c_.advance(1);
                if (patch->first >= enc_.resources.images.size()) {
                    c_.failed = true;
                    return std::nullopt;
                }
                const Image& img = enc_.resources.images[patch->first];
                const auto place = image(img);
                if (!place || !(img.alpha > 0.0f)) return std::nullopt;
                const auto inv = brush_xf.inverse();
                if (!inv) return std::nullopt;
                p.head[0] = paint_kind::IMAGE;
                p.head[1] = std::uint32_t(img.x_extend) | (std::uint32_t(img.y_extend) << 2) |
                            (std::min<std::uint32_t>(std::uint32_t(img.quality), 2) << 4);
                p.p0[0] = float(place->x);
                p.p0[1] = float(place->y);
                p.p0[2] = float(place->w);
                p.p0[3] = float(place->h);
                p.p1[0] = std::min(img.alpha, 1.0f);
                set_inverse(p, *inv);
                return add_paint(p);
            }
            default:
                c_.failed = true;
                return std::nullopt;
        }
    }

    // The image's place in the atlas, uploading it when it is not there.
    std::optional<ImageEntry> image(const Image& img) {
        auto it = r_.images.find(img.data.id());
        if (it != r_.images.end() && it->second.w == int(img.width) &&
            it->second.h == int(img.height))
            return it->second;
        if (img.width == 0 || img.height == 0 || img.data.size() / 4 / img.width < img.height) {
            image_failed = true;
            return std::nullopt;
        }
        if (img.width > std::uint32_t(r_.image_atlas.side()) ||
            img.height > std::uint32_t(r_.image_atlas.side())) {
            image_too_large = true;
            return std::nullopt;
        }
        const auto at = r_.image_atlas.place(int(img.width), int(img.height));
        if (!at) {
            atlas_full = true;
            return std::nullopt;
        }
        // Premultiplied as the reference premultiplies.
        const std::size_t w = img.width;
        std::vector<std::uint8_t> pm(w * img.height * 4);
        const std::uint8_t* src = img.data.data();
        for (std::size_t i = 0; i < w * img.height; ++i) {
            const std::uint32_t a = src[4 * i + 3];
            for (int c = 0; c < 3; ++c)
                pm[4 * i + c] = std::uint8_t((src[4 * i + c] * a + 127) / 255);
            pm[4 * i + 3] = std::uint8_t(a);
        }
        r_.image_atlas.write(at->first, at->second, int(img.width), int(img.height), pm.data(),
                             w * 4);
        const ImageEntry e{at->first, at->second, int(img.width), int(img.height)};
        r_.images[img.data.id()] = e;
        return e;
    }

    // Steps drawing records [first, end) into `target` with the paint's stage: one reading
    // coverage when any record needs it, with large wholly covered boxes put first in a step
    // of their own that reads none. The records of one path or clip do not overlap, so their
    // order among themselves does not matter.
    void steps_for(int target, std::uint32_t first, std::uint32_t end, int base_stage,
                   int source = -2, int backdrop = -2) {
        auto& recs = r_.buf.records;
        auto is_box = [](const tiles::Record& rec) {
            return (rec.flags & 15u) == tiles::kind::BOX;
        };
        double box_area = 0.0;
        bool all_boxes = true;
        for (std::uint32_t i = first; i < end; ++i) {
            if (is_box(recs[i]))
                box_area += double(recs[i].w) * recs[i].h;
            else
                all_boxes = false;
        }
        std::uint32_t boxes_end = first;
        if (all_boxes) {
            boxes_end = end;
        } else if (box_area >= SPLIT_AREA) {
            boxes_end = std::uint32_t(
                std::stable_partition(recs.begin() + first, recs.begin() + end, is_box) -
                recs.begin());
        }
        add_step(target, first, boxes_end, base_stage, source, backdrop);
        add_step(target, boxes_end, end, base_stage + 1, source, backdrop);
    }

    void add_step(int target, std::uint32_t first, std::uint32_t end, int st, int source,
                  int backdrop) {
        if (end <= first) return;
        Step& last = r_.steps.back();
        if (last.target == target && !last.clear && last.stage == st && last.source == source &&
            last.backdrop == backdrop && last.first + last.count == first)
            last.count += end - first;
        else
            r_.steps.push_back({target, false, st, first, end - first, source, backdrop});
    }

    // Records added since `first` are drawn into the current layer with `paint`.
    void emit(std::uint32_t first, std::uint32_t paint) {
        const std::uint32_t kind = r_.paint_records[paint].head[0];
        const int st = kind == paint_kind::SOLID   ? stage::SOLID
                       : kind == paint_kind::IMAGE ? stage::IMAGE
                                                   : stage::GRADIENT;
        route(first, layers_.size() - 1, st, -2);
    }

    // Records from `first` to the end of the list drawn into the layer at `level` of the stack:
    // a layer drawn straight into its parent keeps those outside its wholly covered region and
    // hands the rest on.
    void route(std::uint32_t first, std::size_t level, int base_stage, int source) {
        auto& recs = r_.buf.records;
        const LayerState& l = layers_[level];
        if (!l.elided) {
            steps_for(l.texture, first, std::uint32_t(recs.size()), base_stage, source);
            return;
        }
        cut_in_.clear();
        cut_out_.clear();
        for (std::size_t i = first; i < recs.size(); ++i)
            region::cut(recs[i], l.inner, cut_in_, cut_out_);
        recs.resize(first);
        if (l.texture > 0) {
            recs.insert(recs.end(), cut_out_.begin(), cut_out_.end());
            steps_for(l.texture, first, std::uint32_t(recs.size()), base_stage, source);
        }
        const std::uint32_t rest = std::uint32_t(recs.size());
        recs.insert(recs.end(), cut_in_.begin(), cut_in_.end());
        route(rest, level - 1, base_stage, source);
    }

    void fill() {
        const std::size_t k = fills_++;
        const bool ok = c_.read_path(path_);
        if (c_.failed) return;
        const Affine user = c_.transform;
        const std::uint32_t head = c_.dd(0);
        if (c_.failed) return;
        Affine brush_xf = user;
        if (head & brush_kind::HAS_TRANSFORM) brush_xf = c_.next_transform();
        if (c_.failed) return;
        if (!ok || top().empty) {
            c_.skip_brush(head);
            return;
        }
        const Style style = c_.style;
        const auto paint = brush(brush_xf);
        if (!paint) return;
        const std::uint32_t first = std::uint32_t(r_.buf.records.size());
        if (!r_.jobs.take(k, top().bounds, *paint, r_.buf)) {
            lines_of(path_, style, user);
            r_.tiler.fill(lines_,
                          !style.is_stroke() && style.fill_rule() == geom::FillRule::EvenOdd,
                          *paint, top().bounds, r_.buf);
            tiles::group(r_.buf, first);
        }
        emit(first, *paint);
    }

    void begin_layer() {
        const bool ok = c_.read_path(path_);
        const std::uint32_t blend = c_.dd(0);
        const float alpha = word_f32(c_.dd(1));
        if (c_.failed) return;
        c_.advance(2);
        LayerState layer;
        layer.blend = blend;
        layer.order = begun_++;
        const bool over = blend == blend_word(BlendMode{});
        if (!over && top().elided) {
            must_keep = top().order;
            return;
        }
        const bool straight = std::all_of(layers_.begin() + 1, layers_.end(),
                                          [](const LayerState& l) { return l.elided; });
        const gpu::TextureFormat format =
            straight && layer.order < holds_layers_.size() && !holds_layers_[layer.order]
                ? LEAF_LAYER_FORMAT
                : LAYER_FORMAT;
        const LayerState& parent = top();
        layer.empty = !ok || parent.empty;
        layer.texture = -2;
        if (!layer.empty) {
            lines_of(path_, Style::fill(c_.style.fill_rule()), c_.transform);
            const tiles::Bounds b = path_jobs::clip_bounds(lines_, parent.bounds);
            layer.bounds = b;
            layer.empty = b.x1 <= b.x0 || b.y1 <= b.y0;
        }
        if (!layer.empty) {
            PaintRecord p;
            p.head[0] = over ? paint_kind::COMPOSITE_OVER : paint_kind::COMPOSITE;
            p.head[1] = blend;
            p.color[0] = std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
            layer.paint = add_paint(p);
            layer.clip_first = std::uint32_t(r_.buf.records.size());
            r_.tiler.fill(lines_, c_.style.fill_rule() == geom::FillRule::EvenOdd, layer.paint,
                          layer.bounds, r_.buf);
            tiles::group(r_.buf, layer.clip_first);
            layer.clip_count = std::uint32_t(r_.buf.records.size()) - layer.clip_first;
            // Over the parent at full opacity, what the layer holds may as well be drawn
            // straight into the parent where the clip covers wholly, saving the texture's
            // clear and the composite there. Only what the clip's edges cut needs the texture.
            if (over && p.color[0] >= 1.0f && !keep_all_ && !keep_layers_.count(layer.order)) {
                layer.elided = true;
                layer.inner = region::inner(&r_.buf.records[layer.clip_first], layer.clip_count);
                const bool edges = std::any_of(
                    r_.buf.records.begin() + layer.clip_first, r_.buf.records.end(),
                    [](const tiles::Record& rec) { return (rec.flags & 15u) != tiles::kind::BOX; });
                if (!edges) {
                    layers_.push_back(std::move(layer));
                    return;
                }
            }
            // The layer starts transparent: its texture is cleared as its pass begins, which
            // costs a software device far less than drawing over its bounds. A texture that
            // layers were drawn into since its last clear is transparent elsewhere, so a layer
            // whose bounds miss theirs (as rows of a list do) takes it without a clear; the
            // frame's steps are then put in an order that draws such siblings in one pass.
            const tiles::Bounds& b = layer.bounds;
            auto on_stack = [&](int k) {
                return std::any_of(layers_.begin(), layers_.end(),
                                   [k](const LayerState& l) { return l.texture == k; });
            };
            auto clean = [&](int k) {
                return used_[k] &&
                       std::none_of(used_[k]->begin(), used_[k]->end(),
                                    [&](const tiles::Bounds& u) { return tiles::meets(u, b); });
            };
            auto& formats = r_.layer_formats;
            auto free = [&](int k) {
                return formats[std::size_t(k - 1)] == format && !on_stack(k);
            };
            int pick = 0;
            for (int k = 1; k < int(used_.size()) && pick == 0; ++k)
                if (free(k) && clean(k)) pick = k;
            if (pick == 0) {
                // A new texture while there are few of the format, else the first free one
                // cleared again.
                if (std::size_t(std::count(formats.begin(), formats.end(), format)) <
                    layers_.size() + SPARE_LAYER_TEXTURES) {
                    used_.emplace_back();
                    formats.push_back(format);
                    pick = int(used_.size()) - 1;
                } else {
                    for (int k = 1; k < int(used_.size()) && pick == 0; ++k)
                        if (free(k)) pick = k;
                }
                if (layer.elided) {
                    // Only the clip's edges are read back from it: they alone are cleared, and
                    // the texture is not known to be transparent anywhere else.
                    PaintRecord clear;
                    clear.head[0] = paint_kind::REPLACE;
                    const std::uint32_t paint = add_paint(clear);
                    auto& recs = r_.buf.records;
                    const std::uint32_t first = std::uint32_t(recs.size());
                    for (std::uint32_t i = layer.clip_first;
                         i < layer.clip_first + layer.clip_count; ++i)
                        if ((recs[i].flags & 15u) != tiles::kind::BOX)
                            recs.push_back({recs[i].x, recs[i].y, recs[i].w, recs[i].h, 0, 0, paint,
                                            tiles::kind::BOX, 0, 0, 0, 0});
                    add_step(pick, first, std::uint32_t(recs.size()), stage::REPLACE, -2, -2);
                    used_[pick].reset();
                } else {
                    r_.steps.push_back({pick, true, stage::REPLACE, 0, 0, -2, -2, {0, 0, 0, 0}});
                    used_[pick].emplace();
                }
            }
            layer.texture = pick;
            if (auto& used = used_[pick]) used->push_back(b);
        }
        layers_.push_back(layer);
    }

    void end_layer() {
        if (layers_.size() <= 1) return;
        const LayerState layer = std::move(layers_.back());
        layers_.pop_back();
        if (layer.empty || layer.clip_count == 0) return;
        const LayerState& parent = top();
        if (layer.elided || parent.elided) {
            // The clip's records (only its edges, for a layer drawn straight into its parent)
            // go to the end of the list, where they can be cut.
            if (layer.elided && layer.texture <= 0) return;
            auto& recs = r_.buf.records;
            const std::uint32_t first = std::uint32_t(recs.size());
            for (std::uint32_t i = layer.clip_first; i < layer.clip_first + layer.clip_count; ++i)
                if (!layer.elided || (recs[i].flags & 15u) != tiles::kind::BOX)
                    recs.push_back(recs[i]);
            route(first, layers_.size() - 1, stage::LAYER_OVER, layer.texture);
            return;
        }
        if (r_.paint_records[layer.paint].head[0] == paint_kind::COMPOSITE_OVER) {
            steps_for(parent.texture, layer.clip_first, layer.clip_first + layer.clip_count,
                      stage::LAYER_OVER, layer.texture);
            return;
        }
        // What lies below is copied aside, then blended with the layer inside the clip.
        PaintRecord copy;
        copy.head[0] = paint_kind::COPY;
        const std::uint32_t paint = add_paint(copy);
        const std::uint32_t first = std::uint32_t(r_.buf.records.size());
        const tiles::Bounds& b = layer.bounds;
        r_.buf.records.push_back(
            {b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0, 0, 0, paint, tiles::kind::BOX, 0, 0, 0, 0});
        r_.steps.push_back({-1, false, stage::COPY, first, 1, parent.texture, -2});
        steps_for(parent.texture, layer.clip_first, layer.clip_first + layer.clip_count,
                  stage::LAYER_BLEND, layer.texture, -1);
    }

    // A box shadow: its mask, computed as the reference computes it, goes into the mask atlas
    // (once for each shape and position within a pixel) and is drawn in its colour.
    void blur_rect() {
        const bool ok = c_.read_path(path_);
        float v[10];
        for (std::size_t k = 0; k < 10; ++k) v[k] = word_f32(c_.dd(k));
        if (c_.failed) return;
        c_.advance(10);
        if (!ok || top().empty || !(v[3] > 0.0f)) return;
        const Affine ctm = c_.transform;
        const tiles::Bounds& b = top().bounds;
        const geom::Rect rect{v[4], v[5], v[6], v[7]};
        const auto box = detail::shadow_box(
            ctm, rect, v[9], geom::Rect{double(b.x0), double(b.y0), double(b.x1), double(b.y1)},
            r_.glyph_atlas.side());
        if (!box) return;
        const geom::Rect r = rect.abs();
        const auto inv = *ctm.inverse();
        const bool axis_aligned = ctm.b == 0.0 && ctm.c == 0.0;
        const ShadowKey key{double(box->w),
                            double(box->h),
                            r.width(),
                            r.height(),
                            std::isfinite(v[8]) ? double(v[8]) : 0.0,
                            double(v[9]),
                            inv.a,
                            inv.d,
                            inv.a * (box->x0 + 0.5) + inv.e - r.x0,
                            inv.d * (box->y0 + 0.5) + inv.f - r.y0};
        std::optional<std::pair<int, int>> at;
        if (axis_aligned) {
            if (auto it = r_.shadows.find(key); it != r_.shadows.end()) at = it->second;
        }
        if (!at) {
            std::vector<std::uint8_t> mask(std::size_t(box->w) * box->h);
            detail::shadow_fill(*box, ctm, rect, v[8], v[9], mask.data(), std::size_t(box->w));
            at = r_.glyph_atlas.place(box->w, box->h);
            if (!at) {
                atlas_full = true;
                return;
            }
            r_.glyph_atlas.write(at->first, at->second, box->w, box->h, mask.data(),
                                 std::size_t(box->w));
            if (axis_aligned) r_.shadows.emplace(key, *at);
        }
        PaintRecord p;
        p.head[0] = paint_kind::SOLID;
        const float alpha = std::min(v[3], 1.0f);
        for (int i = 0; i < 3; ++i) p.color[i] = std::clamp(v[i], 0.0f, 1.0f) * alpha;
        p.color[3] = alpha;
        const std::uint32_t paint = add_paint(p);
        const std::uint32_t first = std::uint32_t(r_.buf.records.size());
        r_.buf.records.push_back({box->x0, box->y0, box->w, box->h, 0, 0, paint, tiles::kind::MASK,
                                  std::uint32_t(at->first), std::uint32_t(at->second), 0, 0});
        emit(first, paint);
    }

    void glyph_run() {
        const GlyphRunRecord* found = c_.next_glyph_run();
        if (!found) return;
        const GlyphRunRecord& run = *found;
        const auto& res = enc_.resources;
        const std::uint32_t head = c_.dd(0);
        if (c_.failed) return;
        const Affine user = run.transform.to_affine();
        const Affine brush_xf =
            run.brush_transform ? user * run.brush_transform->to_affine() : user;
        const std::span<const std::int16_t> coords(res.normalized_coords.data() + run.coords_begin,
                                                   run.coords_end - run.coords_begin);
        Affine fm = Affine::scale(run.font_size);
        double gx = 0.0, gy = 0.0;
        if (run.glyph_transform) {
            const Affine g = run.glyph_transform->to_affine();
            fm = Affine{g.a, g.b, g.c, g.d, 0.0, 0.0} * fm;
            gx = g.e;
            gy = g.f;
        }
        if (top().empty || !usable(user) || !std::isfinite(run.font_size) ||
            run.font_size <= 0.0f || !usable(fm)) {
            c_.skip_brush(head);
            return;
        }
        const auto paint = brush(brush_xf);
        if (!paint) return;
        const std::uint32_t first = std::uint32_t(r_.buf.records.size());
        if (run.style.is_stroke()) {
            // Outlines stroked like any path, in the run's space.
            geom::BezPath all;
            for (std::uint32_t i = run.glyphs_begin; i < run.glyphs_end; ++i) {
                const Glyph& g = res.glyphs[i];
                auto o = r_.masks.outline(run.font, coords, g.id, 1.0);
                if (!o) {
                    font_failed = true;
                    return;
                }
                o->apply(Affine{fm.a, fm.b, fm.c, fm.d, g.x + gx, g.y + gy});
                all.extend(*o);
            }
            lines_of(all, run.style, user);
            r_.tiler.fill(lines_, false, *paint, top().bounds, r_.buf);
            tiles::group(r_.buf, first);
            emit(first, *paint);
            return;
        }
        const Affine scale = user * fm;
        const double m[4] = {scale.a, scale.b, scale.c, scale.d};
        GlyphKey key{run.font.data.id(), 0, run.font.index, 0, {}, run.hint};
        for (std::int16_t c : coords)
            key.coords = (key.coords ^ std::uint16_t(c)) * 0x100000001b3ull;
        for (int i = 0; i < 4; ++i) key.m[i] = std::llround(m[i] * 65536.0);
        const tiles::Bounds& b = top().bounds;
        for (std::uint32_t i = run.glyphs_begin; i < run.glyphs_end; ++i) {
            const Glyph& g = res.glyphs[i];
            key.glyph = g.id;
            auto it = r_.glyphs.find(key);
            if (it == r_.glyphs.end()) {
                auto mask = r_.masks.mask(run.font, coords, g.id, m, run.hint);
                if (!mask) {
                    font_failed = true;
                    return;
                }
                GlyphEntry e{0, 0, mask->left, mask->top, mask->w, mask->h};
                if (mask->w > 0 && mask->h > 0) {
                    const auto at = r_.glyph_atlas.place(mask->w, mask->h);
                    if (!at) {
                        atlas_full = true;
                        return;
                    }
                    e.x = at->first;
                    e.y = at->second;
                    r_.glyph_atlas.write(e.x, e.y, e.w, e.h, mask->pixels.data(),
                                         std::size_t(mask->w));
                }
                it = r_.glyphs.emplace(key, e).first;
            }
            const GlyphEntry& e = it->second;
            if (e.w <= 0 || e.h <= 0) continue;
            const geom::Point p = user.apply({g.x + gx, g.y + gy});
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > 1e6 ||
                std::fabs(p.y) > 1e6)
                continue;
            const int x = int(std::floor(p.x + 0.5)) + e.left;
            const int y = int(std::floor(p.y + 0.5)) + e.top;
            // Cut to the bounds, moving the mask position with the cut.
            const int x0 = std::max(x, b.x0), y0 = std::max(y, b.y0);
            const int x1 = std::min(x + e.w, b.x1), y1 = std::min(y + e.h, b.y1);
            if (x1 <= x0 || y1 <= y0) continue;
            r_.buf.records.push_back({x0, y0, x1 - x0, y1 - y0, 0, 0, *paint, tiles::kind::MASK,
                                      std::uint32_t(e.x + x0 - x), std::uint32_t(e.y + y0 - y), 0,
                                      0});
        }
        emit(first, *paint);
    }

    GpuRenderer::Impl& r_;
    const Encoding& enc_;
    std::vector<LayerState> layers_;
    // Per layer texture (from 1), the bounds drawn into since its last clear in this frame.
    std::vector<std::optional<std::vector<tiles::Bounds>>> used_{1};
    // Per layer in the order they begin, whether other layers begin inside it.
    std::vector<bool> holds_layers_;
    std::size_t begun_ = 0;
    std::size_t fills_ = 0;  // fills met, as the path jobs count them
    const std::set<std::size_t>& keep_layers_;
    bool keep_all_;
    std::vector<tiles::Record> cut_in_, cut_out_;
    detail::StreamCursor c_;
    geom::BezPath path_;
    std::vector<outline::Line> lines_;
};

}  // namespace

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
    if (width == 0 || height == 0 || !target.valid() || width > target.width() ||
        height > target.height())
        return Err(RasterError{RasterErrorKind::InvalidTarget,
                               std::to_string(width) + "×" + std::to_string(height)});
    const gpu::TextureFormat format = target.format();
    if ((format != gpu::TextureFormat::Rgba8Unorm && format != gpu::TextureFormat::Bgra8Unorm) ||
        !(target.texture().usage() & gpu::usage::RENDER_ATTACHMENT))
        return Err(RasterError{RasterErrorKind::InvalidTarget,
                               "formato " + std::string(gpu::format_name(format))});
    const std::uint32_t tw = target.width(), th = target.height();
    const std::uint32_t limit = r.device.limits().max_texture_dimension_2d;
    if (tw > limit || th > limit)
        return Err(
            RasterError{RasterErrorKind::TooLarge, std::to_string(tw) + "×" + std::to_string(th)});

    // The fills are binned ahead, in parallel; the walk takes their records in order.
    r.jobs.plan(scene.encoding(), width, height);
    r.jobs.run(r.pool);
    std::optional<Walk> walk;
    // A walk starts again when the atlases are full (once), or when a layer must be kept that
    // was to be drawn straight into its parent (after a few such, no layer is).
    std::set<std::size_t> keep_layers = r.jobs.backdrops();
    bool atlases_reset = false;
    for (int attempt = 0;; ++attempt) {
        r.buf.clear();
        r.paint_records.clear();
        r.stop_records.clear();
        r.steps.clear();
        // The base colour replaces the target's content within the size.
        PaintRecord clear;
        clear.head[0] = paint_kind::REPLACE;
        const float a = std::clamp(base.a, 0.0f, 1.0f);
        clear.color[0] = std::clamp(base.r, 0.0f, 1.0f) * a;
        clear.color[1] = std::clamp(base.g, 0.0f, 1.0f) * a;
        clear.color[2] = std::clamp(base.b, 0.0f, 1.0f) * a;
        clear.color[3] = a;
        r.paint_records.push_back(clear);
        r.buf.records.push_back(
            {0, 0, int(width), int(height), 0, 0, 0, tiles::kind::BOX, 0, 0, 0, 0});
        if (width == tw && height == th) {
            // The whole target: cleared as the pass begins, which costs less than drawing.
            r.steps.push_back({0,
                               true,
                               stage::REPLACE,
                               0,
                               0,
                               -2,
                               -2,
                               {clear.color[0], clear.color[1], clear.color[2], clear.color[3]}});
        } else {
            r.steps.push_back({0, false, stage::REPLACE, 0, 1, -2, -2});
        }
        walk.emplace(r, scene.encoding(), width, height, keep_layers, attempt >= 3);
        walk->run();
        if (walk->must_keep) {
            keep_layers.insert(*walk->must_keep);
            continue;
        }
        if (!walk->atlas_full) break;
        if (atlases_reset)
            return Err(
                RasterError{RasterErrorKind::TooLarge, "el atlas no da cabida al fotograma"});
        // Full atlases start again empty, with only what this frame uses.
        r.glyph_atlas.reset();
        r.glyphs.clear();
        r.shadows.clear();
        r.image_atlas.reset();
        r.images.clear();
        atlases_reset = true;
    }

    schedule(r.steps, r.buf.records);
    // Tables up to the device.
    const std::size_t limit_bytes = r.device.limits().max_storage_buffer_binding_size;
    if (r.buf.records.size() * sizeof(tiles::Record) > limit_bytes)
        return Err(RasterError{RasterErrorKind::TooLarge,
                               std::to_string(r.buf.records.size()) + " registros"});
    if (auto e = r.upload_masks()) return Err(*e);
    const std::uint32_t storage = gpu::buffer_usage::STORAGE;
    auto bytes = [](const auto& v) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(v.data()),
                                             v.size() * sizeof(v[0]));
    };
    if (!r.ensure_buffer(r.records, "vector-records", bytes(r.buf.records).size(), storage) ||
        !r.ensure_buffer(r.paints, "vector-paints", bytes(r.paint_records).size(), storage) ||
        !r.ensure_buffer(r.stops, "vector-stops", bytes(r.stop_records).size(), storage))
        return Err(RasterError{RasterErrorKind::Allocation, "tablas"});
    r.queue.write_buffer(r.records, 0, bytes(r.buf.records));
    r.queue.write_buffer(r.paints, 0, bytes(r.paint_records));
    r.queue.write_buffer(r.stops, 0, bytes(r.stop_records));
    // The size, and the fully covered texel of slot 0.
    const float size[4] = {float(tw), float(th), 0, float(GLYPH_ATLAS_SIDE)};
    r.queue.write_buffer(r.target_size, 0,
                         {reinterpret_cast<const std::uint8_t*>(size), sizeof size});
    if (auto e = r.upload_atlas(r.image_atlas, r.image_texture, "vector-image-atlas",
                                gpu::TextureFormat::Rgba8Unorm))
        return Err(*e);

    // Layer textures as large as the target.
    int depth = 0;
    bool scratch_needed = false;
    for (const Step& s : r.steps) {
        depth = std::max(depth, s.target);
        scratch_needed = scratch_needed || s.target == -1;
    }
    r.device.push_error_scope(gpu::ErrorFilter::Validation);
    if (r.layer_w != tw || r.layer_h != th) {
        r.layers.clear();
        r.layer_views.clear();
        r.scratch = {};
        r.groups.clear();
        r.layer_w = tw;
        r.layer_h = th;
    }
    auto layer_texture = [&](const char* label, gpu::TextureFormat f) {
        return r.device.create_texture(
            {label,
             {tw, th, 1},
             1,
             1,
             f,
             gpu::usage::RENDER_ATTACHMENT | gpu::usage::TEXTURE_BINDING});
    };
    for (std::size_t k = 0; k < std::size_t(depth); ++k) {
        const gpu::TextureFormat f = r.layer_formats[k];
        if (k < r.layers.size() && r.layers[k].format() == f) continue;
        if (k == r.layers.size()) {
            r.layers.emplace_back();
            r.layer_views.emplace_back();
        }
        r.layers[k] = layer_texture("vector-layer", f);
        r.layer_views[k] = r.layers[k].create_view();
        r.groups.clear();
    }
    if (scratch_needed && !r.scratch.valid()) {
        r.scratch = layer_texture("vector-backdrop", LAYER_FORMAT);
        r.scratch_view = r.scratch.create_view();
        r.groups.clear();
    }
    if (auto e = r.device.pop_error_scope())
        return Err(RasterError{RasterErrorKind::Allocation, e->display()});

    if (r.image_texture.valid() && !r.image_view.valid())
        r.image_view = r.image_texture.create_view();
    if (!r.dummy_view.valid()) r.dummy_view = r.dummy.create_view();
    auto view_of = [&](int k) -> const gpu::TextureView& {
        if (k == -2) return r.dummy_view;
        if (k == -1) return r.scratch_view;
        if (k == 0) return target;
        return r.layer_views[std::size_t(k - 1)];
    };
    // Groups that read the frame's target (what lies under a blended layer) last this frame
    // only, since the target may be another texture next time.
    std::map<std::pair<int, int>, gpu::BindGroup> frame_groups;
    auto group = [&](int source, int backdrop) {
        auto& groups = source == 0 || backdrop == 0 ? frame_groups : r.groups;
        auto it = groups.find({source, backdrop});
        if (it != groups.end()) return it->second;
        gpu::BindGroup g =
            r.device.create_bind_group("vector-records", r.layout,
                                       {{0, gpu::BufferBinding{r.records}},
                                        {3, gpu::BufferBinding{r.paints}},
                                        {4, gpu::BufferBinding{r.stops}},
                                        {5, r.image_texture.valid() ? r.image_view : r.dummy_view},
                                        {6, r.mask_view},
                                        {7, gpu::BufferBinding{r.target_size}},
                                        {8, r.sampler},
                                        {9, view_of(source)},
                                        {10, view_of(backdrop)}});
        groups.emplace(std::make_pair(source, backdrop), g);
        return g;
    };

    r.device.push_error_scope(gpu::ErrorFilter::Validation);
    gpu::CommandEncoder enc = r.device.create_command_encoder("vector-render");
    std::size_t i = 0;
    bool pipelines_ok = true;
    while (i < r.steps.size()) {
        const int t = r.steps[i].target;
        const bool clear = r.steps[i].clear;
        gpu::RenderPass pass = enc.begin_render_pass(
            "vector-render", view_of(t),
            clear ? std::optional<gpu::Color>(r.steps[i].clear_to) : std::nullopt);
        pass.set_scissor_rect(0, 0, width, height);
        const gpu::TextureFormat f = t == 0    ? format
                                     : t == -1 ? LAYER_FORMAT
                                               : r.layer_formats[std::size_t(t - 1)];
        do {
            const Step& s = r.steps[i];
            if (s.count > 0) {
                auto p = r.pipeline(f, s.stage);
                if (!p) {
                    pipelines_ok = false;
                    break;
                }
                pass.set_pipeline(*p);
                pass.set_bind_group(0, group(s.source, s.backdrop));
                pass.draw(6 * s.count, 1, 6 * s.first);
            }
            ++i;
        } while (i < r.steps.size() && r.steps[i].target == t && !r.steps[i].clear);
        pass.end();
        if (!pipelines_ok) break;
    }
    r.queue.submit({enc.finish()});
    if (auto e = r.device.pop_error_scope())
        return Err(RasterError{RasterErrorKind::Allocation, e->display()});
    if (!pipelines_ok)
        return Err(RasterError{RasterErrorKind::Shader, gpu::format_name(format).data()});
    if (r.device.is_lost()) return Err(RasterError{RasterErrorKind::DeviceLost, ""});
    if (walk->failed()) return Err(RasterError{RasterErrorKind::MalformedScene, ""});
    if (walk->font_failed) return Err(RasterError{RasterErrorKind::UnreadableFont, ""});
    if (walk->image_too_large)
        return Err(RasterError{RasterErrorKind::TooLarge, "una imagen no cabe en el atlas"});
    if (walk->image_failed) return Err(RasterError{RasterErrorKind::UnreadableImage, ""});
    return Ok{};
}

}  // namespace platform::vector
