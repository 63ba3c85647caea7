#include <gtest/gtest.h>

#include <algorithm>
#include <random>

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

// The tally's rule as it reads, one step after another: each commitment searches the openings
// from the first, and each item searches the present and the counted lists. Slow, and the
// measure of the real one.
Escrutinio escrutar_a_la_letra(const Votacion& v, const Hash32& p,
                               const std::vector<prueba::IdentityId>& presentes) {
    struct Item {
        Sentido sentido;
        prueba::IdentityId votante;
        bool valido;
    };
    std::vector<Item> items;
    if (const auto* a = v.abierta())
        for (const auto& s : a->sufragios) items.push_back({s.sentido, s.votante, s.valido(p)});
    if (const auto* s = v.secreta())
        for (const auto& c : s->compromisos) {
            Item item{Sentido::AFavor, c.votante, false};
            for (const auto& ap : s->aperturas)
                if (ap.votante == c.votante && ap.abre(p, c.compromiso)) {
                    item = {ap.sentido, c.votante, c.valido()};
                    break;
                }
            items.push_back(item);
        }
    Escrutinio e;
    std::vector<prueba::IdentityId> contados;
    const auto en = [](const auto& lista, const auto& id) {
        return std::find(lista.begin(), lista.end(), id) != lista.end();
    };
    for (const auto& i : items) {
        if (!i.valido || !en(presentes, i.votante) || en(contados, i.votante)) {
            ++e.sin_contar;
        } else {
            contados.push_back(i.votante);
            ++(i.sentido == Sentido::AFavor     ? e.a_favor
               : i.sentido == Sentido::EnContra ? e.en_contra
                                                : e.abstenciones);
        }
    }
    return e;
}

// Where the search order matters: repeated commitments and openings, openings that match no
// commitment, voters who are not present, salts and choices that do not match. Each case gives
// the counts the rule gives, and the rule read step by step gives them too.
TEST(Voto, EscrutinioSecretoEnCasosRevueltos) {
    Comunidad k;
    const Hash32 p = k.propuesta_2;
    const auto &a = k.ana(), &b = k.beto(), &c = k.caro();
    const auto ia = a.identity_id(), ib = b.identity_id(), ic = c.identity_id();
    const auto iz = k.ajeno.identity_id();
    const auto ca = Compromiso::depositar(a, p, Sentido::EnContra, sal(1));
    const auto ca2 = Compromiso::depositar(a, p, Sentido::AFavor, sal(2));
    const auto cb = Compromiso::depositar(b, p, Sentido::AFavor, sal(3));
    const auto cc = Compromiso::depositar(c, p, Sentido::Abstencion, sal(4));
    const auto cz = Compromiso::depositar(k.ajeno, p, Sentido::AFavor, sal(5));
    const Apertura aa{ia, Sentido::EnContra, sal(1)}, aa2{ia, Sentido::AFavor, sal(2)};
    const Apertura ab{ib, Sentido::AFavor, sal(3)}, ac{ic, Sentido::Abstencion, sal(4)};
    const Apertura az{iz, Sentido::AFavor, sal(5)};
    auto ca_rota = ca;
    ca_rota.firma.sigs[0].signature[5] ^= 1;
    // beto's commitment bytes under ana's name and signature: ana's opening cannot open it, and
    // beto's opening is not ana's.
    auto ca_con_bytes_de_beto = ca2;
    ca_con_bytes_de_beto.compromiso = cb.compromiso;
    ca_con_bytes_de_beto.firma = keloma_core::multisig::MultiSignature::create(
        std::span<const prueba::Keypair>(&a, 1), cb.compromiso);
    ASSERT_TRUE(ca_con_bytes_de_beto.valido());
    const auto ca_otra_propuesta =
        Compromiso::depositar(a, k.propuesta_1, Sentido::EnContra, sal(1));
    const std::vector<prueba::IdentityId> ana_beto{ia, ib}, todos{ia, ib, ic};
    struct Caso {
        const char* nombre;
        Secreta secreta;
        std::vector<prueba::IdentityId> presentes;
        Escrutinio esperado;
    };
    const std::vector<Caso> casos = {
        {"el mismo compromiso dos veces, una apertura", {{ca, ca}, {aa}}, todos, {0, 1, 0, 1}},
        {"el mismo compromiso dos veces, dos aperturas", {{ca, ca}, {aa, aa}}, todos, {0, 1, 0, 1}},
        {"dos compromisos de ana, aperturas al revés: cuenta el primer compromiso",
         {{ca, ca2}, {aa2, aa}},
         todos,
         {0, 1, 0, 1}},
        {"dos compromisos de ana en el otro orden", {{ca2, ca}, {aa, aa2}}, todos, {1, 0, 0, 1}},
        {"primero con firma rota: cuenta el repetido válido",
         {{ca_rota, ca}, {aa}},
         todos,
         {0, 1, 0, 1}},
        {"primero sin abrir: cuenta el segundo", {{ca2, ca}, {aa}}, todos, {0, 1, 0, 1}},
        {"aperturas sin compromiso", {{cb}, {aa, ab, ac, az, aa2}}, todos, {1, 0, 0, 0}},
        {"solo aperturas", {{}, {aa, ab, ac}}, todos, {0, 0, 0, 0}},
        {"compromiso de quien no está presente", {{cc, cb}, {ab, ac}}, ana_beto, {1, 0, 0, 1}},
        {"compromiso de un ajeno", {{cz, ca}, {az, aa}}, todos, {0, 1, 0, 1}},
        {"el ajeno presente en la lista", {{cz}, {az}}, {iz}, {1, 0, 0, 0}},
        {"sal equivocada, luego la buena",
         {{ca}, {{ia, Sentido::EnContra, sal(9)}, aa}},
         todos,
         {0, 1, 0, 0}},
        {"la buena, luego sal equivocada",
         {{ca}, {aa, {ia, Sentido::EnContra, sal(9)}}},
         todos,
         {0, 1, 0, 0}},
        {"solo sales equivocadas",
         {{ca, cb}, {{ia, Sentido::EnContra, sal(3)}, {ib, Sentido::AFavor, sal(1)}}},
         todos,
         {0, 0, 0, 2}},
        {"la sal de ana abierta por beto",
         {{ca}, {{ib, Sentido::EnContra, sal(1)}}},
         todos,
         {0, 0, 0, 1}},
        {"los bytes de beto con el nombre de ana",
         {{ca_con_bytes_de_beto}, {ab, aa2}},
         todos,
         {0, 0, 0, 1}},
        {"compromiso sobre otra propuesta", {{ca_otra_propuesta}, {aa}}, todos, {0, 0, 0, 1}},
        {"presentes repetidos", {{ca, cb, ca2}, {aa, ab, aa2}}, {ia, ia, ib, ib}, {1, 1, 0, 1}},
        {"nadie presente", {{ca, cb}, {aa, ab}}, {}, {0, 0, 0, 2}},
        {"todos a la vez",
         {{cz, ca_rota, cc, ca2, cb, ca, cb},
          {ac, {ia, Sentido::AFavor, sal(9)}, aa, az, ab, aa2, ab}},
         ana_beto,
         {2, 0, 0, 5}},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        const Votacion v{caso.secreta};
        EXPECT_EQ(v.escrutar(p, caso.presentes), caso.esperado);
        EXPECT_EQ(escrutar_a_la_letra(v, p, caso.presentes), caso.esperado);
    }
}

