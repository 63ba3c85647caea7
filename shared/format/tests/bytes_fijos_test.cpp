// Every record of the signed distribution library pinned to the bytes its layout gives,
// written out by hand, with each optional field present and absent; and the messages that
// get signed.
#include <gtest/gtest.h>

#include <string>

#include "format/agente.hpp"
#include "format/cable.hpp"
#include "format/cable_asistente.hpp"
#include "format/cable_trama.hpp"
#include "format/concesion_tejido.hpp"
#include "format/firma.hpp"
#include "format/grafo.hpp"
#include "format/recado.hpp"
#include "format/tipos.hpp"
#include "format/unidad.hpp"
#include "prueba/bytes_fijos.hpp"

using namespace format;
using prueba::fijos::h;
using prueba::fijos::iguales;
using prueba::fijos::lleno;
using prueba::fijos::x;

namespace {

// The record's own writer gives exactly the expected bytes and its reader takes them back.
template <class T>
void fija(const T& valor, const std::string& esperado) {
    auto b = valor.serializar();
    ASSERT_TRUE(b);
    iguales(*b, esperado);
    auto leido = T::deserializar(h(esperado));
    ASSERT_TRUE(leido);
    EXPECT_TRUE(*leido == valor);
}

const auto K1 = lleno<32>(0x11);
const auto K2 = lleno<32>(0x22);
const auto K3 = lleno<32>(0x33);
const auto F = lleno<64>(0x44);

}  // namespace

TEST(BytesFijos, CanalWithItsSignedRoots) {
    const tipos::Canal c{1, "canal", K1, {{1, K2, F}, {300, K3, lleno<64>(0x55)}}};
    // version, nombre, autor, two roots: timestamp, raiz, firma raw.
    fija(c, "01 05 63616e616c" + x(0x11, 32) + "02  01" + x(0x22, 32) + x(0x44, 64) + "ac02" +
                x(0x33, 32) + x(0x55, 64));
}

TEST(BytesFijos, ObjetoAndManifiesto) {
    fija(tipos::Objeto{{0x78}, {K1, K2}}, "01 78  02" + x(0x11, 32) + x(0x22, 32));

    tipos::EntradaApp sin{"app", K1, {1, 2, 3, 4, 5, 300}, std::nullopt, 0, std::nullopt};
    // nombre, objeto, six parameters, referencia_extra, capacidades, concesion.
    const std::string SIN = "03 617070" + x(0x11, 32) + "01 02 03 04 05 ac02  00  00  00";
    tipos::EntradaApp con{"app", K1, {1, 2, 3, 4, 5, 300}, K2, 0x100, K3};
    const std::string CON = "03 617070" + x(0x11, 32) + "01 02 03 04 05 ac02  01" +
                            x(0x22, 32) + "8002  01" + x(0x33, 32);
    fija(tipos::Manifiesto{7, {sin}, std::nullopt, std::nullopt, std::nullopt},
         "07 01" + SIN + "00 00 00");
    fija(tipos::Manifiesto{7, {con, sin}, K1, std::nullopt, K3},
         "07 02" + CON + SIN + "01" + x(0x11, 32) + "00  01" + x(0x33, 32));
    fija(tipos::Manifiesto{7, {}, std::nullopt, K2, std::nullopt}, "07 00  00  01" + x(0x22, 32) + "00");

    fija(tipos::ManifiestoFirmado{K1, K2, F}, x(0x11, 32) + x(0x22, 32) + x(0x44, 64));
}

TEST(BytesFijos, SuperBloqueWithAndWithoutItsSeal) {
    const tipos::SelloEpoca sello{3, 300, K1, 5, K2, K3, F};
    // epoca, gastado, cabeza, entradas, previo, clave, firma.
    const std::string SELLO = "03 ac02" + x(0x11, 32) + "05" + x(0x22, 32) + x(0x33, 32) +
                              x(0x44, 64);
    const std::array<std::uint8_t, 8> magia{'v', 'e', 'l', 'm', 'o', 'r', 'a', '1'};
    // magia, version, valor_a, valor_b, raiz_a, raiz_b, valor_c, valor_d, sello.
    fija(tipos::SuperBloque{magia, 2, 1, 300, K1, std::nullopt, 7, 8, sello},
         "76656c6d6f726131 02 01 ac02  01" + x(0x11, 32) + "00  07 08  01" + SELLO);
    fija(tipos::SuperBloque{magia, 2, 1, 300, std::nullopt, K2, 7, 8, std::nullopt},
         "76656c6d6f726131 02 01 ac02  00  01" + x(0x22, 32) + "07 08  00");
}

TEST(BytesFijos, Configuracion) {
    fija(tipos::Configuracion{1, 300, lleno<20>(0x66)}, "01 ac02" + x(0x66, 20));
}

