// The ledger's records as they come from a stored entry, a receipt or a witness file, and
// what a reader does with them: receipt checks against a witness.
#include <vector>

#include "comun.hpp"
#include "dastrel_core/banco.hpp"
#include "dastrel_core/tipos.hpp"
#include "dastrel_core/verify.hpp"

namespace tipos = dastrel_core::tipos;

namespace {

std::optional<dastrel_core::Bytes> constancia(const tipos::Constancia& c) {
    auto b = c.serializar();
    if (!b) return std::nullopt;
    return *b;
}

std::optional<dastrel_core::Bytes> carga(const tipos::Carga& c) {
    auto b = c.serializar();
    if (!b) return std::nullopt;
    return *b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    const fuzz::Entrada e(datos, tamano);
    fuzz::ida_y_vuelta(e, tipos::Carga::deserializar, carga, "carga");
    fuzz::ida_y_vuelta(e, tipos::Constancia::deserializar, constancia, "constancia");
    fuzz::ida_y_vuelta(
        e, tipos::Cabeza::deserializar,
        [](const tipos::Cabeza& c) { return std::optional(c.serializar()); }, "cabeza");
    fuzz::ida_y_vuelta(
        e, tipos::deserializar_cabezas,
        [](const std::vector<tipos::Cabeza>& c) { return std::optional(tipos::serializar_cabezas(c)); },
        "cabezas");

    if (auto c = tipos::Constancia::deserializar(e)) {
        // Checked against its own head as the only witness, and against none.
        const std::vector<tipos::Cabeza> testigos{c->cabeza};
        (void)dastrel_core::verify::verificar_constancia(*c, c->cabeza.autoridad, testigos);
        (void)dastrel_core::verify::verificar_constancia(*c, c->cabeza.autoridad, {});
    }
    if (auto t = dastrel_core::banco::testigo_desde_bytes(e)) {
        for (const auto& cabeza : t->cabezas) (void)cabeza.canonico();
    }
    (void)dastrel_core::banco::constancia_desde_bytes(e);
    (void)dastrel_core::banco::autoridad_desde_hex(fuzz::texto(e));
    return 0;
}
