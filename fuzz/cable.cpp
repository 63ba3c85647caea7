// The wire layouts: bridge requests and responses read and written back, and a stream of
// "PR" fragments fed to the assembler.
#include <vector>

#include "comun.hpp"
#include "format/cable_trama.hpp"

namespace cable = format::cable;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    const fuzz::Entrada e(datos, tamano);

    if (auto s = cable::leer_solicitud_puente(e)) {
        std::vector<std::uint8_t> b(tamano);
        const auto n = cable::escribir_solicitud_puente(b, *s);
        fuzz::exigir(n && *n == tamano && b == std::vector<std::uint8_t>(e.begin(), e.end()),
                     "solicitud");
    }
    if (auto r = cable::leer_respuesta_puente(e)) {
        std::vector<std::uint8_t> b(tamano);
        const auto n = cable::escribir_respuesta_puente(b, *r);
        fuzz::exigir(n && *n == tamano && b == std::vector<std::uint8_t>(e.begin(), e.end()),
                     "respuesta");
    }

    // Assembler: the first two bytes size the caller's buffer, then fragments follow, each
    // preceded by its length as two big-endian bytes.
    if (tamano < 2) return 0;
    std::vector<std::uint8_t> destino(std::size_t{datos[0]} << 8 | datos[1]);
    cable::ArmadorPuente armador;
    std::size_t i = 2;
    while (i + 2 <= tamano) {
        const std::size_t n = std::min<std::size_t>(std::size_t{datos[i]} << 8 | datos[i + 1],
                                                     tamano - i - 2);
        const auto r = armador.absorber(e.subspan(i + 2, n), destino);
        if (const auto* c = std::get_if<cable::Completo>(&r))
            fuzz::exigir(c->longitud <= destino.size(), "mensaje mayor que el destino");
        fuzz::exigir(armador.escritos <= destino.size(), "escritos fuera del destino");
        i += 2 + n;
    }
    (void)cable::componer_registro(e);
    return 0;
}
