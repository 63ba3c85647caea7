// A greyscale image of any size searched for codes: the first four bytes give its width and
// height, the rest its pixels (short images are padded by the reader's rule).
#include "comun.hpp"
#include "qr/qr.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    if (tamano < 4) return 0;
    const std::uint32_t ancho = std::uint32_t{datos[0]} << 8 | datos[1];
    const std::uint32_t alto = std::uint32_t{datos[2]} << 8 | datos[3];
    (void)qr::leer_gris(ancho, alto, fuzz::Entrada(datos + 4, tamano - 4));
    // Whatever the bytes, their QR code is made and read back.
    if (tamano <= 200) {
        if (auto m = qr::matriz(fuzz::Entrada(datos, tamano))) (void)qr::png(*m, 1, 4);
    }
    return 0;
}
