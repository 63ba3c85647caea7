#include <gtest/gtest.h>

#include <random>

#include "dastrel_core/gestion.hpp"
#include "dastrel_core/registro.hpp"
#include "dastrel_core/tipos.hpp"
#include "fixtures.hpp"
#include "platform_crypto/crypto.hpp"

using namespace dastrel_core;
using namespace dastrel_core::tipos;
using gestion::FirmaGuardian;
using gestion::Gestion;
using gestion::Traspaso;
using prueba::bytes32;
using prueba::par;

namespace {

Bytes codificar(const auto& v) {
    platform::record::Writer w;
    v.encode(w);
    return w.take();
}

Constancia una_constancia() {
    Registro r = Registro::nuevo("asamblea", SemillaCadena(bytes32(1)));
    r.delegar(par(2).public_key(), 0, SIN_FIN);
    r.asentar(par(2), prueba::acto("asamblea", 1783000000));
    r.asentar(par(2), prueba::acto("asamblea", 1783000001, 2));
    return *r.constancia(1, r.anclar(1783000100));
}

}  // namespace

TEST(Acto, OptionalFieldsAreEncodedAndDigested) {
    Acto a = prueba::acto("asamblea", 10);
    const Bytes base = codificar(a);
    Acto b = a;
    b.anexo = bytes32(9);
    Acto c = a;
    c.retroactivo = 5;
    const Bytes eb = codificar(b), ec = codificar(c);
    ASSERT_EQ(eb.size(), base.size() + 32);
    ASSERT_EQ(ec.size(), base.size() + 1);
    // The anexo tag sits before the retroactivo tag, which is the last byte of the base.
    EXPECT_EQ(base[base.size() - 2], 0);
    EXPECT_EQ(eb[base.size() - 2], 1);
    EXPECT_EQ(ec[base.size() - 1], 1);
    EXPECT_EQ(ec.back(), 5);
    EXPECT_EQ(a.canonico(), platform::crypto::blake3(base));
    EXPECT_NE(a.canonico(), b.canonico());
    EXPECT_NE(a.canonico(), c.canonico());
}

TEST(Delegacion, DigestIgnoresSignaturesAndHasTheFixedLayout) {
    Delegacion d{par(1).public_key(), "asamblea", 3, 4, {}};
    std::vector<std::uint8_t> m(d.llave.begin(), d.llave.end());
    for (char c : d.serie) m.push_back(static_cast<std::uint8_t>(c));
    m.push_back(0xFF);
    for (std::uint64_t v : {std::uint64_t{3}, std::uint64_t{4}})
        for (int i = 0; i < 8; ++i) m.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    EXPECT_EQ(m.size(), 49 + d.serie.size());
    EXPECT_EQ(d.canonico(), platform::crypto::blake3(m));

    std::vector<Par> g1, g2;
    g1.push_back(par(5));
    g2.push_back(par(6));
    g2.push_back(par(7));
    Delegacion f1 = d.firmar(g1);
    Delegacion f2 = f1.firmar(g2);
    EXPECT_EQ(f1.canonico(), d.canonico());
    ASSERT_EQ(f2.firmas.size(), 2u);
    EXPECT_EQ(f2.firmas[0].llave, par(6).public_key());
    EXPECT_TRUE(verificar_hash(f2.firmas[1].llave, d.canonico(), f2.firmas[1].firma));
}

