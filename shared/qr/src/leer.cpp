#define ZX_USE_UTF8 1
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <climits>

#include "qr/qr.hpp"
#include "rejilla.hpp"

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
    // The multi-code search drops grids it found but could not decode. Every grid whose fixed
    // patterns stand is looked for again, and each one the search did not read is decoded from
    // a clean upright copy in pure mode, which reports such a failure. Pure mode is shown only
    // clean copies: the library's pure detector aborts on pictures whose corners merely look
    // like finder patterns.
    auto ya_leido = [&](rejilla::Punto p) {
        const ZXing::PointI punto{static_cast<int>(p.x), static_cast<int>(p.y)};
        return std::any_of(hallados.begin(), hallados.end(), [&](const ZXing::Result& h) {
            return h.isValid() && ZXing::IsInside(punto, h.position());
        });
    };
    const auto rejillas = rejilla::buscar(ancho, alto, gris, ya_leido);
    if (!rejillas.empty()) {
        pistas.setIsPure(true);
        pistas.setTryRotate(false);
        pistas.setTryDownscale(false);
        pistas.setBinarizer(ZXing::Binarizer::FixedThreshold);
    }
    for (const auto& r : rejillas) {
        std::uint32_t lado = 0;
        const auto limpia = rejilla::dibujar(r, lado);
        const ZXing::ImageView vista(limpia.data(), static_cast<int>(lado), static_cast<int>(lado),
                                     ZXing::ImageFormat::Lum);
        ZXing::Result puro = ZXing::ReadBarcode(vista, pistas);
        if (puro.format() != ZXing::BarcodeFormat::None || puro.error())
            hallados.push_back(std::move(puro));
    }
    if (hallados.empty()) return Err(ErrorLectura{ErrorLectura::Tipo::SinCodigo, {}});
    std::vector<std::string> textos;
    textos.reserve(hallados.size());
    for (const auto& h : hallados) {
        if (h.error())
            return Err(ErrorLectura{ErrorLectura::Tipo::Ilegible, nombre_fallo(h.error())});
        // The bytes as the code holds them: what was encoded comes back byte for byte,
        // whether or not it is UTF-8.
        const ZXing::ByteArray& bytes = h.bytes();
        textos.emplace_back(bytes.begin(), bytes.end());
    }
    return textos;
}

}  // namespace qr
