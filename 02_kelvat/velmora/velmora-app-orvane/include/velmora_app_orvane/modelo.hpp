#pragma once
// What the window shows of one community, rebuilt whole from the store directory after every
// change, and the six things a member does from the window, each one read-modify-write
// transaction against the store. Plain data and store calls: nothing here draws.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dastrel_core/tipos.hpp"
#include "keloma_core/identity.hpp"
#include "platform_record/result.hpp"
#include "velmora_store/almacen.hpp"

namespace velmora_app_orvane::modelo {

using Hash32 = std::array<std::uint8_t, 32>;
template <class T>
using Resultado = platform::record::Result<T, std::string>;
// None means the default store directory.
using Directorio = std::optional<std::filesystem::path>;

// The five tabs, in rail order.
inline constexpr std::uint8_t PESTANA_VASTRY = 0;
inline constexpr std::uint8_t PESTANA_CONVOCATORIA = 1;
inline constexpr std::uint8_t PESTANA_REUNION = 2;
inline constexpr std::uint8_t PESTANA_ACTA = 3;
inline constexpr std::uint8_t PESTANA_LIBRO = 4;

inline constexpr const char* SIN_VASTRY =
    "todavía no hay vastry: `velmora constituir --umbral M <alias...>`";

// Once the minutes exist the meeting takes no more acts: the actions' refusals begin with
// these words, and the meeting tab says them in place of its controls. The second stands for
// something where the minutes go that cannot be read (a link, a file where their directory
// goes, a damaged file): whether the assembly was closed cannot be told, so it takes no act
// either, and nothing is written over it.
inline constexpr const char* ASAMBLEA_CERRADA = "la asamblea ya se cerró y tiene acta";
inline constexpr const char* ACTA_ILEGIBLE = "donde va el acta hay algo que no se puede leer";

struct FilaMiembro {
    std::string nombre;
    keloma_core::identity::IdentityId id{};
    bool con_clave = false;  // a local seed yields this identity
    bool presente = false;
    bool firmo = false;  // signed the stored minutes
    bool operator==(const FilaMiembro&) const = default;
};

struct FilaPunto {
    std::string clave;
    std::string titulo;
    std::string propuesta;  // the proposal's text, empty when unknown
    std::uint32_t a_favor = 0;
    std::uint32_t en_contra = 0;
    std::uint32_t abstenciones = 0;
    std::uint32_t no_cuentan = 0;
    bool decide = false;
    bool con_propuesta = false;
    bool secreta = false;
    bool ya_vote = false;  // the chosen member has a ballot or a sealed envelope here
    // This machine's aliases with a ballot or a sealed envelope here, so that choosing another
    // member sets `ya_vote` at once.
    std::vector<std::string> votaron;
    // Why the proposal's body, which is there, could not be shown; empty when it was read or is
    // not in the store.
    std::string fallo_propuesta;

    // One line for the point's state: not voted on, no proposal, sealed envelopes or counts.
    std::string estado_dicho() const;
    bool operator==(const FilaPunto&) const = default;
};

struct FilaResultado {
    std::string clave;
    std::string titulo;
    std::uint32_t a_favor = 0;
    std::uint32_t en_contra = 0;
    std::uint32_t abstenciones = 0;
    bool aprobada = false;
    bool operator==(const FilaResultado&) const = default;
};

struct FilaActa {
    std::string titulo;                // the recorded act's kind
    std::optional<std::string> token;  // the receipt token, when a known head covers the entry
    std::uint64_t seq = 0;
    bool operator==(const FilaActa&) const = default;
};

struct Modelo {
    std::optional<std::uint64_t> seleccion;
    std::string estado;
    std::vector<std::string> alias;
    std::vector<FilaMiembro> miembros;
    std::string sello_constitucion;
    std::string lugar;
    std::string convocante;
    std::string fecha_reunion;
    std::string antelacion;
    std::vector<FilaPunto> puntos;
    std::vector<FilaResultado> resultados;
    std::vector<FilaActa> actas;
    std::string veredicto_libro;
    Directorio dir;
    std::optional<std::string> alias_elegido;
    std::uint64_t umbral = 0;
    std::uint64_t umbral_enmienda = 0;
    std::uint64_t antelacion_s = 0;
    std::uint64_t quorum = 0;
    std::uint64_t presentes = 0;
    std::uint64_t firmantes_validos = 0;
    std::uint64_t entradas_libro = 0;
    std::uint64_t actas_asentadas = 0;
    bool hay_constitucion = false;
    bool constitucion_valida = false;
    bool hay_asamblea = false;
    bool hay_acta = false;
    bool acta_valida = false;
    bool acta_asentada = false;
    bool hay_libro = false;
    bool libro_verde = false;
    bool hay_testigos = false;
    std::uint8_t pestana = PESTANA_REUNION;
    // `estado` holds a failed action's text, kept through the reloads that follow until the
    // next action, the reload key or a tab change; `estado_de_carga` is what the last load
    // said meanwhile, shown again then.
    bool estado_es_error = false;
    std::string estado_de_carga;
    // The book's row of entries: how far it is scrolled, in pixels from its start (the view
    // keeps it within the row), and whether the view brings the selected entry into sight,
    // as it does after choosing an entry and after each reload, until the row is scrolled.
    float desplazamiento_libro = 0.0f;
    bool libro_a_la_vista = true;
    // How far the tab body is scrolled down, in pixels (the view keeps it within the body).
    float desplazamiento_cuerpo = 0.0f;
    // Why a file that is there could not be used, with its path: the constitution (or the
    // store directory, when it does not exist) and the book. Empty when read or absent.
    std::string fallo_constitucion;
    std::string fallo_libro;
    // The same for the roll, the current assembly (the pointer "actual" or the assembly it
    // names), its minutes and the witness file, so that no tab calls them missing.
    std::string fallo_padron;
    std::string fallo_asamblea;
    std::string fallo_acta;
    std::string fallo_testigo;

