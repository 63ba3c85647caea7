#include "modelo_interno.hpp"

namespace velmora_app_orvane::modelo::detalle {

dastrel_core::verify::Testigo testigo_de(std::vector<dastrel_core::tipos::Cabeza> cabezas) {
    dastrel_core::verify::Testigo testigo;
    for (auto& c : cabezas) (void)testigo.observar(std::move(c));
    return testigo;
}

}  // namespace velmora_app_orvane::modelo::detalle
