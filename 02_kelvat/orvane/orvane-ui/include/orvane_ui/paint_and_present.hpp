#pragma once
// The full frame's steps after the mount that do not depend on the application's types: the
// animation reconciles, painting, the raster, the GPU passes, the present, the performance
// sample and the pacing of animated frames. The frame's glue (frame.hpp) calls them.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "orvane_compositor/anim.hpp"
#include "orvane_compositor/mounted.hpp"
#include "orvane_hal/surface.hpp"
#include "orvane_layout/layout.hpp"
#include "orvane_ui/eventloop.hpp"
#include "orvane_ui/perf.hpp"
#include "orvane_ui/redraw.hpp"

namespace orvane_ui::eventloop::redraw {

using Instant = orvane_compositor::anim::Instant;

// The instants and allocation counts a full frame takes while the report is on.
enum class Phase : std::uint8_t { View, Mount, Layout, Paint, PaintEnd, Gpu, Submit, Present, End };
struct FrameMeasurement {
    struct Counters {
        std::uint64_t allocations = 0, bytes = 0;
    };
    std::array<std::optional<perf::Clock::time_point>, 9> instants;
    std::array<Counters, 9> counts{};
    double acquire = 0, entre = 0;
    bool mount_recycled = false, layout_recycled = false, layout_reused = false;

    static Counters counters();
    void mark(Phase f);
};

// An overlay view's mounted nodes and layout, and its hovered node.
struct OverlayNodes {
    orvane_compositor::NodeSeq nodes;
    const orvane_layout::ComputedLayout* layout = nullptr;
    std::optional<std::size_t> hover;
};

// The mounted frame handed from the glue to the message-free steps.
struct MountedFrame {
    orvane_compositor::NodesMut nodes;
    orvane_compositor::NodeSeq seq;
    const orvane_layout::ComputedLayout* layout = nullptr;
    std::optional<std::size_t> hover, drop_target;  // in the main view's nodes
    Instant start;                                  // when the frame began to build its view
    Instant now;                                    // the frame's animation instant
    bool animating = false;                         // a size animation is running
    std::optional<OverlayNodes> overlay;
};

// The frame's animations after its layout: implicit animations with their underlays, then hero
// flights, written into the nodes; whether something moves joins `c.animating`. Takes the
// paint start instant.
void reconcile_animations(StateBase& st, MountedFrame& c, FrameMeasurement& meas);

// Everything of a full frame after its reconciles and hit tests: cached painting,
// the boundary advisor, exit captures and ghosts, the selection, ripples, the overlay, raster,
// GPU passes, present, the sample, and the frame's flags and pacing.
void paint_and_present(StateBase& st, orvane_hal::Frame frame, MountedFrame c,
                       FrameMeasurement& meas, bool has_model);

// Before the loop waits: when the next animated frame is due, asks for it; otherwise the
// instant to wait until (none: nothing animates).
std::optional<Instant> animation_wake(StateBase& st, Instant now);

// A press on node i, which has a timed ripple: its splash starts at the pointer.
void trigger_ripple(StateBase& st, orvane_compositor::NodeSeq nodes,
                    const orvane_layout::ComputedLayout& layout, std::size_t i, Instant now);

}  // namespace orvane_ui::eventloop::redraw
