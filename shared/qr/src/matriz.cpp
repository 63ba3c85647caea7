#include <qrencode.h>

#include <cerrno>
#include <memory>

#include "qr/qr.hpp"
#include "segmentos.hpp"

namespace qr {

namespace {

struct LiberarQr {
    void operator()(QRcode* q) const { QRcode_free(q); }
};

const char* nombre_error(int e) {
    switch (e) {
        case ERANGE:
            return "DataTooLong";
        case EINVAL:
            return "InvalidInput";
        case ENOMEM:
            return "OutOfMemory";
        default:
            return "EncoderError";
    }
}

QRencodeMode modo_del_codificador(segmentos::Modo m) {
    switch (m) {
        case segmentos::Modo::Numerico:
            return QR_MODE_NUM;
        case segmentos::Modo::Alfanumerico:
            return QR_MODE_AN;
        case segmentos::Modo::Byte:
            break;
    }
    return QR_MODE_8;
}

}  // namespace

Result<QrMatriz, std::string> matriz(std::span<const std::uint8_t> bytes) {
    // Far beyond the largest code: refused before the encoder sees an int-sized length.
    int error = bytes.size() > 8192 ? ERANGE : 0;
    std::unique_ptr<QRcode, LiberarQr> q;
    // The cheapest split depends on the widths of the character counts, which grow with the
    // version: each range's split is encoded at the smallest version that holds it, and the
    // smallest code wins. An empty input appends nothing and makes the smallest code, which
    // reads back as the empty text.
    std::vector<segmentos::Segmento> anterior;
    for (int rango = 0; error == 0 && rango < segmentos::RANGOS; ++rango) {
        auto partes = segmentos::partir(bytes, rango);
        if (rango > 0 && partes == anterior) continue;
        std::unique_ptr<QRinput, void (*)(QRinput*)> entrada(QRinput_new2(0, QR_ECLEVEL_M),
                                                             QRinput_free);
        if (!entrada) {
            error = ENOMEM;
            break;
        }
        for (const auto& s : partes)
            if (QRinput_append(entrada.get(), modo_del_codificador(s.modo),
                               static_cast<int>(s.largo), bytes.data() + s.inicio) != 0) {
                error = errno != 0 ? errno : EINVAL;
                break;
            }
        if (error != 0) break;
        errno = 0;
        std::unique_ptr<QRcode, LiberarQr> otro(QRcode_encodeInput(entrada.get()));
        anterior = std::move(partes);
        if (!otro) {
            // Too long for this range's split; another range's may still fit.
            const int e = errno != 0 ? errno : ERANGE;
            if (e != ERANGE) error = e;
            continue;
        }
        if (!q || otro->width < q->width) q = std::move(otro);
    }
    if (!q)
        return platform::record::Err("qr: no codifica (" +
                                     std::string(nombre_error(error != 0 ? error : ERANGE)) +
                                     ") — " + std::to_string(bytes.size()) + " bytes, demasiado");
    QrMatriz m;
    m.ancho = static_cast<std::size_t>(q->width);
    m.modulos.resize(m.ancho * m.ancho);
    for (std::size_t i = 0; i < m.modulos.size(); ++i) m.modulos[i] = q->data[i] & 1;
    return m;
}

}  // namespace qr
