#pragma once
// Secondary windows: each draws `view_secondary` of the shared model with its own tree and
// scene, and handles a reduced set of input (clicks, drags with drops, hover, pointer moves,
// the wheel and keys), over boxed messages (secundaria.cpp). `rt` is the runtime's core.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "orvane_compositor/mounted.hpp"
#include "orvane_hal/surface.hpp"
#include "orvane_layout/layout.hpp"
#include "orvane_ui/secondary_base.hpp"
#include "platform_window/window.hpp"

namespace orvane_ui {
class Nucleo;
struct EstadoBase;
}  // namespace orvane_ui

namespace orvane_ui::eventloop::secundaria {

// The window and its surface on the main window's GPU stack; on failure the warning and none.
std::optional<SecondaryBase> abrir(EstadoBase& st, platform::window::EventLoop& loop,
                                   std::uint64_t key, const std::string& titulo,
                                   std::uint32_t ancho, std::uint32_t alto);

// Brings an open window to the front unless it is minimised.
void traer_al_frente(SecondaryBase& s);

// A frame of the window's surface. A covered window skips it; a lost device asks for a redraw
// here and a rebuild of the main stack; any other failure reconfigures the surface.
std::optional<orvane_hal::Frame> acquire(EstadoBase& st, SecondaryBase& s);

// Raster of the window's scene with the shared renderer, the nodes' GPU painters, and present.
void presentar(EstadoBase& st, SecondaryBase& s, orvane_hal::Frame frame,
               orvane_compositor::NodeSeq nodes, const orvane_layout::ComputedLayout& layout);

void render_secondary(Nucleo& rt, std::size_t i);
// One window event of the secondary window at index i.
void evento(Nucleo& rt, std::size_t i, const platform::window::WindowEvent& e);

}  // namespace orvane_ui::eventloop::secundaria
