#pragma once
// What a GpuRenderer keeps (GpuRenderer::Impl): its device objects, the texture formats and
// sizes it works with, the glyph, shadow and image caches with their atlases, and the frame's
// tables (records, paints, stops, steps) that the walk over a scene fills.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "atlas.hpp"
#include "draw_steps.hpp"
#include "glyph_masks.hpp"
#include "paint_records.hpp"
#include "path_jobs.hpp"
#include "platform_gpu/gpu.hpp"
#include "platform_vector/gpu_renderer.hpp"
#include "scene_walk.hpp"
#include "tiles.hpp"
#include "worker_pool.hpp"

namespace platform::vector::gpu_frame {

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

}  // namespace platform::vector::gpu_frame

namespace platform::vector {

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
    using BindGroups = std::map<std::pair<gpu_frame::TextureSlot, gpu_frame::TextureSlot>,
                                gpu::BindGroup>;  // by source and backdrop

    std::vector<gpu::Texture> layers;               // layers[k - 1] is layer k
    std::vector<gpu::TextureFormat> layer_formats;  // what this frame wants of each
    gpu::Texture scratch;
    // Views and bind groups last across frames (making them is a driver call each); they are
    // made again when a texture or buffer they name is.
    std::vector<gpu::TextureView> layer_views;
    gpu::TextureView scratch_view, dummy_view, mask_view, image_view;
    BindGroups groups;
    std::uint32_t layer_w = 0, layer_h = 0;

    ShelfAtlas glyph_atlas{gpu_frame::GLYPH_ATLAS_SIDE, 1};
    gpu::Texture mask_texture;  // the glyph atlas, then the edge tiles' slots
    std::unordered_map<gpu_frame::GlyphKey, gpu_frame::GlyphEntry, gpu_frame::GlyphKeyHash> glyphs;
    std::map<gpu_frame::ShadowKey, std::pair<int, int>> shadows;  // place in the mask atlas
    ShelfAtlas image_atlas{gpu_frame::IMAGE_ATLAS_SIDE, 4};
    gpu::Texture image_texture;
    std::unordered_map<std::uint64_t, gpu_frame::ImageEntry> images;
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
    std::vector<gpu_frame::PaintRecord> paint_records;
    std::vector<gpu_frame::StopRecord> stop_records;
    std::vector<gpu_frame::Step> steps;

    std::optional<RasterError> init();
    std::optional<gpu::RenderPipeline> pipeline(gpu::TextureFormat f, int stage);
    bool ensure_buffer(gpu::Buffer& b, const char* label, std::size_t bytes, std::uint32_t usage);
    std::optional<RasterError> upload_atlas(ShelfAtlas& atlas, gpu::Texture& tex, const char* label,
                                            gpu::TextureFormat f);
    std::optional<RasterError> upload_masks();

    // The steps of a frame, in the order render takes them (gpu_renderer.cpp).
    // The tables start with the base colour replacing the target's content within the size.
    void begin_tables(const Color& base, std::uint32_t width, std::uint32_t height,
                      bool whole_target);
    // The scene walked into the tables, again as often as the walk asks.
    platform::record::Result<gpu_frame::WalkOutcome, RasterError> build_frame(const Scene& scene,
                                                                              std::uint32_t width,
                                                                              std::uint32_t height,
                                                                              const Color& base,
                                                                              bool whole_target);
    // Records, paints, stops, masks and images up to the device; tw × th is the target's size.
    std::optional<RasterError> upload_tables(std::uint32_t tw, std::uint32_t th);
    // Layer textures, and the scratch copy when a step draws into it, as large as the target.
    std::optional<RasterError> prepare_layer_textures(std::uint32_t tw, std::uint32_t th);
    // The steps encoded as passes and submitted.
    std::optional<RasterError> encode_steps(const gpu::TextureView& target, std::uint32_t width,
                                            std::uint32_t height);

    const gpu::TextureView& view_of(gpu_frame::TextureSlot slot,
                                    const gpu::TextureView& target) const;
    // The bind group reading `source` and `backdrop`; kept across frames unless it reads the
    // frame's target, then in `frame_groups`.
    gpu::BindGroup bind_group(gpu_frame::TextureSlot source, gpu_frame::TextureSlot backdrop,
                              const gpu::TextureView& target, BindGroups& frame_groups);
};

}  // namespace platform::vector