    // Nothing loaded yet: only the status line, on the meeting tab.
    static Modelo vacio(std::string estado);
    // Whether the member named by the chosen alias is present / signed the minutes.
    bool yo_presente() const;
    bool yo_firme_acta() const;
    // Chooses the member the window acts for and sets every field that depends on the member.
    void elegir_alias(std::string nombre);
    // A failed action's text goes to the status line; `quitar_error` puts back the load's.
    void mostrar_error(std::string texto);
    void quitar_error();
    bool operator==(const Modelo&) const = default;
};

// Never fails: whatever cannot be read stays empty and the rest is loaded.
Modelo cargar_de(const velmora_store::Almacen& almacen, std::uint8_t pestana,
                 std::optional<std::string> alias);
// The same on the given directory (or the default one); `dir` keeps the argument as given.
Modelo cargar_en(Directorio dir, std::uint8_t pestana, std::optional<std::string> alias);
Modelo cargar(std::uint8_t pestana, std::optional<std::string> alias);

// The signed book heads this machine has seen ("testigo.pc"); empty when missing or unreadable.
// A file that is there but cannot be read or decoded leaves its reason in `fallo`.
std::vector<dastrel_core::tipos::Cabeza> cabezas(const velmora_store::Almacen& almacen,
                                                 std::string* fallo = nullptr);

// "1970-01-01 00:00 UTC".
std::string fecha(std::uint64_t segundos);
// "2 días 3 h", "5 h" or "59 min".
std::string duracion(std::uint64_t segundos);

// The actions. Each holds one process-wide lock for its whole read-modify-write, so that two
// quick clicks never lose each other's update; an error is a Spanish text and writes nothing
// (except `asentar` when the witness file cannot be written, see there).
Resultado<void> asistir(Directorio dir, std::string_view alias);
// `sentido`: 0 for, 1 against, 2 abstain. A secret ballot leaves an envelope under "secretos".
Resultado<void> votar(Directorio dir, std::string_view alias, std::string_view clave,
                      std::uint8_t sentido);
Resultado<void> abrir_sobre(Directorio dir, std::string_view alias, std::string_view clave);
// Closing again replaces the minutes, and is refused, writing nothing, once that would lose
// anything: minutes that carry a signature, are entered in the book, or cannot be read (nor
// while the book that would tell cannot be read).
Resultado<void> cerrar(Directorio dir, std::uint64_t antelacion_minima);
Resultado<void> firmar(Directorio dir, std::string_view alias);
// Enters the signed minutes in the book as the alias's act, anchors a new head and adds it to
// the witness file. Refused, writing nothing, when the entry would turn a green book red (no
// delegation for the alias's key, a clock behind a known head) or the witness with the new
// head would pass what its reader takes. A witness file that cannot be written leaves the
// entry and the stored minutes in place without their head.
Resultado<void> asentar(Directorio dir, std::string_view alias);

// Seconds since the Unix epoch; 0 when the clock reads earlier.
std::uint64_t ahora();
// "{first 12 hex of the assembly id}-{point key}-{alias}".
std::string nombre_sobre(const Hash32& asamblea, std::string_view clave, std::string_view alias);
// Writes the 33-byte envelope (salt, choice + 1) into "secretos" (0700), the file 0600.
// A key or alias that is not a plain file name is refused.
Resultado<void> guardar_sobre(const velmora_store::Almacen& almacen, const Hash32& asamblea,
                              std::string_view clave, std::string_view alias, std::uint8_t sentido,
                              const Hash32& sal);

}  // namespace velmora_app_orvane::modelo