// Many votings drawn from a small pool of voters, choices, salts and proposals, so that
// repeats, strays and mismatches meet in every order: the tally gives what the rule read step
// by step gives.
TEST(Voto, EscrutinioIgualALaReglaEnVotacionesAlAzar) {
    Comunidad k;
    const Hash32 p = k.propuesta_2;
    const std::vector<const prueba::Keypair*> votantes{&k.ana(), &k.beto(), &k.caro(), &k.ajeno};
    // Every commitment of the pool signed once: signing is the slow part.
    std::vector<Compromiso> pool;
    std::vector<Apertura> aperturas_pool;
    for (const auto* v : votantes)
        for (std::uint8_t s = 0; s < 3; ++s)
            for (std::uint8_t n = 1; n <= 3; ++n) {
                const auto sentido = static_cast<Sentido>(s);
                pool.push_back(Compromiso::depositar(*v, p, sentido, sal(n)));
                aperturas_pool.push_back({v->identity_id(), sentido, sal(n)});
            }
    auto otra = Compromiso::depositar(k.ana(), k.propuesta_1, Sentido::AFavor, sal(1));
    pool.push_back(otra);
    auto rota = pool[4];
    rota.firma.sigs[0].signature[0] ^= 1;
    pool.push_back(rota);
    std::mt19937 azar(20240537);
    const auto uno_de = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(azar);
    };
    int con_algo_contado = 0;
    for (int ronda = 0; ronda < 1000; ++ronda) {
        Secreta s;
        std::vector<std::size_t> elegidos;
        const std::size_t compromisos = uno_de(8), aperturas = uno_de(10);
        for (std::size_t i = 0; i < compromisos; ++i) {
            elegidos.push_back(uno_de(pool.size()));
            s.compromisos.push_back(pool[elegidos.back()]);
        }
        for (std::size_t i = 0; i < aperturas; ++i) {
            // Half of them the opening of a commitment drawn for this voting (the last two of
            // the pool have none of their own: they take one that does not open them).
            std::size_t cual = uno_de(aperturas_pool.size());
            if (!elegidos.empty() && uno_de(2) == 0)
                cual = std::min(elegidos[uno_de(elegidos.size())], aperturas_pool.size() - 1);
            Apertura a = aperturas_pool[cual];
            // Now and then a salt that opens nothing.
            if (uno_de(6) == 0) a.sal = sal(9);
            s.aperturas.push_back(a);
        }
        std::vector<prueba::IdentityId> presentes;
        for (const auto* v : votantes)
            for (std::size_t veces = uno_de(3); veces > 0; --veces)
                presentes.push_back(v->identity_id());
        const Votacion v{s};
        const auto esperado = escrutar_a_la_letra(v, p, presentes);
        ASSERT_EQ(v.escrutar(p, presentes), esperado) << "ronda " << ronda;
        if (esperado.a_favor + esperado.en_contra + esperado.abstenciones > 0) ++con_algo_contado;
    }
    // The draw reaches the counted side, not only sin_contar.
    EXPECT_GT(con_algo_contado, 400);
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
