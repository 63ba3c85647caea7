#pragma once
// The store directory of one community: its constitution and roll, the assemblies and their
// minutes, a content store addressed by hash, the members' seeds, the pointer to the running
// assembly and the book's state. Every operation goes to the disk; errors are Spanish texts.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dastrel_core/registro.hpp"
#include "fork_proof/persistida.hpp"
#include "keloma_core/identity.hpp"
#include "keloma_vastry/constitucion.hpp"
#include "platform_record/record.hpp"
#include "platform_record/result.hpp"
#include "velmora_core/acta.hpp"
#include "velmora_core/asamblea.hpp"
#include "velmora_store/escritura.hpp"

namespace velmora_store {

using Hash32 = std::array<std::uint8_t, 32>;
using Bytes = std::vector<std::uint8_t>;
template <class T>
using Resultado = platform::record::Result<T, std::string>;

// One stored entry of the book's signed log.
using fork_proof::EntradaPersistida;

// The largest file of each kind the store reads, far above any real community, so that a
// hostile or broken file can never exhaust memory: a seed is 32 bytes, the pointer 64 hex
// digits with some white space, a record or a content body at most 64 MiB, the book 256 MiB.
inline constexpr std::size_t MAX_SEMILLA = 32;
inline constexpr std::size_t MAX_ACTUAL = 4096;
inline constexpr std::size_t MAX_REGISTRO = std::size_t{64} << 20;
inline constexpr std::size_t MAX_CUERPO = std::size_t{64} << 20;
inline constexpr std::size_t MAX_LIBRO = std::size_t{256} << 20;

// How long an action waits for another process's read-modify-write of the same store.
inline constexpr std::chrono::milliseconds ESPERA_CERROJO{20000};

// "libro.estado": the chain seed (a secret), the series, the genesis chain key and the log.
struct EstadoLibro {
    Hash32 semilla{};
    std::string serie;
    Hash32 llave{};
    std::vector<EntradaPersistida> entradas;

    Bytes serializar() const;
    static platform::record::Result<EstadoLibro, platform::record::DecodeError> deserializar(
        platform::record::ByteView bytes);
    bool operator==(const EstadoLibro&) const = default;
};

struct VastryEnDisco {
    std::string nombre;
    std::filesystem::path dir;
    bool operator==(const VastryEnDisco&) const = default;
};

// VELMORA_HOME as it stands, else HOME/.velmora, else .velmora in the working directory.
std::filesystem::path dir_por_defecto();
// The default directory and each immediate subdirectory holding a "constitucion.acta".
std::vector<VastryEnDisco> vastrys_por_defecto();
std::string hex(const Hash32& bytes);
// Exactly 64 hex digits of either case after trimming white space; anything else is none.
std::optional<Hash32> deshex(std::string_view texto);
// An alias names its seed file "claves/<alias>.seed": a plain name, or empty (the file ".seed").
Resultado<void> exigir_alias(std::string_view alias);

struct Almacen {
    std::filesystem::path base;

    std::filesystem::path ruta(std::string_view nombre) const { return base / nombre; }
    Resultado<void> init() const;

    // The store's one advisory lock (on its directory, so no file is added), for a whole
    // read-modify-write; readers take none, since every write is an atomic rename. A store
    // that does not exist yet has nothing to guard: the lock is then empty.
    Resultado<platform::archivo::Cerrojo> bloquear(
        std::chrono::milliseconds espera = ESPERA_CERROJO) const;

    Resultado<keloma_vastry::ActaConstitucional> constitucion() const;
    Resultado<void> guardar_constitucion(const keloma_vastry::ActaConstitucional& acta) const;
    Resultado<std::vector<keloma_core::identity::Identity>> padron() const;
    Resultado<void> guardar_padron(const std::vector<keloma_core::identity::Identity>& p) const;

    Resultado<Hash32> actual() const;
    Resultado<void> fijar_actual(const Hash32& id) const;

    // Refused when the file's convocation seal is not `id`: saving would write it elsewhere.
    Resultado<velmora_core::Asamblea> asamblea(const Hash32& id) const;
    Resultado<void> guardar_asamblea(const velmora_core::Asamblea& a) const;
    std::vector<Hash32> asambleas() const;

    // Refused when the minutes are not those of the assembly `id`.
    Resultado<velmora_core::acta::ActaAsamblea> acta(const Hash32& id) const;
    Resultado<void> guardar_acta(const velmora_core::acta::ActaAsamblea& a) const;
    // Whether anything stands where the minutes of the assembly `id` go, readable or not.
    bool hay_acta(const Hash32& id) const;

    Resultado<Hash32> cas_guardar(platform::record::ByteView bytes) const;
    Resultado<Bytes> cas_leer(const Hash32& hash) const;

    // Reads a book state from any path; it does not look at `base`.
    static Resultado<EstadoLibro> leer(const std::filesystem::path& ruta);
    Resultado<dastrel_core::Registro> libro() const;
    Resultado<Hash32> semilla_libro() const;
    Resultado<void> guardar_libro(const Hash32& semilla, const dastrel_core::Registro& r) const;
    bool hay_libro() const;

    Resultado<Hash32> semilla(std::string_view alias) const;
    Resultado<keloma_core::identity::Keypair> keypair(std::string_view alias) const;
    Resultado<void> guardar_semilla(std::string_view alias, const Hash32& semilla) const;
    // Seed files that are there but cannot be taken leave their reason in `fallos`.
    std::vector<std::pair<std::string, keloma_core::identity::IdentityId>> alias(
        std::vector<std::string>* fallos = nullptr) const;
    std::optional<std::string> alias_de(const keloma_core::identity::IdentityId& id) const;
};

}  // namespace velmora_store
