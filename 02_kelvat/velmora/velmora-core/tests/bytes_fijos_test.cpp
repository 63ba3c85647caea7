// The assembly records pinned to the bytes their layouts give, written out by hand: the
// convocation (stored and signed forms), the ballots, the assembly file and the minutes.
#include <gtest/gtest.h>

#include <string>

#include "format/cable.hpp"
#include "platform_record/record.hpp"
#include "prueba/bytes_fijos.hpp"
#include "velmora_core/acta.hpp"
#include "velmora_core/asamblea.hpp"
#include "velmora_core/convocatoria.hpp"
#include "velmora_core/voto.hpp"

using namespace velmora_core;
using keloma_core::identity::IdentityId;
using keloma_core::multisig::MultiSignature;
using keloma_core::multisig::SingleSig;
using prueba::fijos::h;
using prueba::fijos::iguales;
using prueba::fijos::lleno;
using prueba::fijos::x;

namespace {

IdentityId id(std::uint8_t b) { return IdentityId{lleno<32>(b)}; }

// One signature: signer, key, then the signature as a byte string of length 64.
MultiSignature una_firma() {
    return MultiSignature{{SingleSig{id(0x05), lleno<32>(0x06), lleno<64>(0x07)}}};
}
const std::string UNA_FIRMA = "01" + x(0x05, 32) + x(0x06, 32) + "40" + x(0x07, 64);

convocatoria::Convocatoria convocatoria_fija() {
    convocatoria::Convocatoria c;
    c.comunidad = id(0x01);
    c.constitucion = lleno<32>(0x02);
    c.convocante = id(0x03);
    c.lugar = "sede";
    c.convocada_en = 1783000000;
    c.se_reune_en = 1783864000;
    c.orden = {{"1", "Cuotas", lleno<32>(0x04), true}, {"2", "Informe", std::nullopt, false}};
    c.quorum = 2;
    return c;
}
// clave, titulo, propuesta (present, then absent), decide.
const std::string PUNTO_1 = "01 31  06 43756f746173  01" + x(0x04, 32) + "01";
const std::string PUNTO_2 = "01 32  07 496e666f726d65  00  00";
// comunidad, constitucion, convocante, lugar, convocada_en, se_reune_en, orden, quorum.
const std::string CONVOCATORIA = x(0x01, 32) + x(0x02, 32) + x(0x03, 32) +
                                 "04 73656465  c0d799d206  c0b5ced206  02" + PUNTO_1 + PUNTO_2 +
                                 "02";

Bytes votacion(const voto::Votacion& v) {
    platform::record::Writer w;
    voto::codificar(w, v);
    return w.take();
}

voto::Votacion leer_votacion(const Bytes& b) {
    platform::record::Reader r(b);
    auto v = voto::leer_votacion(r);
    EXPECT_TRUE(v);
    EXPECT_TRUE(r.at_end());
    return v ? *v : voto::Votacion{};
}

const voto::Votacion ABIERTA{voto::Abierta{{voto::Sufragio{id(0x08), voto::Sentido::EnContra,
                                                           una_firma()}}}};
// index 0, one ballot: votante, sentido 1, firma.
const std::string ABIERTA_BYTES = "00 01" + x(0x08, 32) + "01" + UNA_FIRMA;

const voto::Votacion SECRETA{voto::Secreta{
    {voto::Compromiso{id(0x08), lleno<32>(0x09), MultiSignature{}}},
    {voto::Apertura{id(0x08), voto::Sentido::Abstencion, lleno<32>(0x0a)}}}};
// index 1, one commitment (votante, compromiso, no signature), one opening (votante,
// sentido 2, sal).
const std::string SECRETA_BYTES =
    "01 01" + x(0x08, 32) + x(0x09, 32) + "00  01" + x(0x08, 32) + "02" + x(0x0a, 32);

acta::CuerpoActa cuerpo_fijo() {
    acta::CuerpoActa c;
    c.convocatoria = lleno<32>(0x0d);
    c.constitucion = lleno<32>(0x02);
    c.presentes = {id(0x01), id(0x03)};
    c.quorum = 2;
    c.resultados = {{"1", lleno<32>(0x04), 2, 1, 300, true}};
    c.fecha = 1783867600;
    return c;
}

}  // namespace

TEST(BytesFijos, ConvocatoriaStoredWithItsSignature) {
    const convocatoria::ActaConvocatoria a{convocatoria_fija(), una_firma()};
    iguales(a.serializar(), CONVOCATORIA + UNA_FIRMA);
    auto leida = convocatoria::ActaConvocatoria::deserializar(h(CONVOCATORIA + UNA_FIRMA));
    ASSERT_TRUE(leida);
    EXPECT_EQ(*leida, a);
}

