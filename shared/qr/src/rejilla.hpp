#pragma once
// QR grids found by their three finder patterns, so that a code which is there but does not
// decode can still be reported, whatever its quarter turn and whatever else the picture holds.
// The reader's own multi-code search drops such a grid without a word.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace qr::rejilla {

struct Punto {
    double x = 0, y = 0;
};

struct Rejilla {
    std::size_t lado = 0;               // modules a side
    std::vector<std::uint8_t> modulos;  // row-major, turned upright; 1 dark
};

// Every grid whose finder patterns with their separators, and timing patterns, are there
// module for module (the timing patterns may miss one module in eight); its data may be
// anything. A grid with a finder pattern on which `ya_leido` holds is left out, and so is one
// that reaches beyond the picture. Pixel (x, y) is grey[y * ancho + x].
std::vector<Rejilla> buscar(std::uint32_t ancho, std::uint32_t alto,
                            std::span<const std::uint8_t> gris,
                            const std::function<bool(Punto)>& ya_leido);

// The grid drawn clean and upright, `ESCALA` pixels a module inside a quiet zone of `BORDE`
// modules: `lado` × `lado` grey pixels, 0 dark and 255 light.
inline constexpr std::size_t ESCALA = 4, BORDE = 4;
std::vector<std::uint8_t> dibujar(const Rejilla& r, std::uint32_t& lado);

}  // namespace qr::rejilla