TEST(BytesFijos, SignatureRecords) {
    fija(firma::CuadernoFirmado{K1, K2, F}, x(0x11, 32) + x(0x22, 32) + x(0x44, 64));
    fija(firma::ConcesionCapacidad{K1, 0x100, K2, F},
         x(0x11, 32) + "8002" + x(0x22, 32) + x(0x44, 64));
    // version, revocations: objetivo, motivo raw, fecha, fecha_opcional, firmas (clave, firma).
    fija(firma::OverlayRevocacion{
             1, {{K1, 7, 300, std::nullopt, {}}, {K2, 0x81, 5, 129, {{K3, F}}}}},
         "01 02" + x(0x11, 32) + "07 ac02 00 00" + x(0x22, 32) + "81 05 01 8101 01" +
             x(0x33, 32) + x(0x44, 64));
}

TEST(BytesFijos, SignedMessages) {
    iguales(grafo::mensaje_a_firmar("abc", 300, K1), "616263 2c01000000000000" + x(0x11, 32));
    iguales(grafo::mensaje_capacidad(K1, 0x100), x(0x11, 32) + "00010000");
    // Tag, version, agent, permissions, detail, from, until.
    const std::string agente = "68616c766f726e652d6167656e742d6772616e74 01";  // "halvorne-agent-grant"
    iguales(agente::mensaje_concesion_agente("ab", 0x102, "d", 300, std::nullopt),
            agente + "02000000 6162 02010000 01000000 64 2c01000000000000 00");
    iguales(agente::mensaje_concesion_agente("ab", 0x102, "d", 300, 5),
            agente + "02000000 6162 02010000 01000000 64 2c01000000000000 01 0500000000000000");
    const std::string unidad = "68616c766f726e652d756e69742d6772616e74 01";  // "halvorne-unit-grant"
    iguales(unidad::mensaje_concesion_unidad("u", 0x800, 300, 5),
            unidad + "01000000 75 00080000 2c01000000000000 01 0500000000000000");
    iguales(unidad::mensaje_concesion_unidad("u", 0x800, 300, std::nullopt),
            unidad + "01000000 75 00080000 2c01000000000000 00");
}

TEST(BytesFijos, AgentAndUnitGrants) {
    // agente, permisos, detalle, desde, hasta, autor, firma.
    fija(agente::ConcesionAgente{"ab", 0x102, "d", 300, std::nullopt, K1, F},
         "02 6162 8202 01 64 ac02 00" + x(0x11, 32) + x(0x44, 64));
    fija(agente::ConcesionAgente{"*", 1, "", 0, 129, K1, F},
         "01 2a 01 00 00 01 8101" + x(0x11, 32) + x(0x44, 64));
    // unidad, capacidades, desde, hasta, autor, firma.
    fija(unidad::ConcesionUnidad{"u", 0x800, 300, 5, K1, F},
         "01 75 8010 ac02 01 05" + x(0x11, 32) + x(0x44, 64));
    fija(unidad::ConcesionUnidad{"u", 0x800, 300, std::nullopt, K1, F},
         "01 75 8010 ac02 00" + x(0x11, 32) + x(0x44, 64));
}

TEST(BytesFijos, FabricGrantBodyThenSignature) {
    const concesion_tejido::CuerpoConcesion cuerpo{1, K1, "a.*", 300, 1783000000, K2};
    // version raw, sujeto, patron, desde, hasta, emisor.
    const std::string CUERPO = "01" + x(0x11, 32) + "03 612e2a  ac02  c0d799d206" + x(0x22, 32);
    fija(concesion_tejido::ConcesionTejido{cuerpo, F}, CUERPO + x(0x44, 64));
    auto id = cuerpo.id();
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, cable::hash(h(CUERPO)));
}

TEST(BytesFijos, QueuedCommandWithEachDestination) {
    using recado::Destino;
    recado::CuerpoRecado cuerpo{1, K1, Destino{Destino::Nombre{"x"}}, "a.b", {0x01, 0x02},
                                300, std::nullopt, K3};
    // version raw, emisor, destino, nombre, datos, contador, referencia_a, referencia_b.
    const std::string RESTO = "03 612e62  02 0102  ac02  00  01" + x(0x33, 32);
    fija(recado::Recado{cuerpo, F}, "01" + x(0x11, 32) + "01 01 78" + RESTO + x(0x44, 64));
    cuerpo.destino = Destino{Destino::Vacio{}};
    fija(recado::Recado{cuerpo, F}, "01" + x(0x11, 32) + "02" + RESTO + x(0x44, 64));
    cuerpo.destino = Destino{Destino::Clave{K2}};
    cuerpo.referencia_a = K2;
    cuerpo.referencia_b = std::nullopt;
    fija(recado::Recado{cuerpo, F}, "01" + x(0x11, 32) + "00" + x(0x22, 32) +
                                        "03 612e62  02 0102  ac02  01" + x(0x22, 32) + "00" +
                                        x(0x44, 64));
}

