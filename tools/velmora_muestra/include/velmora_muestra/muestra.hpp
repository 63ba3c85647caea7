#pragma once
// A complete sample community written with the libraries' own operations: three members,
// the founding constitution, two proposals, a convocation with three agenda points, the
// assembly, and the book handed over to the community with a delegation to every member.
// Fixed seeds and dates, so that two runs write identical files.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "platform_archivo/archivo.hpp"
#include "platform_record/result.hpp"

namespace velmora_muestra {

inline constexpr std::uint64_t CONVOCADA_EN = 1783000000;
inline constexpr std::uint64_t SE_REUNE_EN = CONVOCADA_EN + 10 * 86400;
inline constexpr std::uint64_t LIBRO_ABIERTO_EN = CONVOCADA_EN;
// The date of the minutes closed by the --asientos option.
inline constexpr std::uint64_t CERRADA_EN = SE_REUNE_EN + 3600;
// The most minutes --asientos enters: an entry takes about 300 bytes, so the book stays far
// below what the store reads back.
inline constexpr std::uint64_t MAX_ASIENTOS = 100000;
// The most agenda points the sample puts to the vote: far beyond what a window or a test needs.
inline constexpr std::uint64_t MAX_VOTADOS = 64;

// The fixed seed of a sample member ("ana", "beto", "caro") or of the book ("libro").
std::array<std::uint8_t, 32> semilla_fija(const std::string& nombre);

// Why a count of minutes above MAX_ASIENTOS is refused.
std::string texto_demasiados_asientos(std::uint64_t asientos);

// The directory the sample goes into, held under the store's lock until the sample is in.
struct Destino {
    std::filesystem::path dir;
    platform::archivo::Cerrojo cerrojo;
    // Where the sample takes its place: the parent of `dir`, held open, and the name `dir` has
    // in it; the directory checked there (device and inode) and its permission bits.
    platform::archivo::Fd padre;
    std::string nombre;
    std::uint64_t dispositivo = 0;
    std::uint64_t inodo = 0;
    unsigned modo = 0;
};

// Takes `dir` for the sample: a directory that is missing (made here, its ancestors too) or
// empty. Anything else is refused with nothing changed: a symbolic link at `dir` (whatever it
// points to, dangling or not, so that nothing is ever written through it), something that is
// not a directory, and a directory holding anything at all (a member's seed, a link, a hidden
// file, an empty folder), since whatever it holds may be someone's and the sample would write
// over it. The check is made under the store's lock, which the result keeps.
platform::record::Result<Destino, std::string> tomar_destino(const std::filesystem::path& dir);

// Why the sample is not in the directory taken; nothing of it is left there either way.
struct Fallo {
    enum class Tipo {
        Rechazo,    // the counts are out of range, or `dir` stopped being the empty directory
                    // checked while the sample was written (it became a link, a file, another
                    // directory, or holds something now)
        Escritura,  // a write failed
    };
    Tipo tipo = Tipo::Escritura;
    std::string texto;
};

// Writes the community into the directory taken, whole or not at all: it is built in a fresh
// private directory beside `dir` and renamed over it at the end, so that a run cut short leaves
// `dir` as it was taken (and, at the most, a hidden directory ".<name>.velmora_muestra-…"
// beside it), and nothing renamed or linked into place meanwhile is written into. The sample
// takes the place of the directory checked only: anything else at `dir` by then is refused.
// Refuses, writing nothing, when `asientos` passes MAX_ASIENTOS or `votados` is out of its
// range. With `asientos` > 0 it also closes the assembly with ana and beto present, has both
// sign the minutes and enters them that many times. `votados` (2 to MAX_VOTADOS) is how many
// agenda points are put to the vote: beyond the sample's two, open ballots "4", "5", … each with
// a proposal of its own, after the report point "3".
platform::record::Result<void, Fallo> escribir_muestra(Destino destino, std::uint64_t asientos = 0,
                                                       std::uint64_t votados = 2);

// Both at once: checks the counts, takes `dir` and writes the community into it.
platform::record::Result<void, std::string> escribir_muestra(const std::filesystem::path& dir,
                                                             std::uint64_t asientos = 0,
                                                             std::uint64_t votados = 2);

}  // namespace velmora_muestra
