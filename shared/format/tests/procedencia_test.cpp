#include <gtest/gtest.h>

#include <string_view>

#include "format/procedencia.hpp"
#include "platform_crypto/crypto.hpp"

namespace {

using format::procedencia::ErrorProcedencia;
using format::procedencia::verificar_grant;

std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The first 32-byte string, counting up from 2 in the low byte, that is not a curve point.
format::firma::PublicKey32 clave_que_no_es_punto() {
    format::firma::PublicKey32 k{};
    for (int y = 2; y < 256; ++y) {
        k[0] = static_cast<std::uint8_t>(y);
        if (!platform::crypto::ed25519_point_decodes(k)) return k;
    }
    ADD_FAILURE() << "every candidate decoded";
    return k;
}

TEST(VerificarGrant, ValidTamperedAndMalformed) {
    platform::crypto::Seed32 semilla{};
    semilla.fill(7);
    const auto par = platform::crypto::Ed25519Key::from_seed(semilla);
    const auto mensaje = bytes("concesion de prueba");
    const auto firma = par.sign(mensaje);

    EXPECT_TRUE(verificar_grant(par.public_key(), mensaje, firma));

    auto firma_mala = firma;
    firma_mala[0] ^= 1;
    EXPECT_EQ(verificar_grant(par.public_key(), mensaje, firma_mala).error(),
              ErrorProcedencia::FirmaInvalida);
    EXPECT_EQ(verificar_grant(par.public_key(), bytes("otra cosa"), firma).error(),
              ErrorProcedencia::FirmaInvalida);

    semilla.fill(8);
    const auto otro = platform::crypto::Ed25519Key::from_seed(semilla);
    EXPECT_EQ(verificar_grant(otro.public_key(), mensaje, firma).error(),
              ErrorProcedencia::FirmaInvalida);

    EXPECT_EQ(verificar_grant(clave_que_no_es_punto(), mensaje, firma).error(),
              ErrorProcedencia::ClaveMalformada);

    // The identity point written with the sign bit set, and with y = p + 1: no keys, though
    // R = identity with S = 0 satisfies the equation for the point they name.
    format::firma::PublicKey32 identidad_con_signo{};
    identidad_con_signo[0] = 1;
    identidad_con_signo[31] = 0x80;
    format::firma::PublicKey32 sin_reducir;
    sin_reducir.fill(0xFF);
    sin_reducir[0] = 0xEE;
    sin_reducir[31] = 0x7F;
    format::firma::Signature64 identidad_y_cero{};
    identidad_y_cero[0] = 1;
    for (const auto& k : {identidad_con_signo, sin_reducir})
        EXPECT_EQ(verificar_grant(k, mensaje, identidad_y_cero).error(),
                  ErrorProcedencia::ClaveMalformada);
}

}  // namespace
