#pragma once
// What a secondary window holds that does not depend on the application's types: its window,
// surface, scene, typesetter and layout tree, and its pointer and modifier state. It shares
// the main window's GPU stack and renderer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "orvane_compositor/mounted.hpp"
#include "orvane_entrada/entrada.hpp"
#include "orvane_hal/surface.hpp"
#include "orvane_layout/layout.hpp"
#include "orvane_text/typesetter.hpp"
#include "platform_vector/scene.hpp"
#include "platform_window/window.hpp"

namespace orvane_ui {

struct EstadoBase;

struct SecundariaBase {
    std::shared_ptr<platform::window::Window> window;
    std::optional<orvane_hal::WinitSurface> surface;
    platform::vector::Scene scene;
    std::unique_ptr<orvane_text::Typesetter> typesetter;
    std::unique_ptr<orvane_layout::LayoutTree> arbol;
    std::uint64_t key = 0;
    std::optional<std::size_t> hover;
    double cursor_x = 0, cursor_y = 0;
    orvane_entrada::Modifiers modifiers;
    bool surface_rehecha = false;  // by the last GPU rebuild: its cached mount must go
};

namespace eventloop::secundaria {

// The window and its surface on the main window's GPU stack; on failure the warning and none.
std::optional<SecundariaBase> abrir(EstadoBase& st, platform::window::EventLoop& loop,
                                    std::uint64_t key, const std::string& titulo,
                                    std::uint32_t ancho, std::uint32_t alto);

// Brings an open window to the front unless it is minimised.
void traer_al_frente(SecundariaBase& s);

// A frame of the window's surface. A covered window skips it; a lost device asks for a redraw
// here and a rebuild of the main stack; any other failure reconfigures the surface.
std::optional<orvane_hal::Frame> acquire(EstadoBase& st, SecundariaBase& s);

// Raster of the window's scene with the shared renderer, the nodes' GPU painters, and present.
void presentar(EstadoBase& st, SecundariaBase& s, orvane_hal::Frame frame,
               orvane_compositor::NodeSeq nodes, const orvane_layout::ComputedLayout& layout);

}  // namespace eventloop::secundaria

}  // namespace orvane_ui
