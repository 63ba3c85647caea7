#include "format/procedencia.hpp"

#include "platform_crypto/crypto.hpp"

namespace format::procedencia {

using platform::record::Err;
using platform::record::Ok;
using platform::record::Result;

Result<void, ErrorProcedencia> verificar_grant(const firma::PublicKey32& clave,
                                               std::span<const std::uint8_t> mensaje,
                                               const firma::Signature64& firma) {
    // The same ordinary check as identities use, key decoding first.
    switch (platform::crypto::ed25519_check(clave, mensaje, firma)) {
        case platform::crypto::Ed25519Verdict::Valid:
            return Ok{};
        case platform::crypto::Ed25519Verdict::KeyNotAPoint:
            return Err(ErrorProcedencia::ClaveMalformada);
        case platform::crypto::Ed25519Verdict::BadSignature:
            break;
    }
    return Err(ErrorProcedencia::FirmaInvalida);
}

}  // namespace format::procedencia