TEST(BytesFijos, ConvocatoriaSigningBytesPutQuorumBeforeTheAgenda) {
    // 64-bit little-endian numbers and lengths; the quorum, then the points.
    const std::string canonico =
        x(0x01, 32) + x(0x02, 32) + x(0x03, 32) + "0400000000000000 73656465" +
        "c06b466a00000000 c09a536a00000000  0200000000000000  0200000000000000" +
        "0100000000000000 31  0600000000000000 43756f746173  01" + x(0x04, 32) + "01" +
        "0100000000000000 32  0700000000000000 496e666f726d65  00  00";
    iguales(convocatoria_fija().canonical_bytes(), canonico);
    EXPECT_EQ(convocatoria_fija().sello(), format::cable::hash(h(canonico)));
}

TEST(BytesFijos, VotacionOpenAndSecret) {
    iguales(votacion(ABIERTA), ABIERTA_BYTES);
    EXPECT_EQ(leer_votacion(h(ABIERTA_BYTES)), ABIERTA);
    iguales(votacion(SECRETA), SECRETA_BYTES);
    EXPECT_EQ(leer_votacion(h(SECRETA_BYTES)), SECRETA);

    platform::record::Writer w;
    voto::codificar(w, voto::Escrutinio{1, 2, 3, 300});
    iguales(w.data(), "01 02 03 ac02");
}

TEST(BytesFijos, VoteMessagesCarryTheChoicePlusOne) {
    const Hash32 p = lleno<32>(0x04);
    EXPECT_EQ(voto::canonico_voto(p, voto::Sentido::AFavor),
              format::cable::hash(h(x(0x04, 32) + "01")));
    const auto pre = voto::preimagen_secreta(p, id(0x08), voto::Sentido::Abstencion);
    iguales(pre, x(0x04, 32) + x(0x08, 32) + "03");
    EXPECT_EQ(voto::comprometer(pre, lleno<32>(0x0a)),
              format::cable::hash(h(x(0x0a, 32) + x(0x04, 32) + x(0x08, 32) + "03")));
}

TEST(BytesFijos, AsambleaFile) {
    Asamblea a;
    a.convocatoria = {convocatoria_fija(), una_firma()};
    a.asistencia = una_firma();
    a.deliberaciones = {{"1", lleno<32>(0x0b), id(0x0c), ABIERTA}, {"2", lleno<32>(0x0e), id(0x0c), SECRETA}};
    // The signed convocation, attendance, then each deliberation: clave, propuesta,
    // proponente, votacion.
    const std::string esperado = CONVOCATORIA + UNA_FIRMA + UNA_FIRMA + "02" + "01 31" +
                                 x(0x0b, 32) + x(0x0c, 32) + ABIERTA_BYTES + "01 32" +
                                 x(0x0e, 32) + x(0x0c, 32) + SECRETA_BYTES;
    iguales(a.serializar(), esperado);
    auto leida = Asamblea::deserializar(h(esperado));
    ASSERT_TRUE(leida);
    EXPECT_EQ(*leida, a);
}

TEST(BytesFijos, ActaStoredAndItsSigningBytes) {
    const acta::ActaAsamblea a{cuerpo_fijo(), una_firma()};
    // convocatoria, constitucion, presentes, quorum, one result (clave, propuesta, three
    // counts, aprobada), fecha, firmas.
    const std::string esperado = x(0x0d, 32) + x(0x02, 32) + "02" + x(0x01, 32) + x(0x03, 32) +
                                 "02  01  01 31" + x(0x04, 32) + "02 01 ac02 01" +
                                 "d0d1ced206" + UNA_FIRMA;
    iguales(a.serializar(), esperado);
    auto leida = acta::ActaAsamblea::deserializar(h(esperado));
    ASSERT_TRUE(leida);
    EXPECT_EQ(*leida, a);

    // Counts, quorum and date as 64-bit LE; the three votes of a result as 32-bit LE.
    const std::string canonico =
        x(0x0d, 32) + x(0x02, 32) + "0200000000000000" + x(0x01, 32) + x(0x03, 32) +
        "0200000000000000  0100000000000000  0100000000000000 31" + x(0x04, 32) +
        "02000000 01000000 2c010000 01  d0a8536a00000000";
    iguales(cuerpo_fijo().canonical_bytes(), canonico);
    EXPECT_EQ(cuerpo_fijo().sello(), format::cable::hash(h(canonico)));
}
