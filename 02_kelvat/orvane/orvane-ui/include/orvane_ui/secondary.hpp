#pragma once
// Secondary windows: each draws `view_secondary` of the shared model with its own tree and
// scene, and handles a reduced set of input (clicks, drags with drops, hover, pointer moves,
// the wheel and keys), over boxed messages (secondary.cpp). `rt` is the runtime's core.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "orvane_compositor/mounted.hpp"
#include "orvane_hal/surface.hpp"
#include "orvane_layout/layout.hpp"
#include "orvane_ui/runtime_core_fwd.hpp"
#include "orvane_ui/secondary_base.hpp"
#include "platform_window/window.hpp"

namespace orvane_ui::eventloop::secondary {

// The window and its surface on the main window's GPU stack; on failure the warning and none.
std::optional<SecondaryBase> open(StateBase& st, platform::window::EventLoop& loop,
                                  std::uint64_t key, const std::string& title, std::uint32_t width,
                                  std::uint32_t height);

// Brings an open window to the front unless it is minimised.
void bring_to_front(SecondaryBase& s);

// A frame of the window's surface. A covered window skips it; a lost device asks for a redraw
// here and a rebuild of the main stack; any other failure reconfigures the surface.
std::optional<orvane_hal::Frame> acquire(StateBase& st, SecondaryBase& s);

// Raster of the window's scene with the shared renderer, the nodes' GPU painters, and present.
void present(StateBase& st, SecondaryBase& s, orvane_hal::Frame frame,
             orvane_compositor::NodeSeq nodes, const orvane_layout::ComputedLayout& layout);

// One window event of the secondary window at index i.
void event(RuntimeCore& rt, std::size_t i, const platform::window::WindowEvent& e);

}  // namespace orvane_ui::eventloop::secondary
