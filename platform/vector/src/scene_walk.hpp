#pragma once
// The walk over a scene's streams that fills a GPU frame's tables (scene_walk.cpp).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>

#include "platform_vector/gpu_renderer.hpp"

namespace platform::vector::gpu_frame {

// How a walk ended.
struct WalkOutcome {
    // The glyph or image atlas had no room: the walk stopped, and may start again with the
    // atlases emptied.
    bool atlas_full = false;
    // A layer blended with its backdrop was met inside a layer drawn straight into its parent,
    // whose content alone it must blend with: the walk stopped; it must start again with that
    // layer (in the order layers begin) kept.
    std::optional<std::size_t> must_keep;
    bool malformed = false;  // the streams do not add up
    bool font_failed = false, image_failed = false, image_too_large = false;
};

// Walks the scene's streams, appending to the renderer's records, paints, stops and steps for
// a frame of w × h. Layers begun in an order found in `keep_layers` are not drawn straight into
// their parent; nor is any when `keep_all`.
WalkOutcome walk_scene(GpuRenderer::Impl& r, const Encoding& enc, std::uint32_t w, std::uint32_t h,
                       const std::set<std::size_t>& keep_layers, bool keep_all);

}  // namespace platform::vector::gpu_frame
