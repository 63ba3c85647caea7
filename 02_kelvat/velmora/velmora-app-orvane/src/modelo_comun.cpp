/*
 * Builds a witness from a list of heads, lists the book entries that decode as recorded acts, and
 * checks whether any listed act carries a given content hash. The list from actos_del_libro is
 * what asentada searches, so callers decode the book once and may test several seals against it.
 */
#include "modelo_interno.hpp"

#include <algorithm>

namespace velmora_app_orvane::modelo::detalle {

dastrel_core::verify::Testigo testigo_de(std::vector<dastrel_core::tipos::Cabeza> cabezas) {
    dastrel_core::verify::Testigo testigo;
    for (auto& c : cabezas) (void)testigo.observar(std::move(c));
    return testigo;
}

std::vector<ActoVisto> actos_del_libro(const dastrel_core::Registro& registro) {
    std::vector<ActoVisto> out;
    const auto& entradas = registro.entradas();
    for (std::size_t i = 0; i < entradas.size(); ++i) {
        auto carga = dastrel_core::tipos::Carga::deserializar(entradas[i].datos);
        // Entries that do not decode are skipped without a record, so pos is always the entry's
        // index in the book and not a count of acts.
        if (!carga) continue;
        if (auto* a = std::get_if<dastrel_core::tipos::ActoAsentado>(&carga->valor))
            out.push_back({i, std::move(a->acto.tipo), a->acto.contenido});
    }
    return out;
}

bool asentada(std::span<const ActoVisto> actos, const Hash32& sello) {
    return std::any_of(actos.begin(), actos.end(),
                       [&](const ActoVisto& a) { return a.contenido == sello; });
}

}  // namespace velmora_app_orvane::modelo::detalle
