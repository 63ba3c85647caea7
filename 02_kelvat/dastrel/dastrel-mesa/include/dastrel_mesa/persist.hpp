#pragma once
// The desk's persisted ledger: D/"estado.dastrel" holds the whole ledger and the seed of its
// chain key (a secret: the file is written 0600), and D/"claves"/<name>".seed" the officers'
// 32-byte seeds.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dastrel_core/registro.hpp"
#include "fork_proof/fork_proof.hpp"
#include "fork_proof/persistida.hpp"
#include "fork_proof/semilla.hpp"
#include "platform_record/record.hpp"
#include "platform_record/result.hpp"

namespace dastrel_mesa::persist {

using Hash32 = std::array<std::uint8_t, 32>;
using Bytes = std::vector<std::uint8_t>;
using fork_proof::SemillaCadena;
template <class T>
using Resultado = platform::record::Result<T, std::string>;

// A stored log entry: the same four values as a signed entry, in the file's field order.
using fork_proof::EntradaPersistida;

struct EstadoRegistro {
    SemillaCadena semilla{Hash32{}};  // the chain key is the pair of BLAKE3(semilla)
    std::string serie;
    std::array<std::uint8_t, 32> genesis{};  // the log's author
    std::vector<EntradaPersistida> entradas;

    static EstadoRegistro desde_registro(const SemillaCadena& semilla,
                                         const dastrel_core::Registro& registro);
    // Refused with the ledger's own text when the seed is not the current chain key's.
    Resultado<dastrel_core::Registro> reconstruir() const;

    void encode(platform::record::Writer& w) const;
    static platform::record::Result<EstadoRegistro, platform::record::DecodeError> decode(
        platform::record::Reader& r);
};

inline constexpr const char* NOMBRE_ESTADO = "estado.dastrel";

// Replaces D/"estado.dastrel" whole (or leaves the earlier one untouched), created 0600; the
// desk directory is created 0700 when missing.
Resultado<void> escribir_estado(const std::filesystem::path& dir, const EstadoRegistro& estado);
Resultado<EstadoRegistro> leer_estado(const std::filesystem::path& dir);
Resultado<void> guardar_registro(const std::filesystem::path& dir, const SemillaCadena& semilla,
                                 const dastrel_core::Registro& registro);
Resultado<dastrel_core::Registro> cargar_registro(const std::filesystem::path& dir);

// The officer's 32-byte seed from D/"claves"/<nombre>".seed"; the name must be a plain file
// name.
Resultado<SemillaCadena> leer_semilla_funcionario(const std::filesystem::path& dir,
                                                  std::string_view nombre);
// The public key of the pair of BLAKE3(seed), unlike a member's key, which uses its seed as is.
Resultado<std::array<std::uint8_t, 32>> pubkey_funcionario(const std::filesystem::path& dir,
                                                           std::string_view nombre);
// Every readable "<name>.seed" of exactly 32 bytes whose name is UTF-8, sorted by name bytes;
// anything else is skipped, and a missing directory gives an empty list.
std::vector<std::pair<std::string, SemillaCadena>> listar_funcionarios(
    const std::filesystem::path& dir);

}  // namespace dastrel_mesa::persist
