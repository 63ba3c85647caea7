#pragma once
// Hand-made layouts for carrying records over a byte transport: the "AS" frame header, the
// "PR" bridge fragments with their splitter and reassembler, the bridge request and response
// bodies, and the padded record of block storage. Wire numbers are big-endian at fixed
// offsets; only the padded record's length is little-endian.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace format::cable {

inline constexpr std::size_t CABECERA_CABLE = 12;
inline constexpr std::size_t CABECERA_PUENTE = 16;
inline constexpr std::size_t CARGA_FRAGMENTO_MAX = 1400;
inline constexpr std::uint16_t FRAGMENTOS_MAX = 64;
inline constexpr std::size_t BLOQUE_REGISTRO = 512;
inline constexpr std::size_t TEXTO_PUENTE_MAX = 65535;

// "AS", the kind as 16 bits, the length of what follows as 64 bits: 12, or none (nothing
// written) when the buffer is shorter than 12 bytes.
std::optional<std::size_t> escribir_cabecera_cable(std::span<std::uint8_t> buffer,
                                                   std::uint8_t tipo, std::uint64_t longitud);

// "PR", kind, message id, fragment index and fragment count: 16, or none when the buffer is
// shorter than 16 bytes.
std::optional<std::size_t> escribir_cabecera_puente(std::span<std::uint8_t> buffer,
                                                    std::uint8_t tipo, std::uint64_t id,
                                                    std::uint16_t indice, std::uint16_t total);

// The fragments (header and payload each) of one message, at most 1400 payload bytes each;
// an empty message is one bare header. None when more than 64 fragments would be needed.
std::optional<std::vector<std::vector<std::uint8_t>>> trocear_puente(
    std::uint8_t tipo, std::uint64_t id, std::span<const std::uint8_t> datos);

// What became of one fragment handed to the assembler.
struct Rechazado {
    bool operator==(const Rechazado&) const = default;
};
struct Pendiente {
    bool operator==(const Pendiente&) const = default;
};
// The message is whole: `longitud` payload bytes lie at the start of the caller's buffer.
struct Completo {
    std::uint16_t tipo = 0;
    std::uint64_t id = 0;
    std::size_t longitud = 0;
    bool operator==(const Completo&) const = default;
};
// The caller's buffer cannot hold the message; the message is abandoned.
struct Desbordado {
    bool operator==(const Desbordado&) const = default;
};
using Absorcion = std::variant<Rechazado, Pendiente, Completo, Desbordado>;

// Reassembles one message at a time from fragments that arrive in order. Anything out of
// order or inconsistent abandons the message in progress; a fragment with index 0 always
// starts over. A fragment without the "PR" magic or shorter than its header is refused and
// leaves the message in progress alone. A payload of any length is taken as long as the
// caller's buffer holds the message; past it the message is abandoned as `Desbordado`.
struct ArmadorPuente {
    std::uint64_t id = 0;
    std::size_t escritos = 0;
    std::uint16_t siguiente = 0;
    std::uint16_t total = 0;
    std::uint16_t tipo = 0;
    bool activo = false;

    Absorcion absorber(std::span<const std::uint8_t> fragmento, std::span<std::uint8_t> destino);
    bool operator==(const ArmadorPuente&) const = default;
};

// A bridge request. Parsed requests point into the input bytes; nothing is copied.
struct SolicitudPuente {
    std::uint8_t metodo = 0;  // 1 to 5 on receipt
    std::string_view destino;
    std::string_view detalle;
    std::span<const std::uint8_t> cuerpo;
};

// A bridge response, likewise a view into its input.
struct RespuestaPuente {
    std::uint16_t estado = 0;
    std::string_view detalle;
    std::span<const std::uint8_t> cuerpo;
};

// Bytes written (5 + both texts + body), or none when a text is over 65,535 bytes or the
// buffer is too short. The method is written as given.
std::optional<std::size_t> escribir_solicitud_puente(std::span<std::uint8_t> buffer,
                                                     const SolicitudPuente& solicitud);
// None unless the method is 1 to 5, both lengths fit the input and both texts are UTF-8.
std::optional<SolicitudPuente> leer_solicitud_puente(std::span<const std::uint8_t> bytes);

std::optional<std::size_t> escribir_respuesta_puente(std::span<std::uint8_t> buffer,
                                                     const RespuestaPuente& respuesta);
std::optional<RespuestaPuente> leer_respuesta_puente(std::span<const std::uint8_t> bytes);

// Size of the padded record of a payload of `longitud` bytes: 4 + longitud rounded up to a
// multiple of 512. None when the length does not fit its 32-bit field.
std::optional<std::size_t> tamano_registro(std::size_t longitud);

// The payload's length (32 bits, little-endian), the payload, then zeros up to the next
// multiple of 512 bytes. None when the payload is 4 GiB or more: its length would not fit.
std::optional<std::vector<std::uint8_t>> componer_registro(std::span<const std::uint8_t> datos);

}  // namespace format::cable
