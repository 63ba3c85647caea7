#pragma once
// The frame's steps that do not depend on the application's types: the fast path, the
// acquire, the raster, the GPU passes and the present. The runtime's header only glues them
// to the view, the mount and the layout.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "orvane_compositor/anim.hpp"
#include "orvane_compositor/mounted.hpp"
#include "orvane_compositor/over.hpp"
#include "orvane_hal/surface.hpp"
#include "orvane_layout/layout.hpp"
#include "orvane_ui/eventloop.hpp"

namespace orvane_ui::eventloop {

// The fast path: the last scene presented again when nothing can have changed.
bool camino_rapido_posible(const EstadoBase& st, bool hay_render_cache);
enum class Rapido : std::uint8_t { Hecho, Seguir };
Rapido camino_rapido(EstadoBase& st);

// A full frame's acquire; on failure the counting, messages, redraw requests and rebuild
// flag of the acquire-failure rules, and none.
std::optional<orvane_hal::Frame> acquire_completo(EstadoBase& st);

// The end of a full frame: fingerprint, raster, GPU passes, submit, present, and the frame's
// flags and size.
void rasterizar_y_presentar(EstadoBase& st, orvane_hal::Frame frame,
                            orvane_compositor::NodeSeq nodes,
                            const orvane_layout::ComputedLayout& layout,
                            std::optional<std::size_t> hover,
                            std::optional<std::size_t> drop_target);

namespace redraw {
// Everything of a full frame after its layout: hit tests, painting, raster, GPU passes,
// present, and the request for the next frame while something moves.
void pintar_y_presentar(EstadoBase& st, orvane_hal::Frame frame, orvane_compositor::NodesMut nodes,
                        orvane_compositor::NodeSeq seq, const orvane_layout::ComputedLayout& layout,
                        std::optional<std::size_t> hover, std::optional<std::size_t> drop_target);
}  // namespace redraw

// Where the over-layers are rastered: their box snapped outwards to the 32-pixel grid and cut
// at the frame; none (the whole frame) without a box, with the full-frame switch, or when
// nothing is left.
struct RecorteOver {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const RecorteOver&) const = default;
};
std::optional<RecorteOver> recorte_over(
    std::optional<orvane_compositor::render::capas::OverBox> caja, std::uint32_t ancho,
    std::uint32_t alto, bool pantalla_completa);

}  // namespace orvane_ui::eventloop
