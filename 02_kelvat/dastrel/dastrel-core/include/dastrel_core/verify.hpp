#pragma once
// Whether a ledger is lawful (a replay of every rule from the genesis key), whether a receipt
// is good, and the witness that collects signed heads and notices forks.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "dastrel_core/tipos.hpp"
#include "fork_proof/fork_proof.hpp"
#include "platform_record/result.hpp"

namespace dastrel_core::verify {

// The first fault of an audit, at entry `seq`.
struct RojoRegistro {
    enum class Variante {
        SeqNoConsecutiva,
        CadenaRota,
        FirmaCadenaInvalida,
        CargaIlegible,
        FirmaFuncionarioInvalida,
        ActoSinDelegacion,
        DelegacionNoAutorizada,
        DelegacionVencida,
        DelegacionRevocada,  // revocada_en
        Antedatacion,        // timestamp, tope
        GestionInvalida,
        EpocaFueraDeOrden,
        TraspasoNoAutorizado,
        FirmaDeGestionSaliente,
    };
    Variante variante = Variante::SeqNoConsecutiva;
    std::uint64_t seq = 0;
    std::uint64_t revocada_en = 0;
    std::uint64_t timestamp = 0;
    std::uint64_t tope = 0;

    bool operator==(const RojoRegistro&) const = default;
};
const char* nombre(RojoRegistro::Variante v);
// The structure form the application shows: "DelegacionRevocada { seq: 7, revocada_en: 1 }".
std::string texto_debug(const RojoRegistro& r);

struct ResumenRegistro {
    std::string serie;
    std::uint64_t entradas = 0;
    std::uint64_t actos = 0;
    std::uint64_t delegaciones = 0;
    std::uint64_t revocaciones = 0;
    std::vector<std::pair<std::string, std::uint64_t>> actos_por_serie;
    Llave32 llave_genesis{};
    Llave32 llave_vigente{};
    std::optional<std::uint64_t> epoca;
    std::uint64_t guardianes = 0;

    bool operator==(const ResumenRegistro&) const = default;
};

// The signature checks run on all the machine's cores; the verdict is that of checking one
// entry after another.
platform::record::Result<ResumenRegistro, RojoRegistro> verificar_registro(
    const fork_proof::LogFirmado& log, const std::string& serie,
    std::span<const tipos::Cabeza> cabezas_conocidas);
// The same audit on at most `hilos` threads, the caller's included (1: only the caller's).
platform::record::Result<ResumenRegistro, RojoRegistro> verificar_registro(
    const fork_proof::LogFirmado& log, const std::string& serie,
    std::span<const tipos::Cabeza> cabezas_conocidas, unsigned hilos);

enum class MotivoRojo { AutoridadAjena, PruebaRota, FueraDeAltura, SinTestigo, Bifurcacion };
const char* texto(MotivoRojo m);

struct VeredictoConstancia {
    bool verde = false;
    // Verde: the receipt's seq, the head's date and height.
    std::uint64_t seq = 0;
    std::uint64_t fecha = 0;
    std::uint64_t altura = 0;
    // Rojo: why.
    MotivoRojo motivo = MotivoRojo::AutoridadAjena;

    static VeredictoConstancia Verde(std::uint64_t seq, std::uint64_t fecha, std::uint64_t altura) {
        return {true, seq, fecha, altura, MotivoRojo::AutoridadAjena};
    }
    static VeredictoConstancia Rojo(MotivoRojo m) { return {false, 0, 0, 0, m}; }
    bool operator==(const VeredictoConstancia&) const = default;
};

VeredictoConstancia verificar_constancia(const tipos::Constancia& constancia,
                                         const Llave32& autoridad_esperada,
                                         std::span<const tipos::Cabeza> testigos);

struct ForkEnAncla {
    std::string serie;
    std::uint64_t altura = 0;
    Hash32 raiz_previa{};
    Hash32 raiz_nueva{};
    bool operator==(const ForkEnAncla&) const = default;
};
std::string texto_debug(const ForkEnAncla& f);

struct Testigo {
    std::vector<tipos::Cabeza> cabezas;

    // A fork when a kept head has the same series and height but another root (the new head
    // is then dropped); otherwise the head is kept unless an identical one already is.
    std::optional<ForkEnAncla> observar(tipos::Cabeza cabeza);
};

}  // namespace dastrel_core::verify
