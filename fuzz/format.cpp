// Every stored record of the signed distribution library, each read from the same input and
// written back.
#include <vector>

#include "comun.hpp"
#include "format/agente.hpp"
#include "format/cable_asistente.hpp"
#include "format/concesion_tejido.hpp"
#include "format/firma.hpp"
#include "format/grafo.hpp"
#include "format/recado.hpp"
#include "format/tipos.hpp"
#include "format/unidad.hpp"

namespace {

// Adapts a record type T to ida_y_vuelta. T needs a static deserializar that takes the byte span,
// and a serializar whose result tests as bool and dereferences to bytes. A failed serializar
// becomes nullopt, which ida_y_vuelta reports as a finding once the input has decoded.
template <class T>
void registro(fuzz::Entrada e, const char* que) {
    fuzz::ida_y_vuelta(
        e, [](fuzz::Entrada b) { return T::deserializar(b); },
        [](const T& v) -> std::optional<std::vector<std::uint8_t>> {
            auto b = v.serializar();
            if (!b) return std::nullopt;
            return *b;
        },
        que);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    const fuzz::Entrada e(datos, tamano);
    using namespace format;
    // Each type decodes the whole input on its own, so an input that fits none of them only
    // exercises the readers' rejection paths.
    registro<tipos::Canal>(e, "canal");
    registro<tipos::Objeto>(e, "objeto");
    registro<tipos::Manifiesto>(e, "manifiesto");
    registro<tipos::ManifiestoFirmado>(e, "manifiesto_firmado");
    registro<tipos::SuperBloque>(e, "superbloque");
    registro<tipos::Configuracion>(e, "configuracion");
    registro<firma::CuadernoFirmado>(e, "cuaderno_firmado");
    registro<firma::OverlayRevocacion>(e, "overlay_revocacion");
    registro<firma::ConcesionCapacidad>(e, "concesion_capacidad");
    registro<grafo::Arbol>(e, "arbol");
    registro<grafo::ValorConflictuado>(e, "conflicto");
    registro<agente::ConcesionAgente>(e, "concesion_agente");
    registro<unidad::ConcesionUnidad>(e, "concesion_unidad");
    registro<concesion_tejido::ConcesionTejido>(e, "concesion_tejido");
    registro<recado::Recado>(e, "recado");
    registro<cable::MensajeAsistente>(e, "asistente");
    // The cells are read and written by free functions over a vector rather than by members of a
    // type, so they cannot go through registro.
    fuzz::ida_y_vuelta(
        e, grafo::deserializar_celdas,
        [](const std::vector<grafo::CeldaZiren>& c) -> std::optional<std::vector<std::uint8_t>> {
            auto b = grafo::serializar_celdas(c);
            if (!b) return std::nullopt;
            return *b;
        },
        "celdas");

    // What readers do with decoded values.
    if (auto v = grafo::ValorConflictuado::deserializar(e)) (void)grafo::objeto_conflicto(*v);
    // Decoded values are also handed to their own methods, with their own fields as arguments, so
    // those paths run on any input that decodes.
    if (auto c = concesion_tejido::ConcesionTejido::deserializar(e)) {
        (void)c->id();
        (void)c->cuerpo.permite(c->cuerpo.sujeto, c->cuerpo.patron, c->cuerpo.desde);
    }
    if (auto r = recado::Recado::deserializar(e)) (void)r->id();
    if (auto a = agente::ConcesionAgente::deserializar(e)) {
        (void)a->mensaje();
        (void)a->concede(a->agente, a->desde);
    }
    if (auto u = unidad::ConcesionUnidad::deserializar(e)) (void)u->mensaje();
    // sello is optional, and hash runs only when the decoded superblock has one.
    if (auto s = tipos::SuperBloque::deserializar(e); s && s->sello) (void)s->sello->hash();
    const std::string_view t = fuzz::texto(e);
    (void)concesion_tejido::patron_bien_formado(t);
    // The text is split at its first '|'. For "a|b|c", patron_cubre gets "a" and then "b|c";
    // without a '|' the call is skipped.
    const auto punto = t.find('|');
    if (punto != std::string_view::npos)
        (void)concesion_tejido::patron_cubre(t.substr(0, punto), t.substr(punto + 1));
    return 0;
}
