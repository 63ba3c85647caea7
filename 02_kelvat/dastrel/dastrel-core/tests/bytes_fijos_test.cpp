// Every ledger record pinned to the bytes its layout gives, written out by hand: a field
// written in the wrong place or width by both the writer and the reader passes a round trip,
// never these.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dastrel_core/gestion.hpp"
#include "dastrel_core/tipos.hpp"
#include "fixtures.hpp"
#include "platform_crypto/crypto.hpp"
#include "platform_record/hex.hpp"
#include "prueba/bytes_fijos.hpp"

using namespace dastrel_core;
using namespace dastrel_core::tipos;
using gestion::FirmaGuardian;
using gestion::Gestion;
using gestion::Traspaso;
using prueba::bytes32;

namespace {

namespace rec = platform::record;
using prueba::fijos::fija;
using prueba::fijos::h;
using prueba::fijos::iguales;
using prueba::fijos::x;
constexpr auto bytes64 = prueba::fijos::lleno<64>;

const std::string ASAMBLEA = "08 6173616d626c6561";         // "asamblea"
const std::string ACTA = "0d 616374612d6173616d626c6561";  // "acta-asamblea"
const std::string FECHA = "c0d799d206";                    // 1783000000

Acto acto_base() {
    Acto a;
    a.serie = "asamblea";
    a.tipo = "acta-asamblea";
    a.contenido = bytes32(0x11);
    a.fecha = 1783000000;
    a.referencias = {bytes32(0x22)};
    return a;
}
// serie, tipo, contenido, fecha, one reference; then the two options.
const std::string ACTO_BASE = ASAMBLEA + ACTA + x(0x11, 32) + FECHA + "01" + x(0x22, 32);

Cabeza cabeza() {
    return Cabeza{"asamblea", 300, bytes32(0x11), bytes32(0x22), 1783000000, bytes32(0x33),
                  bytes64(0x44)};
}
// serie, altura 300, raiz, cabeza_log, fecha, autoridad, firma raw.
const std::string CABEZA = ASAMBLEA + "ac02" + x(0x11, 32) + x(0x22, 32) + FECHA +
                           x(0x33, 32) + x(0x44, 64);

Gestion gestion_de(std::optional<Llave32> llave) {
    return Gestion{1, {bytes32(0xa1), bytes32(0xa2), bytes32(0xa3)}, 2, 1783000000, llave};
}
// epoca, three guardians, umbral 2, marca; then the option.
const std::string GESTION =
    "01 03" + x(0xa1, 32) + x(0xa2, 32) + x(0xa3, 32) + "02" + FECHA;

}  // namespace

TEST(BytesFijos, ActoWithAndWithoutEachOption) {
    Acto a = acto_base();
    fija(a, ACTO_BASE + "00 00");
    EXPECT_EQ(a.canonico(), platform::crypto::blake3(h(ACTO_BASE + "00 00")));

    Acto con_anexo = a;
    con_anexo.anexo = bytes32(0x33);
    fija(con_anexo, ACTO_BASE + "01" + x(0x33, 32) + "00");

    Acto retroactivo = a;
    retroactivo.retroactivo = 129;
    fija(retroactivo, ACTO_BASE + "00 01 8101");

    Acto ambos = con_anexo;
    ambos.retroactivo = 5;
    fija(ambos, ACTO_BASE + "01" + x(0x33, 32) + "01 05");
    EXPECT_EQ(ambos.canonico(), platform::crypto::blake3(h(ACTO_BASE + "01" + x(0x33, 32) + "0105")));
}

TEST(BytesFijos, ActoAsentadoSignatureIsRaw) {
    fija(ActoAsentado{acto_base(), bytes32(0x55), bytes64(0x66)},
         ACTO_BASE + "00 00" + x(0x55, 32) + x(0x66, 64));
}

TEST(BytesFijos, DelegacionRevocacionAndGuardianSignature) {
    fija(FirmaGuardian{bytes32(0x77), bytes64(0x88)}, x(0x77, 32) + x(0x88, 64));
    // llave, serie, desde 5, hasta 2^64-1, one guardian signature.
    const Delegacion d{bytes32(0x11), "asamblea", 5, SIN_FIN,
                       {FirmaGuardian{bytes32(0x77), bytes64(0x88)}}};
    fija(d, x(0x11, 32) + ASAMBLEA + "05 ffffffffffffffffff01 01" + x(0x77, 32) + x(0x88, 64));
    fija(Delegacion{bytes32(0x11), "asamblea", 0, 1, {}}, x(0x11, 32) + ASAMBLEA + "00 01 00");
    // llave, serie, revocada_en 129, motivo "x".
    fija(Revocacion{bytes32(0x11), "asamblea", 129, "x"}, x(0x11, 32) + ASAMBLEA + "8101 01 78");
}

