#include "segmentos.hpp"

#include <array>
#include <cstring>
#include <limits>

namespace qr::segmentos {

namespace {

constexpr int MODOS = 3;

// Bits of the character count of each mode, for each range of versions.
constexpr int BITS_CUENTA[RANGOS][MODOS] = {{10, 9, 8}, {12, 11, 16}, {14, 13, 16}};

// Costs in sixths of a bit, so that three digits (10 bits) and two alphanumeric characters
// (11 bits) come out exact once a segment is rounded up to whole bits.
constexpr std::uint64_t SEXTOS_CARACTER[MODOS] = {20, 33, 48};

std::uint64_t a_bits_enteros(std::uint64_t sextos) {
    return (sextos + 5) / 6 * 6;
}

bool cabe(Modo m, std::uint8_t b) {
    switch (m) {
        case Modo::Numerico:
            return b >= '0' && b <= '9';
        case Modo::Alfanumerico:
            return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') ||
                   (b != 0 && std::strchr(" $%*+-./:", b) != nullptr);
        case Modo::Byte:
            return true;
    }
    return false;
}

}  // namespace

std::vector<Segmento> partir(std::span<const std::uint8_t> bytes, int rango) {
    std::vector<Segmento> out;
    if (bytes.empty()) return out;
    constexpr std::uint64_t NADA = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t cabecera[MODOS];
    for (int m = 0; m < MODOS; ++m) cabecera[m] = 6u * (4 + BITS_CUENTA[rango][m]);

    // costo[m]: the cheapest encoding of the bytes so far whose last segment, still open, is in
    // mode m; `de` remembers the mode of the byte before, to walk the split back.
    std::array<std::uint64_t, MODOS> costo;
    std::vector<std::array<std::int8_t, MODOS>> de(bytes.size());
    for (int m = 0; m < MODOS; ++m) {
        const bool ok = cabe(Modo(m), bytes[0]);
        costo[m] = ok ? cabecera[m] + SEXTOS_CARACTER[m] : NADA;
        de[0][m] = -1;
    }
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        std::array<std::uint64_t, MODOS> nuevo;
        for (int m = 0; m < MODOS; ++m) {
            nuevo[m] = NADA;
            de[i][m] = -1;
            if (!cabe(Modo(m), bytes[i])) continue;
            // Staying in the mode is tried first, so that a tie keeps fewer segments.
            for (int k = 0; k < MODOS; ++k) {
                const int p = (m + k) % MODOS;
                if (costo[p] == NADA) continue;
                const std::uint64_t c = p == m ? costo[p] : a_bits_enteros(costo[p]) + cabecera[m];
                if (c < nuevo[m]) {
                    nuevo[m] = c;
                    de[i][m] = static_cast<std::int8_t>(p);
                }
            }
            nuevo[m] += SEXTOS_CARACTER[m];
        }
        costo = nuevo;
    }
    int modo = 0;
    for (int m = 1; m < MODOS; ++m)
        if (costo[m] != NADA &&
            (costo[modo] == NADA || a_bits_enteros(costo[m]) < a_bits_enteros(costo[modo])))
            modo = m;
    // Back from the last byte, one segment per run of the same mode.
    std::size_t fin = bytes.size();
    for (std::size_t i = bytes.size(); i-- > 0;) {
        const int antes = de[i][modo];
        if (antes != modo) {
            out.push_back({Modo(modo), i, fin - i});
            fin = i;
            modo = antes;
        }
    }
    return {out.rbegin(), out.rend()};
}

}  // namespace qr::segmentos
