#include <gtest/gtest.h>

#include <random>

#include "dastrel_core/banco.hpp"
#include "dastrel_core/compromiso.hpp"
#include "fixtures.hpp"
#include "platform_crypto/crypto.hpp"
#include "platform_record/hex.hpp"

using namespace dastrel_core;
using namespace dastrel_core::banco;
using verify::MotivoRojo;
using verify::VeredictoConstancia;

TEST(Compromiso, OpensOnlyWithTheSameBytesAndSalt) {
    const Hash32 sal = prueba::bytes32(7);
    const Bytes voto{'s', 'i'};
    const Hash32 c = compromiso::comprometer(voto, sal);
    EXPECT_TRUE(compromiso::abrir(c, voto, sal));
    EXPECT_FALSE(compromiso::abrir(c, Bytes{'s', 'j'}, sal));
    Hash32 otra = sal;
    otra[31] ^= 1;
    EXPECT_FALSE(compromiso::abrir(c, voto, otra));
    // Empty bytes commit to the hash of the salt alone.
    EXPECT_EQ(compromiso::comprometer(Bytes{}, sal), platform::crypto::blake3(sal));
}

TEST(Banco, SampleAct) {
    const tipos::Acto a = acto_demo("hola");
    EXPECT_EQ(a, (tipos::Acto{"mesa-de-partes",
                              "ingreso",
                              platform::crypto::blake3("hola"),
                              1783000000,
                              {},
                              {},
                              {}}));
}

TEST(Banco, Scenarios) {
    const BancoDePruebas b = BancoDePruebas::nuevo();
    EXPECT_NE(b.autoridad, b.autoridad_impostora);
    ASSERT_EQ(b.testigo_legitimo.size(), 1u);
    ASSERT_EQ(b.testigo_reescrito.size(), 1u);
    const auto& a = b.testigo_legitimo[0];
    const auto& r = b.testigo_reescrito[0];
    EXPECT_EQ(std::tie(a.serie, a.altura, a.fecha, a.autoridad),
              std::tie(r.serie, r.altura, r.fecha, r.autoridad));
    EXPECT_NE(a.raiz, r.raiz);

    using V = VeredictoConstancia;
    struct Caso {
        Escenario e;
        V esperado;
    };
    const Caso casos[] = {
        {{true, true, Legitimo}, V::Verde(1, 1783000100, 2)},
        {{false, true, Legitimo}, V::Rojo(MotivoRojo::AutoridadAjena)},
        {{true, false, Legitimo}, V::Rojo(MotivoRojo::PruebaRota)},
        {{true, true, Ninguno}, V::Rojo(MotivoRojo::SinTestigo)},
        {{true, true, Reescrito}, V::Rojo(MotivoRojo::Bifurcacion)},
        {{true, true, 200}, V::Rojo(MotivoRojo::Bifurcacion)},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(b.veredicto(c.e), c.esperado)
            << c.e.autoridad_correcta << c.e.acto_genuino << int(c.e.testigo);
    }

    // The tampered hash differs in its first 16 bytes only, each inverted.
    const auto t = b.entradas({true, false, Ninguno});
    for (std::size_t i = 0; i < 32; ++i)
        EXPECT_EQ(t.constancia.hash[i],
                  i < 16 ? static_cast<std::uint8_t>(~b.constancia.hash[i]) : b.constancia.hash[i]);
    EXPECT_TRUE(t.testigos.empty());
    EXPECT_EQ(t.autoridad, b.autoridad);
    // The bench is the same every time.
    EXPECT_EQ(BancoDePruebas::nuevo().constancia, b.constancia);
}

TEST(Banco, WitnessByteNamesItsScenario) {
    const std::pair<std::uint8_t, TestigoEscenario> casos[] = {
        {0, Legitimo}, {1, Ninguno}, {2, Reescrito}, {3, Reescrito}, {255, Reescrito}};
    for (const auto& [byte, cual] : casos) {
        Escenario e;
        e.testigo = byte;
        EXPECT_EQ(e.cual_testigo(), cual) << int(byte);
    }
    EXPECT_EQ(Escenario{}.cual_testigo(), Legitimo);
}

TEST(Banco, AuthorityFromHex) {
    const BancoDePruebas b = BancoDePruebas::nuevo();
    const std::string h = platform::record::hex(b.autoridad);
    std::string mayusculas = h;
    for (char& c : mayusculas) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& bueno : {h, "  " + h + "\n", mayusculas}) {
        auto r = autoridad_desde_hex(bueno);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, b.autoridad);
    }
    const std::string no_hex = "la autoridad tiene caracteres que no son hex";
    const std::pair<std::string, std::string> malos[] = {
        {h.substr(1), "la autoridad debe ser 64 caracteres hex (32 bytes); vinieron 63"},
        {h + "0", "la autoridad debe ser 64 caracteres hex (32 bytes); vinieron 65"},
        {"", "la autoridad debe ser 64 caracteres hex (32 bytes); vinieron 0"},
        {"g" + h.substr(1), no_hex},
        {h.substr(0, 63) + "+", no_hex},
        {h.substr(0, 30) + " " + h.substr(31), no_hex},
        // 64 bytes of text, but fewer characters: the length counts bytes.
        {"ñ" + h.substr(2), no_hex},
    };
    for (const auto& [texto, error] : malos) {
        auto r = autoridad_desde_hex(texto);
        ASSERT_FALSE(r) << texto;
        EXPECT_EQ(r.error(), error);
    }
}

TEST(Banco, WitnessFromBytes) {
    const BancoDePruebas b = BancoDePruebas::nuevo();
    auto vacio = testigo_desde_bytes({});
    ASSERT_TRUE(vacio);
    EXPECT_TRUE(vacio->cabezas.empty());

    // Two different heads of one series and height: only the first is kept.
    const std::vector<tipos::Cabeza> dos{b.testigo_legitimo[0], b.testigo_reescrito[0]};
    Bytes archivo = tipos::serializar_cabezas(dos);
    archivo.push_back(0x55);  // ignored
    auto t = testigo_desde_bytes(archivo);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->cabezas, std::vector<tipos::Cabeza>{b.testigo_legitimo[0]});

    for (std::size_t n = 1; n < archivo.size() - 1; ++n) {
        auto r = testigo_desde_bytes(std::span<const std::uint8_t>(archivo).first(n));
        ASSERT_FALSE(r) << n;
        EXPECT_EQ(r.error(), "el archivo de testigo esta corrupto");
    }
}

TEST(Banco, ReceiptFromBytes) {
    const BancoDePruebas b = BancoDePruebas::nuevo();
    const Bytes bytes = *b.constancia.serializar();
    auto c = constancia_desde_bytes(bytes);
    ASSERT_TRUE(c);
    EXPECT_EQ(*c, b.constancia);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        auto r = constancia_desde_bytes(std::span<const std::uint8_t>(bytes).first(n));
        ASSERT_FALSE(r) << n;
        EXPECT_EQ(r.error(),
                  "el archivo no es una constancia valida: dastrel::constancia :: "
                  "deserializacion fallida");
    }
    std::mt19937 rng(11);
    for (int i = 0; i < 2000; ++i) {
        Bytes basura(rng() % 300);
        for (auto& x : basura) x = static_cast<std::uint8_t>(rng());
        (void)constancia_desde_bytes(basura);
        (void)testigo_desde_bytes(basura);
    }
}
