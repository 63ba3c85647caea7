// A PNG handed to the QR reader: decoded, then searched for codes.
#include "comun.hpp"
#include "qr/qr.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    if (auto r = qr::leer_png(fuzz::Entrada(datos, tamano)); !r) (void)r.error().texto();
    return 0;
}