TEST(BytesFijos, GestionWithAndWithoutIncomingKeyAndItsDigest) {
    fija(gestion_de(std::nullopt), GESTION + "00");
    fija(gestion_de(bytes32(0xc1)), GESTION + "01" + x(0xc1, 32));

    // Digest order: epoca, umbral, marca (8 bytes LE each), the keys, the option.
    const std::string digerido = "0100000000000000 0200000000000000 c06b466a00000000" +
                                 x(0xa1, 32) + x(0xa2, 32) + x(0xa3, 32);
    EXPECT_EQ(gestion_de(std::nullopt).canonico(), platform::crypto::blake3(h(digerido + "00")));
    EXPECT_EQ(gestion_de(bytes32(0xc1)).canonico(),
              platform::crypto::blake3(h(digerido + "01" + x(0xc1, 32))));

    fija(Traspaso{gestion_de(std::nullopt), {FirmaGuardian{bytes32(0x77), bytes64(0x88)}}},
         GESTION + "00 01" + x(0x77, 32) + x(0x88, 64));
}

TEST(BytesFijos, CargaVariantIndexThenTheRecord) {
    struct Caso {
        Carga carga;
        std::string esperado;
    };
    const Caso casos[] = {
        {Carga{Delegacion{bytes32(0x11), "asamblea", 0, 1, {}}},
         "00" + x(0x11, 32) + ASAMBLEA + "00 01 00"},
        {Carga{Revocacion{bytes32(0x11), "asamblea", 129, "x"}},
         "01" + x(0x11, 32) + ASAMBLEA + "8101 01 78"},
        {Carga{ActoAsentado{acto_base(), bytes32(0x55), bytes64(0x66)}},
         "02" + ACTO_BASE + "00 00" + x(0x55, 32) + x(0x66, 64)},
        {Carga{Traspaso{gestion_de(bytes32(0xc1)), {}}}, "03" + GESTION + "01" + x(0xc1, 32) + "00"},
    };
    for (const auto& c : casos) {
        auto b = c.carga.serializar();
        ASSERT_TRUE(b);
        iguales(*b, c.esperado);
        auto leida = Carga::deserializar(h(c.esperado));
        ASSERT_TRUE(leida);
        EXPECT_EQ(*leida, c.carga);
    }
}

TEST(BytesFijos, CabezaAndItsDigest) {
    fija(cabeza(), CABEZA);
    iguales(cabeza().serializar(), CABEZA);
    // serie, 0xFF, altura LE, raiz, cabeza_log, fecha LE, autoridad: no signature.
    const std::string digerido = "6173616d626c6561 ff 2c01000000000000" + x(0x11, 32) +
                                 x(0x22, 32) + "c06b466a00000000" + x(0x33, 32);
    EXPECT_EQ(cabeza().canonico(), platform::crypto::blake3(h(digerido)));

    // A witness file: the count, then each head.
    const std::vector<Cabeza> dos{cabeza(), cabeza()};
    iguales(serializar_cabezas(dos), "02" + CABEZA + CABEZA);
    auto leidas = deserializar_cabezas(h("02" + CABEZA + CABEZA));
    ASSERT_TRUE(leidas);
    EXPECT_EQ(*leidas, dos);
}

TEST(BytesFijos, ConstanciaWithItsProofAndHead) {
    const Constancia c{"asamblea", 1, bytes32(0x99),
                       {merkle::PasoMerkle{bytes32(0xaa), true},
                        merkle::PasoMerkle{bytes32(0xbb), false}},
                       cabeza()};
    // serie, seq, hash, two steps (sibling, side byte), the head inline.
    const std::string esperado = ASAMBLEA + "01" + x(0x99, 32) + "02" + x(0xaa, 32) + "01" +
                                 x(0xbb, 32) + "00" + CABEZA;
    fija(c, esperado);
    auto b = c.serializar();
    ASSERT_TRUE(b);
    iguales(*b, esperado);
}
