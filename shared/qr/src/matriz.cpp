#include <qrencode.h>

#include <cerrno>
#include <memory>

#include "platform_record/record.hpp"
#include "qr/qr.hpp"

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

}  // namespace

Result<QrMatriz, std::string> matriz(std::span<const std::uint8_t> bytes) {
    const std::string_view texto(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const bool binario =
        texto.find('\0') != std::string_view::npos || !platform::record::is_utf8(texto);
    // Far beyond the largest code: refused before the encoder sees an int-sized length.
    if (bytes.size() > 8192)
        errno = ERANGE;
    else
        errno = 0;
    std::unique_ptr<QRcode, LiberarQr> q;
    if (errno != 0) {
    } else if (bytes.empty()) {
        // The encoder's text and data calls refuse no data, but an empty input makes the
        // smallest code, which reads back as the empty text.
        std::unique_ptr<QRinput, void (*)(QRinput*)> vacio(QRinput_new2(0, QR_ECLEVEL_M),
                                                           QRinput_free);
        if (vacio) q.reset(QRcode_encodeInput(vacio.get()));
    } else if (binario) {
        q.reset(QRcode_encodeData(static_cast<int>(bytes.size()), bytes.data(), 0, QR_ECLEVEL_M));
    } else {
        // The encoder wants a NUL-terminated text; QR_MODE_8 as hint keeps Kanji out and the
        // case-sensitive flag keeps lowercase letters in byte mode.
        const std::string z(texto);
        q.reset(QRcode_encodeString(z.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1));
    }
    if (!q)
        return platform::record::Err("qr: no codifica (" + std::string(nombre_error(errno)) +
                                     ") — " + std::to_string(bytes.size()) + " bytes, demasiado");
    QrMatriz m;
    m.ancho = static_cast<std::size_t>(q->width);
    m.modulos.resize(m.ancho * m.ancho);
    for (std::size_t i = 0; i < m.modulos.size(); ++i) m.modulos[i] = q->data[i] & 1;
    return m;
}

}  // namespace qr
