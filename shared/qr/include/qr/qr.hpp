#pragma once
// QR codes for ledger receipts: bytes to a module matrix (level M, automatic version and
// mode), a matrix to a PNG, and the texts of every QR code found in a PNG or grey picture.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform_record/result.hpp"

namespace qr {

using platform::record::Result;

struct QrMatriz {
    // One entry per module, row-major from the top-left: 1 dark, 0 light. No quiet zone.
    std::vector<std::uint8_t> modulos;
    // Modules per side; `modulos` holds ancho * ancho entries.
    std::size_t ancho = 0;

    bool oscuro(std::size_t fila, std::size_t columna) const {
        return modulos[fila * ancho + columna] != 0;
    }
    bool operator==(const QrMatriz&) const = default;
};

// The largest side, in pixels, of an image that `png` agrees to draw.
inline constexpr std::uint64_t LADO_MAXIMO = 16384;

// Level M, smallest version, split into numeric, alphanumeric and byte segments for the fewest
// bits whatever the bytes: a NUL or a byte that is not UTF-8 takes byte mode for itself only.
Result<QrMatriz, std::string> matriz(std::span<const std::uint8_t> bytes);
// An RGBA 8-bit PNG: `escala` pixels a module (0 counts as 1), `borde` modules of quiet zone.
Result<std::vector<std::uint8_t>, std::string> png(const QrMatriz& m, std::uint32_t escala,
                                                   std::uint32_t borde);

struct ErrorLectura {
    enum class Tipo { Abrir, SinCodigo, Ilegible };
    Tipo tipo = Tipo::Abrir;
    std::string detalle;  // for Abrir and Ilegible

    std::string texto() const;
    bool operator==(const ErrorLectura&) const = default;
};

// The texts of every code, in the reader's order, each the bytes its code holds as they stand.
// A code that is found but cannot be read makes the whole reading `Ilegible`.
Result<std::vector<std::string>, ErrorLectura> leer_png(std::span<const std::uint8_t> png);
// Pixel (x, y) is byte y * ancho + x; extra bytes are ignored.
Result<std::vector<std::string>, ErrorLectura> leer_gris(std::uint32_t ancho, std::uint32_t alto,
                                                         std::span<const std::uint8_t> gris);

}  // namespace qr