TEST(Cabeza, DigestLayout) {
    Cabeza c{"asamblea", 7, bytes32(1), bytes32(2), 99, bytes32(3), {}};
    std::vector<std::uint8_t> m(c.serie.begin(), c.serie.end());
    m.push_back(0xFF);
    auto le = [&](std::uint64_t v) {
        for (int i = 0; i < 8; ++i) m.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    le(7);
    m.insert(m.end(), c.raiz.begin(), c.raiz.end());
    m.insert(m.end(), c.cabeza_log.begin(), c.cabeza_log.end());
    le(99);
    m.insert(m.end(), c.autoridad.begin(), c.autoridad.end());
    EXPECT_EQ(m.size(), 113 + c.serie.size());
    EXPECT_EQ(c.canonico(), platform::crypto::blake3(m));
}

TEST(Carga, RoundTripsEveryVariantAndIgnoresTrailingBytes) {
    std::vector<Par> g;
    g.push_back(par(3));
    const std::vector<Carga> cargas = {
        Carga{Delegacion{bytes32(1), "asamblea", 1, SIN_FIN, {}}.firmar(g)},
        Carga{Revocacion{bytes32(1), "asamblea", 50, "perdió la llave"}},
        Carga{ActoAsentado{prueba::acto("asamblea", 5), bytes32(2), {}}},
        Carga{Traspaso::firmar(Gestion{0, {bytes32(4), bytes32(5)}, 2, 7, bytes32(6)}, g)},
    };
    for (std::size_t i = 0; i < cargas.size(); ++i) {
        Bytes b = *cargas[i].serializar();
        EXPECT_EQ(b[0], i);
        auto d = Carga::deserializar(b);
        ASSERT_TRUE(d);
        EXPECT_EQ(*d, cargas[i]);
        b.push_back(0x77);
        EXPECT_EQ(*Carga::deserializar(b), cargas[i]);
    }
    const std::uint8_t variante_4[] = {4};
    auto mala = Carga::deserializar(variante_4);
    ASSERT_FALSE(mala);
    EXPECT_EQ(mala.error(), "dastrel::carga :: deserializacion fallida");
}

TEST(Constancia, RoundTripAndTruncatedSignature) {
    const Constancia c = una_constancia();
    const Bytes b = *c.serializar();
    auto d = Constancia::deserializar(b);
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, c);
    EXPECT_EQ(*d->serializar(), b);
    // The receipt ends with the head's raw signature.
    EXPECT_TRUE(std::equal(c.cabeza.firma.begin(), c.cabeza.firma.end(), b.end() - 64));
    auto corta = Constancia::deserializar(std::span(b).first(b.size() - 1));
    ASSERT_FALSE(corta);
    EXPECT_EQ(corta.error(), "dastrel::constancia :: deserializacion fallida");
}

TEST(Cabeza, ListRoundTrip) {
    Registro r = Registro::nuevo("asamblea", SemillaCadena(bytes32(1)));
    std::vector<Cabeza> cabezas = {r.anclar(1)};
    r.delegar(bytes32(2), 0, 1);
    cabezas.push_back(r.anclar(2));
    auto d = deserializar_cabezas(serializar_cabezas(cabezas));
    ASSERT_TRUE(d);
    EXPECT_EQ(*d, cabezas);
}

// Every decoder, fed every strict prefix of a valid encoding, fails cleanly; random bytes
// never crash it.
TEST(Decoders, PrefixesAndRandomBytes) {
    std::vector<Par> g;
    g.push_back(par(3));
    g.push_back(par(4));
    Acto a = prueba::acto("asamblea", 5);
    a.anexo = bytes32(8);
    a.retroactivo = 300;
    const Constancia c = una_constancia();
    const std::vector<Bytes> validas_carga = {
        *Carga{Delegacion{bytes32(1), "asamblea", 1, SIN_FIN, {}}.firmar(g)}.serializar(),
        *Carga{Revocacion{bytes32(1), "asamblea", 50, "motivo"}}.serializar(),
        *Carga{ActoAsentado{a, bytes32(2), {}}}.serializar(),
        *Carga{Traspaso::firmar(Gestion{0, {bytes32(4), bytes32(5)}, 2, 7, bytes32(6)}, g)}
             .serializar(),
    };
    for (const Bytes& b : validas_carga)
        for (std::size_t n = 0; n < b.size(); ++n)
            ASSERT_FALSE(Carga::deserializar(std::span(b).first(n))) << n;
    const Bytes bc = *c.serializar();
    for (std::size_t n = 0; n < bc.size(); ++n)
        ASSERT_FALSE(Constancia::deserializar(std::span(bc).first(n))) << n;
    const Bytes bh = c.cabeza.serializar();
    for (std::size_t n = 0; n < bh.size(); ++n)
        ASSERT_FALSE(Cabeza::deserializar(std::span(bh).first(n))) << n;
    const std::vector<Cabeza> dos = {c.cabeza, c.cabeza};
    const Bytes bl = serializar_cabezas(dos);
    for (std::size_t n = 0; n < bl.size(); ++n)
        ASSERT_FALSE(deserializar_cabezas(std::span(bl).first(n))) << n;

    std::mt19937 rng(12345);
    for (int i = 0; i < 20000; ++i) {
        Bytes b(rng() % 300);
        for (auto& x : b) x = static_cast<std::uint8_t>(rng());
        (void)Carga::deserializar(b);
        (void)Constancia::deserializar(b);
        (void)Cabeza::deserializar(b);
        (void)deserializar_cabezas(b);
    }
    // A huge declared count must not allocate: a hand-over whose guardian count is 2^63.
    Bytes grande = {3, 0};
    for (int k = 0; k < 9; ++k) grande.push_back(0xFF);
    grande.push_back(0x00);
    EXPECT_FALSE(Carga::deserializar(grande));
}
