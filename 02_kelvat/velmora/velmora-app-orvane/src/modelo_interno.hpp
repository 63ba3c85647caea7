#pragma once
// Pieces shared by the loader and the actions.
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "dastrel_core/registro.hpp"
#include "dastrel_core/tipos.hpp"
#include "dastrel_core/verify.hpp"
#include "velmora_app_orvane/modelo.hpp"

namespace velmora_app_orvane::modelo {

// The application's own files under the store: the envelopes and the witness of book heads.
inline constexpr const char* DIR_SOBRES = "secretos";
inline constexpr const char* ARCHIVO_TESTIGO = "testigo.pc";
inline constexpr std::size_t TAM_SOBRE = 33;
// Far above any real witness (a head takes about 200 bytes).
inline constexpr std::size_t MAX_TESTIGO = std::size_t{64} << 20;

}  // namespace velmora_app_orvane::modelo

namespace velmora_app_orvane::modelo::detalle {

// A fresh witness that has observed every head in order; reported forks are dropped.
dastrel_core::verify::Testigo testigo_de(std::vector<dastrel_core::tipos::Cabeza> cabezas);

// The witness file holding `cabezas`, encoded, or the refusal its write would give when
// `cabezas` (the reader) would not take it back: for an action that must know before its
// first write. `guardar_testigo` writes it whole.
Resultado<std::vector<std::uint8_t>> codificar_testigo(
    const velmora_store::Almacen& almacen, std::span<const dastrel_core::tipos::Cabeza> cabezas);
Resultado<void> guardar_testigo(const velmora_store::Almacen& almacen,
                                std::span<const std::uint8_t> bytes);

// The kind and content hash of each book entry that decodes as a recorded act, by position.
struct ActoVisto {
    std::size_t pos = 0;
    std::string tipo;
    Hash32 contenido{};
};
std::vector<ActoVisto> actos_del_libro(const dastrel_core::Registro& registro);
// Whether the book holds the minutes sealed `sello`: a recorded act whose content hash it is.
bool asentada(std::span<const ActoVisto> actos, const Hash32& sello);

// The receipts of many entries under one head, from one Merkle tree; each is the receipt
// `velmora_libro::constancia_de_acta` gives.
using Recibos = dastrel_core::Constancias;

}  // namespace velmora_app_orvane::modelo::detalle
