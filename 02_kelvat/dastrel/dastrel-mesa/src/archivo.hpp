#pragma once
// File access of the desk directory goes through the platform's bounded reads (regular files
// only, never through a linked directory) and atomic writes (a crash never leaves half a
// record, a secret is never readable by others), and the check that a name coming from data
// may become a file name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform_archivo/archivo.hpp"

namespace dastrel_mesa::archivo {

using Bytes = std::vector<std::uint8_t>;

using platform::archivo::Acceso;
using platform::archivo::es_nombre_llano;
using platform::archivo::escribir_atomico;
using platform::archivo::Escritura;
using platform::archivo::existe;
using platform::archivo::FalloLectura;
using platform::archivo::leer;
using platform::archivo::listar;

// The largest files the desk accepts: a seed is 32 bytes; the state and a content body are
// bounded far above any real ledger so that a hostile file cannot exhaust memory.
inline constexpr std::size_t MAX_SEMILLA = 32;
inline constexpr std::size_t MAX_ESTADO = std::size_t{256} << 20;
inline constexpr std::size_t MAX_CUERPO = std::size_t{64} << 20;

// `base`, followed by the reason when the file is there but could not be read.
inline std::string con_motivo(std::string base, const FalloLectura& f) {
    if (f.tipo == FalloLectura::Tipo::NoExiste) return base;
    return base + ": " + f.texto;
}

}  // namespace dastrel_mesa::archivo
