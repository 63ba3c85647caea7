#define ZX_USE_UTF8 1
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "qr/qr.hpp"

namespace qr {

using platform::record::Err;

std::string ErrorLectura::texto() const {
    switch (tipo) {
        case Tipo::Abrir:
            return "no se pudo abrir la imagen: " + detalle;
        case Tipo::SinCodigo:
            return "no hay ningún código en esta imagen";
        case Tipo::Ilegible:
            return "hay un código pero está dañado y no se pudo leer: " + detalle;
    }
    return detalle;
}

namespace {

const char* nombre_fallo(const ZXing::Error& e) {
    switch (e.type()) {
        case ZXing::Error::Type::Format:
            return "FormatError";
        case ZXing::Error::Type::Checksum:
            return "ChecksumError";
        case ZXing::Error::Type::Unsupported:
            return "Unsupported";
        case ZXing::Error::Type::None:
            break;
    }
    return "Error";
}

// A finder pattern, module by module: a dark ring, a light ring, a dark 3×3 core.
bool oscuro_en_buscador(std::size_t fila, std::size_t columna) {
    const std::size_t anillo = std::min({fila, columna, 6 - fila, 6 - columna});
    return anillo != 1;
}

// A clean copy of the one upright code a picture holds: its modules sampled from the picture
// and drawn again, 4 pixels each, inside a quiet zone of 4 modules (`lado` pixels a side). Only
// a code whose three finder patterns are all there, module for module, is copied.
std::optional<std::vector<std::uint8_t>> copia_limpia(std::uint32_t ancho, std::uint32_t alto,
                                                      std::span<const std::uint8_t> gris,
                                                      std::uint32_t& lado) {
    auto oscuro = [&](std::uint64_t x, std::uint64_t y) { return gris[y * ancho + x] < 128; };
    std::uint32_t izquierda = ancho, derecha = 0, arriba = alto, abajo = 0;
    for (std::uint32_t y = 0; y < alto; ++y)
        for (std::uint32_t x = 0; x < ancho; ++x)
            if (oscuro(x, y)) {
                izquierda = std::min(izquierda, x);
                derecha = std::max(derecha, x);
                arriba = std::min(arriba, y);
                abajo = std::max(abajo, y);
            }
    if (izquierda > derecha) return std::nullopt;
    const double w = derecha - izquierda + 1.0, h = abajo - arriba + 1.0;
    // The top-left finder's top edge is seven dark modules.
    std::uint32_t borde_superior = 0;
    while (izquierda + borde_superior <= derecha && oscuro(izquierda + borde_superior, arriba))
        ++borde_superior;
    if (borde_superior < 7) return std::nullopt;
    const long n = std::lround(w * 7.0 / borde_superior);
    if (n < 21 || n > 177 || (n - 17) % 4 != 0 || std::abs(w - h) > w / n) return std::nullopt;
    const std::size_t lados = static_cast<std::size_t>(n);
    std::vector<std::uint8_t> modulos(lados * lados);
    for (std::size_t f = 0; f < lados; ++f)
        for (std::size_t c = 0; c < lados; ++c)
            modulos[f * lados + c] =
                oscuro(izquierda + static_cast<std::uint64_t>((c + 0.5) * w / n),
                       arriba + static_cast<std::uint64_t>((f + 0.5) * h / n));
    for (const auto& [f0, c0] :
         {std::pair<std::size_t, std::size_t>{0, 0}, {0, lados - 7}, {lados - 7, 0}})
        for (std::size_t f = 0; f < 7; ++f)
            for (std::size_t c = 0; c < 7; ++c)
                if (bool(modulos[(f0 + f) * lados + c0 + c]) != oscuro_en_buscador(f, c))
                    return std::nullopt;
    constexpr std::size_t ESCALA = 4, BORDE = 4;
    const std::size_t pixeles = (lados + 2 * BORDE) * ESCALA;
    std::vector<std::uint8_t> copia(pixeles * pixeles, 255);
    for (std::size_t f = 0; f < lados; ++f)
        for (std::size_t c = 0; c < lados; ++c)
            if (modulos[f * lados + c])
                for (std::size_t y = 0; y < ESCALA; ++y)
                    std::fill_n(&copia[((BORDE + f) * ESCALA + y) * pixeles + (BORDE + c) * ESCALA],
                                ESCALA, std::uint8_t{0});
    lado = static_cast<std::uint32_t>(pixeles);
    return copia;
}

}  // namespace

Result<std::vector<std::string>, ErrorLectura> leer_gris(std::uint32_t ancho, std::uint32_t alto,
                                                         std::span<const std::uint8_t> gris) {
    const std::uint64_t necesarios = static_cast<std::uint64_t>(ancho) * alto;
    if (ancho == 0 || alto == 0 || gris.size() < necesarios || ancho > INT_MAX || alto > INT_MAX)
        return Err(ErrorLectura{ErrorLectura::Tipo::Abrir,
                                std::to_string(ancho) + "×" + std::to_string(alto) +
                                    " no cierra con " + std::to_string(gris.size()) + " bytes"});
    const ZXing::ImageView imagen(gris.data(), static_cast<int>(ancho), static_cast<int>(alto),
                                  ZXing::ImageFormat::Lum);
    ZXing::DecodeHints pistas;
    pistas.setFormats(ZXing::BarcodeFormat::QRCode);
    pistas.setTryHarder(true);
    // Codes that are found but fail to decode come back too, so that they can be reported.
    pistas.setReturnErrors(true);
    ZXing::Results hallados = ZXing::ReadBarcodes(imagen, pistas);
    std::uint32_t lado = 0;
    if (hallados.empty()) {
        if (auto limpia = copia_limpia(ancho, alto, gris, lado)) {
            // The multi-code reader drops grids it found but could not decode; a picture
            // holding one upright code is read again in pure mode, which reports such a
            // failure. Pure mode is shown only the clean copy: the library's pure detector
            // aborts on pictures whose corners merely look like finder patterns.
            const ZXing::ImageView vista(limpia->data(), static_cast<int>(lado),
                                         static_cast<int>(lado), ZXing::ImageFormat::Lum);
            pistas.setIsPure(true);
            pistas.setTryRotate(false);
            pistas.setTryDownscale(false);
            pistas.setBinarizer(ZXing::Binarizer::FixedThreshold);
            ZXing::Result puro = ZXing::ReadBarcode(vista, pistas);
            if (puro.format() != ZXing::BarcodeFormat::None || puro.error())
                hallados.push_back(std::move(puro));
        }
    }
    if (hallados.empty()) return Err(ErrorLectura{ErrorLectura::Tipo::SinCodigo, {}});
    std::vector<std::string> textos;
    textos.reserve(hallados.size());
    for (const auto& h : hallados) {
        if (h.error())
            return Err(ErrorLectura{ErrorLectura::Tipo::Ilegible, nombre_fallo(h.error())});
        textos.push_back(h.text());
    }
    return textos;
}

}  // namespace qr
