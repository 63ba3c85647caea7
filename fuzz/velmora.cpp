// The assembly records as the store keeps them (convocation, assembly, minutes, book state)
// and the program authorisation records, with what a reader does with a decoded value.
#include "comun.hpp"
#include "velmora_core/acta.hpp"
#include "velmora_core/asamblea.hpp"
#include "velmora_core/convocatoria.hpp"
#include "velmora_core/programa.hpp"
#include "velmora_store/almacen.hpp"

namespace {

// Turns a type's member serializar into the writer argument that fuzz::ida_y_vuelta takes, so one
// template serves every record type below.
template <class T>
std::optional<std::vector<std::uint8_t>> escribir(const T& v) {
    return v.serializar();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    const fuzz::Entrada e(datos, tamano);
    using velmora_core::Asamblea;
    using velmora_core::acta::ActaAsamblea;
    using velmora_core::convocatoria::ActaConvocatoria;
    using velmora_store::EstadoLibro;

    // The same input bytes are tried as each of the four stored record types in turn, each with
    // its own deserializar, the matching writer and a label.
    fuzz::ida_y_vuelta(e, ActaConvocatoria::deserializar, escribir<ActaConvocatoria>,
                       "convocatoria");
    fuzz::ida_y_vuelta(e, Asamblea::deserializar, escribir<Asamblea>, "asamblea");
    fuzz::ida_y_vuelta(e, ActaAsamblea::deserializar, escribir<ActaAsamblea>, "acta");
    fuzz::ida_y_vuelta(e, EstadoLibro::deserializar, escribir<EstadoLibro>, "libro");

    // Beyond decoding, this runs what a reader does with a decoded assembly: the convocation's
    // sello, its validation against its own quorum, and each deliberation's vote count with an
    // empty second argument.
    if (auto a = Asamblea::deserializar(e)) {
        const auto& c = a->convocatoria.convocatoria;
        (void)c.sello();
        (void)c.validar(c.quorum);
        for (const auto& d : a->deliberaciones) (void)d.votacion.escrutar(d.propuesta, {});
    }
    if (auto acta = ActaAsamblea::deserializar(e)) (void)acta->cuerpo.sello();

    // leer's result is tested twice: the outer value and then the inner one, and only a present
    // inner value is written out again.
    auto p = velmora_core::programa::AutorizacionPrograma::leer(e);
    if (p && *p) {
        auto b = (*p)->serializar();
        // A value that was read must serialize, and reading those bytes back must give an equal
        // value.
        fuzz::exigir(bool(b), "programa no serializa");
        auto otra = velmora_core::programa::AutorizacionPrograma::leer(*b);
        fuzz::exigir(otra && *otra && **otra == **p, "programa");
    }
    return 0;
}
