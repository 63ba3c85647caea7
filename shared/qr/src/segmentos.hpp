#pragma once
// Splitting bytes into numeric, alphanumeric and byte segments so that the code needs the
// fewest bits. Every input is split the same way, text or not: a NUL or a byte that is not
// UTF-8 only ever needs byte mode for itself.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace qr::segmentos {

enum class Modo : std::uint8_t { Numerico, Alfanumerico, Byte };

struct Segmento {
    Modo modo = Modo::Byte;
    std::size_t inicio = 0;
    std::size_t largo = 0;
    bool operator==(const Segmento&) const = default;
};

// The three ranges of versions that share the widths of the character counts: 1-9, 10-26 and
// 27-40.
inline constexpr int RANGOS = 3;

// The cheapest split for versions of the range `rango` (0, 1 or 2), in input order.
std::vector<Segmento> partir(std::span<const std::uint8_t> bytes, int rango);

}  // namespace qr::segmentos
