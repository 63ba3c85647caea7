#pragma once
// A self-contained test bench for the receipt check: an honest ledger and a rewritten one under
// the same chain key, the receipt of the honest act, and one witness for each head; evaluating
// the receipt under chosen scenarios shows each verdict. Also the readers a command-line check
// of receipts needs.
//
// Its three seeds are fixed public sample values: the bench proves nothing about any real
// ledger and its keys must never sign one.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dastrel_core/tipos.hpp"
#include "dastrel_core/verify.hpp"
#include "platform_record/result.hpp"

namespace dastrel_core::banco {

// The sample act: series "mesa-de-partes", kind "ingreso", the hash of the text as content,
// date 1783000000, no references, both options absent.
tipos::Acto acto_demo(std::string_view texto);

// Which witness heads a scenario offers. The scenario keeps it as a plain byte, as a command
// line hands it over: every value from 2 up is the rewritten ledger's witness.
enum TestigoEscenario : std::uint8_t { Legitimo = 0, Ninguno = 1, Reescrito = 2 };

struct Escenario {
    bool autoridad_correcta = true;
    bool acto_genuino = true;  // false: the receipt's hash is tampered with
    std::uint8_t testigo = Legitimo;

    TestigoEscenario cual_testigo() const {
        return testigo >= Reescrito ? Reescrito : static_cast<TestigoEscenario>(testigo);
    }
};

// The three inputs of a receipt check.
struct Entradas {
    tipos::Constancia constancia;
    Llave32 autoridad{};
    std::vector<tipos::Cabeza> testigos;
};

struct BancoDePruebas {
    tipos::Constancia constancia;                  // of the honest act
    std::vector<tipos::Cabeza> testigo_legitimo;   // heads seen by the honest ledger's witness
    std::vector<tipos::Cabeza> testigo_reescrito;  // heads seen by the rewritten ledger's one
    Llave32 autoridad{};                           // the chain key of both ledgers
    Llave32 autoridad_impostora{};                 // an unrelated key

    static BancoDePruebas nuevo();
    Entradas entradas(const Escenario& e) const;
    verify::VeredictoConstancia veredicto(const Escenario& e) const;
};

// 64 hex digits (either case) after trimming white space.
platform::record::Result<Llave32, std::string> autoridad_desde_hex(std::string_view texto);
// A file of heads (a count and the heads) fed through a witness; empty input, empty witness.
// Heads that would fork are dropped silently; bytes after the list are ignored.
platform::record::Result<verify::Testigo, std::string> testigo_desde_bytes(
    std::span<const std::uint8_t> bytes);
platform::record::Result<tipos::Constancia, std::string> constancia_desde_bytes(
    std::span<const std::uint8_t> bytes);

}  // namespace dastrel_core::banco
