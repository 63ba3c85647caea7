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

// The receipts of many entries under one head, from one Merkle tree; each is the receipt
// `velmora_libro::constancia_de_acta` gives.
using Recibos = dastrel_core::Constancias;

}  // namespace velmora_app_orvane::modelo::detalle
