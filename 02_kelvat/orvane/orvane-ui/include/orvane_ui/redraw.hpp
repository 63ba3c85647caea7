#pragma once
// The frame's steps before the mount that do not depend on the application's types: the fast
// path, the acquire, the pre-present notice, and where the over-layers and filter effects go.
// Painting and presenting are in paint_and_present.hpp.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "orvane_compositor/anim.hpp"
#include "orvane_compositor/mounted.hpp"
#include "orvane_compositor/over.hpp"
#include "orvane_hal/surface.hpp"
#include "orvane_layout/layout.hpp"
#include "orvane_ui/eventloop.hpp"
#include "orvane_ui/perf.hpp"

namespace orvane_ui::eventloop {

// The frame's clear colour.
inline constexpr platform::vector::Color BLACK{0, 0, 0, 1};

// The fast path: the last scene presented again when nothing can have changed.
bool fast_path_possible(const StateBase& st, bool has_render_cache);
enum class FastPath : std::uint8_t { Done, FullFrame };
FastPath fast_path(StateBase& st, bool has_model);

// A full frame's acquire; on failure the counting, messages, redraw requests and rebuild
// flag of the acquire-failure rules, and none.
std::optional<orvane_hal::Frame> acquire_full_frame(StateBase& st);

// The pre-present notification of the window, when its switch is on.
void notificar_present(platform::window::Window& w);

// Where the over-layers are rastered: their box snapped outwards to the 32-pixel grid and cut
// at the frame; none (the whole frame) without a box, with the full-frame switch, or when
// nothing is left.
struct OverClip {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const OverClip&) const = default;
};
std::optional<OverClip> over_clip(std::optional<orvane_compositor::render::capas::OverBox> caja,
                                  std::uint32_t width, std::uint32_t height, bool full_frame);

// One GPU filter of an effect list: a blur of `sigma`, or a colour matrix.
struct GpuEffect {
    orvane_layout::LayoutRect rect;
    float sigma = 0;
    std::optional<std::array<float, 20>> matrix;
};
// The blur and colour-matrix effects of the outermost nodes with an effect list and a
// rectangle, in node and list order.
std::vector<GpuEffect> filter_effects(orvane_compositor::NodeSeq nodes,
                                      const orvane_layout::ComputedLayout& layout);

}  // namespace orvane_ui::eventloop