TEST(BytesFijos, TreesConflictsAndCells) {
    // version, entries: nombre, modo index, hash.
    fija(grafo::Arbol{1, {{"a", grafo::ModoEntrada::Enlace, K1}}}, "01 01  01 61 02" + x(0x11, 32));
    // version, sides and bases as optional terms (modo, hash).
    fija(grafo::ValorConflictuado{1,
                                  {grafo::TerminoConflicto{grafo::ModoEntrada::Submodulo, K1},
                                   std::nullopt},
                                  {grafo::TerminoConflicto{grafo::ModoEntrada::Archivo, K2}}},
         "01 02 01 04" + x(0x11, 32) + "00  01 01 00" + x(0x22, 32));

    const std::vector<grafo::CeldaZiren> celdas{{300, K1, K2, -1, true},
                                                {1, K3, std::nullopt, std::nullopt, false},
                                                {2, K3, std::nullopt, 64, false}};
    // numero, contenido, referencia, desplazamiento (zigzag), marcada.
    const std::string esperado = "03  ac02" + x(0x11, 32) + "01" + x(0x22, 32) + "01 01  01" +
                                 "01" + x(0x33, 32) + "00 00 00" + "02" + x(0x33, 32) +
                                 "00 01 8001 00";
    auto b = grafo::serializar_celdas(celdas);
    ASSERT_TRUE(b);
    iguales(*b, esperado);
    auto leidas = grafo::deserializar_celdas(h(esperado));
    ASSERT_TRUE(leidas);
    EXPECT_EQ(*leidas, celdas);
}

TEST(BytesFijos, AssistantMessages) {
    using cable::MensajeAsistente;
    fija(MensajeAsistente{cable::Consulta{300, "q", {{"a", "bc"}, K1, std::nullopt}}},
         "00 ac02 01 71  02 01 61 02 6263  01" + x(0x11, 32) + "00");
    fija(MensajeAsistente{cable::Consulta{1, "", {{}, std::nullopt, K2}}},
         "00 01 00  00 00 01" + x(0x22, 32));
    // Propuesta: id, accion (index and field), texto, puntaje as 4 bytes LE.
    fija(MensajeAsistente{cable::Propuesta{2, {cable::LanzarApp{300}}, "t", 1.5f}},
         "01 02  00 ac02  01 74  0000c03f");
    fija(MensajeAsistente{cable::Propuesta{2, {cable::CambiarConfiguracion{K1}}, "", 0.0f}},
         "01 02  01" + x(0x11, 32) + "00  00000000");
    fija(MensajeAsistente{cable::Propuesta{2, {cable::InstalarApp{K2}}, "", 0.0f}},
         "01 02  02" + x(0x22, 32) + "00  00000000");
    fija(MensajeAsistente{cable::Propuesta{2, {cable::Notar{"n"}}, "", -2.0f}},
         "01 02  03 01 6e  00  000000c0");
    fija(MensajeAsistente{cable::ErrorAsistente{5, "x"}}, "02 05 01 78");
}

TEST(BytesFijos, WireHeadersBodiesAndPaddedRecord) {
    std::vector<std::uint8_t> b(32, 0xee);
    ASSERT_EQ(cable::escribir_cabecera_cable(b, 7, 0x0102030405060708), 12u);
    iguales(std::span(b).first(12), "4153 0007 0102030405060708");
    ASSERT_EQ(cable::escribir_cabecera_puente(b, 3, 0x1112131415161718, 0x0102, 64), 16u);
    iguales(std::span(b).first(16), "5052 0003 1112131415161718 0102 0040");

    const std::vector<std::uint8_t> cuerpo{0xaa, 0xbb};
    const cable::SolicitudPuente s{5, "ab", "c", cuerpo};
    ASSERT_EQ(cable::escribir_solicitud_puente(b, s), 10u);
    // metodo, L1 big-endian, destino, L2, detalle, cuerpo to the end.
    iguales(std::span(b).first(10), "05 0002 6162 0001 63 aabb");
    // The parsed texts and body point into the bytes read.
    const auto bytes_solicitud = h("05 0002 6162 0001 63 aabb");
    const auto leida = cable::leer_solicitud_puente(bytes_solicitud);
    ASSERT_TRUE(leida);
    EXPECT_EQ(leida->metodo, 5);
    EXPECT_EQ(leida->destino, "ab");
    EXPECT_EQ(leida->detalle, "c");
    EXPECT_EQ(std::vector<std::uint8_t>(leida->cuerpo.begin(), leida->cuerpo.end()), cuerpo);

    const cable::RespuestaPuente r{0x0102, "de", cuerpo};
    ASSERT_EQ(cable::escribir_respuesta_puente(b, r), 8u);
    // estado, L, detalle, cuerpo.
    iguales(std::span(b).first(8), "0102 0002 6465 aabb");
    const auto bytes_respuesta = h("0102 0002 6465 aabb");
    const auto respuesta = cable::leer_respuesta_puente(bytes_respuesta);
    ASSERT_TRUE(respuesta);
    EXPECT_EQ(respuesta->estado, 0x0102);
    EXPECT_EQ(respuesta->detalle, "de");

    // Length as 32-bit LE, the payload, zeros to the next 512.
    const auto registro = cable::componer_registro(cuerpo);
    ASSERT_TRUE(registro);
    iguales(*registro, "02000000 aabb" + x(0x00, 506));
}
