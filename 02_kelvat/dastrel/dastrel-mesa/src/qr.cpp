#include "dastrel_mesa/qr.hpp"

#include "platform_crypto/crypto.hpp"

namespace dastrel_mesa::qr {

namespace rec = platform::record;
using dastrel_core::tipos::Constancia;

rec::Result<std::string, std::string> constancia_token(const Constancia& constancia) {
    auto bytes = constancia.serializar();
    if (!bytes) return rec::Err(bytes.error());
    return platform::crypto::base64url_encode(*bytes);
}

rec::Result<Constancia, std::string> desde_token(std::string_view token) {
    constexpr std::string_view BLANCOS = " \t\n\r\f\v";
    const auto inicio = token.find_first_not_of(BLANCOS);
    token = inicio == std::string_view::npos
                ? std::string_view{}
                : token.substr(inicio, token.find_last_not_of(BLANCOS) - inicio + 1);
    auto bytes = platform::crypto::base64url_decode(token);
    if (!bytes) return rec::Err(std::string(ERROR_TOKEN));
    return Constancia::deserializar(*bytes);
}

rec::Result<::qr::QrMatriz, std::string> constancia_matriz(const Constancia& constancia) {
    auto bytes = constancia.serializar();
    if (!bytes) return rec::Err(bytes.error());
    return ::qr::matriz(*bytes);
}

}  // namespace dastrel_mesa::qr
