// A receipt token pasted by anyone, and the printable ticket made from what it decodes to.
#include "comun.hpp"
#include "dastrel_mesa/qr.hpp"
#include "dastrel_mesa/ticket.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    const auto c = dastrel_mesa::qr::desde_token(fuzz::texto(fuzz::Entrada(datos, tamano)));
    if (!c) return 0;
    auto t = dastrel_mesa::qr::constancia_token(*c);
    fuzz::exigir(bool(t), "token");
    auto otra = dastrel_mesa::qr::desde_token(*t);
    fuzz::exigir(otra && *otra == *c, "token ida y vuelta");
    (void)dastrel_mesa::ticket::ticket_html(*c, 1);
    return 0;
}
