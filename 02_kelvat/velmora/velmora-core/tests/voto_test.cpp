#include <gtest/gtest.h>

#include "fixture.hpp"
#include "velmora_core/voto.hpp"

namespace {

using namespace velmora_core::voto;
using prueba::Comunidad;
using prueba::Hash32;

Hash32 sal(std::uint8_t n) {
    Hash32 s{};
    s.fill(n);
    return s;
}

TEST(Voto, BytesFirmadosYComprometidos) {
    Comunidad k;
    Hash32 p = k.propuesta_1;
    std::array<std::uint8_t, 33> m{};
    std::copy(p.begin(), p.end(), m.begin());
    m[32] = 2;  // en contra: index + 1
    EXPECT_EQ(canonico_voto(p, Sentido::EnContra), format::cable::hash(m));
    auto pre = preimagen_secreta(p, k.ana().identity_id(), Sentido::Abstencion);
    EXPECT_EQ(pre[64], 3);
    EXPECT_TRUE(
        std::equal(pre.begin() + 32, pre.begin() + 64, k.ana().identity_id().bytes.begin()));
    std::vector<std::uint8_t> b(32, 7);
    for (std::uint8_t x : pre) b.push_back(x);
    EXPECT_EQ(b.size(), 97u);
    EXPECT_EQ(comprometer(pre, sal(7)), format::cable::hash(b));
    EXPECT_STREQ(texto(Sentido::AFavor), "a favor");
    EXPECT_STREQ(texto(Sentido::Abstencion), "me abstengo");
}

TEST(Voto, EscrutinioAbierto) {
    Comunidad k;
    const Hash32 p = k.propuesta_1;
    auto a = k.ana();
    auto b = k.beto();
    auto c = k.caro();
    auto alterado = Sufragio::emitir(a, p, Sentido::AFavor);
    alterado.sentido = Sentido::EnContra;
    struct Caso {
        const char* nombre;
        std::vector<Sufragio> sufragios;
        std::vector<prueba::IdentityId> presentes;
        Escrutinio esperado;
    };
    const std::vector<prueba::IdentityId> todos{a.identity_id(), b.identity_id(), c.identity_id()};
    std::vector<Caso> casos = {
        {"vacia", {}, todos, {0, 0, 0, 0}},
        {"uno de cada",
         {Sufragio::emitir(a, p, Sentido::AFavor), Sufragio::emitir(b, p, Sentido::EnContra),
          Sufragio::emitir(c, p, Sentido::Abstencion)},
         todos,
         {1, 1, 1, 0}},
        {"firmado sobre otra propuesta",
         {Sufragio::emitir(a, k.propuesta_2, Sentido::AFavor)},
         todos,
         {0, 0, 0, 1}},
        {"sentido cambiado tras firmar", {alterado}, todos, {0, 0, 0, 1}},
        {"votante no presente",
         {Sufragio::emitir(c, p, Sentido::AFavor)},
         {a.identity_id(), b.identity_id()},
         {0, 0, 0, 1}},
        {"vota dos veces: cuenta la primera",
         {Sufragio::emitir(a, p, Sentido::AFavor), Sufragio::emitir(a, p, Sentido::EnContra)},
         todos,
         {1, 0, 0, 1}},
        {"invalido y luego valido: cuenta el valido",
         {alterado, Sufragio::emitir(a, p, Sentido::EnContra)},
         todos,
         {0, 1, 0, 1}},
        {"ajeno presente en la lista pero con firma valida",
         {Sufragio::emitir(k.ajeno, p, Sentido::AFavor)},
         {k.ajeno.identity_id()},
         {1, 0, 0, 0}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Votacion v{Abierta{caso.sufragios}};
        EXPECT_EQ(v.escrutar(p, caso.presentes), caso.esperado);
    }
}

TEST(Voto, EscrutinioSecreto) {
    Comunidad k;
    const Hash32 p = k.propuesta_2;
    auto a = k.ana();
    auto b = k.beto();
    const auto ia = a.identity_id();
    const auto ib = b.identity_id();
    const std::vector<prueba::IdentityId> todos{ia, ib, k.caro().identity_id()};
    auto ca = Compromiso::depositar(a, p, Sentido::EnContra, sal(1));
    auto cb = Compromiso::depositar(b, p, Sentido::AFavor, sal(2));
    auto cb_mal_firmado = cb;
    cb_mal_firmado.firma.sigs[0].signature[0] ^= 1;
    struct Caso {
        const char* nombre;
        Secreta secreta;
        Escrutinio esperado;
    };
    std::vector<Caso> casos = {
        {"ambos abren bien",
         {{ca, cb}, {{ia, Sentido::EnContra, sal(1)}, {ib, Sentido::AFavor, sal(2)}}},
         {1, 1, 0, 0}},
        {"nunca abierto", {{ca}, {}}, {0, 0, 0, 1}},
        {"abierto con otra sal", {{ca}, {{ia, Sentido::EnContra, sal(9)}}}, {0, 0, 0, 1}},
        {"abierto con otro sentido", {{ca}, {{ia, Sentido::AFavor, sal(1)}}}, {0, 0, 0, 1}},
        {"apertura ajena a su votante", {{ca}, {{ib, Sentido::EnContra, sal(1)}}}, {0, 0, 0, 1}},
        {"primera apertura mala, segunda buena",
         {{ca}, {{ia, Sentido::AFavor, sal(9)}, {ia, Sentido::EnContra, sal(1)}}},
         {0, 1, 0, 0}},
        {"apertura sin compromiso no cambia nada",
         {{}, {{ia, Sentido::EnContra, sal(1)}}},
         {0, 0, 0, 0}},
        {"compromiso con firma rota",
         {{cb_mal_firmado}, {{ib, Sentido::AFavor, sal(2)}}},
         {0, 0, 0, 1}},
        {"dos compromisos del mismo votante: cuenta el primero",
         {{ca, Compromiso::depositar(a, p, Sentido::AFavor, sal(3))},
          {{ia, Sentido::EnContra, sal(1)}, {ia, Sentido::AFavor, sal(3)}}},
         {0, 1, 0, 1}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        Votacion v{caso.secreta};
        EXPECT_TRUE(v.es_secreta());
        EXPECT_EQ(v.escrutar(p, todos), caso.esperado);
    }
    // A commitment made for one proposal does not open for another.
    EXPECT_TRUE(Apertura({ia, Sentido::EnContra, sal(1)}).abre(p, ca.compromiso));
    EXPECT_FALSE(Apertura({ia, Sentido::EnContra, sal(1)}).abre(k.propuesta_1, ca.compromiso));
}

TEST(Voto, CodificacionDeVotaciones) {
    Comunidad k;
    auto a = k.ana();
    Votacion abierta{Abierta{{Sufragio::emitir(a, k.propuesta_1, Sentido::Abstencion)}}};
    Votacion secreta{Secreta{{Compromiso::depositar(a, k.propuesta_2, Sentido::AFavor, sal(4))},
                             {{a.identity_id(), Sentido::AFavor, sal(4)}}}};
    for (const auto* v : {&abierta, &secreta}) {
        platform::record::Writer w;
        codificar(w, *v);
        auto bytes = w.take();
        platform::record::Reader r(bytes);
        auto leida = leer_votacion(r);
        ASSERT_TRUE(leida.has_value());
        EXPECT_EQ(*leida, *v);
        EXPECT_TRUE(r.at_end());
        // Every shorter prefix is refused.
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            platform::record::Reader corto(platform::record::ByteView(bytes.data(), n));
            EXPECT_FALSE(leer_votacion(corto).has_value()) << n;
        }
    }
    // A choice index of 3 and a variant index of 2 are refused.
    platform::record::Writer w;
    codificar(w, abierta);
    auto bytes = w.take();
    bytes[2 + 32] = 3;
    platform::record::Reader r(bytes);
    EXPECT_FALSE(leer_votacion(r).has_value());
    bytes[0] = 2;
    platform::record::Reader r2(bytes);
    EXPECT_FALSE(leer_votacion(r2).has_value());

    Escrutinio e{1, 2, 300, 4};
    platform::record::Writer we;
    codificar(we, e);
    platform::record::Reader re(we.data());
    EXPECT_EQ(*leer_escrutinio(re), e);
}

}  // namespace
