#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "format/cable_trama.hpp"
#include "robustez.hpp"

namespace {

using namespace format::cable;
using Bytes = std::vector<std::uint8_t>;

Bytes secuencia(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

Bytes fragmento(std::uint16_t tipo, std::uint64_t id, std::uint16_t indice, std::uint16_t total,
                const Bytes& carga = {}) {
    Bytes f(CABECERA_PUENTE);
    f[0] = 'P';
    f[1] = 'R';
    f[2] = static_cast<std::uint8_t>(tipo >> 8);
    f[3] = static_cast<std::uint8_t>(tipo);
    for (int i = 0; i < 8; ++i) f[4 + i] = static_cast<std::uint8_t>(id >> (56 - 8 * i));
    f[12] = static_cast<std::uint8_t>(indice >> 8);
    f[13] = static_cast<std::uint8_t>(indice);
    f[14] = static_cast<std::uint8_t>(total >> 8);
    f[15] = static_cast<std::uint8_t>(total);
    f.insert(f.end(), carga.begin(), carga.end());
    return f;
}

TEST(CabeceraCable, BigEndianLayoutAndShortBuffer) {
    Bytes b(14, 0xEE);
    ASSERT_EQ(escribir_cabecera_cable(b, 0x07, 0x0102030405060708ull), 12u);
    EXPECT_EQ(b, (Bytes{'A', 'S', 0, 7, 1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE}));

    Bytes corto(11, 0xEE);
    EXPECT_FALSE(escribir_cabecera_cable(corto, 1, 1));
    EXPECT_EQ(corto, Bytes(11, 0xEE));
}

TEST(CabeceraPuente, BigEndianLayoutAndShortBuffer) {
    Bytes b(16);
    ASSERT_EQ(escribir_cabecera_puente(b, 3, 0xA1A2A3A4A5A6A7A8ull, 0x0102, 0x0040), 16u);
    EXPECT_EQ(
        b, (Bytes{'P', 'R', 0, 3, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 1, 2, 0, 0x40}));
    Bytes corto(15, 0);
    EXPECT_FALSE(escribir_cabecera_puente(corto, 1, 1, 0, 1));
    EXPECT_EQ(corto, Bytes(15, 0));
}

TEST(TrocearPuente, FragmentCountsAndSizes) {
    struct Caso {
        std::size_t longitud;
        std::vector<std::size_t> tamanos;  // empty: refused
    };
    const std::vector<std::size_t> sesenta_y_cuatro(64, 1416);
    const Caso casos[] = {
        {0, {16}},   {1, {17}}, {1400, {1416}}, {1401, {1416, 17}}, {89600, sesenta_y_cuatro},
        {89601, {}},
    };
    for (const auto& c : casos) {
        const auto datos = secuencia(c.longitud);
        const auto f = trocear_puente(2, 99, datos);
        if (c.tamanos.empty()) {
            EXPECT_FALSE(f) << c.longitud;
            continue;
        }
        ASSERT_TRUE(f) << c.longitud;
        ASSERT_EQ(f->size(), c.tamanos.size()) << c.longitud;
        Bytes unidos;
        for (std::size_t i = 0; i < f->size(); ++i) {
            const auto& fr = (*f)[i];
            EXPECT_EQ(fr.size(), c.tamanos[i]);
            EXPECT_EQ(Bytes(fr.begin(), fr.begin() + 16),
                      fragmento(2, 99, static_cast<std::uint16_t>(i),
                                static_cast<std::uint16_t>(f->size())));
            unidos.insert(unidos.end(), fr.begin() + 16, fr.end());
        }
        EXPECT_EQ(unidos, datos);
    }
}

TEST(ArmadorPuente, NewAssemblerIsInactiveAndZero) {
    const ArmadorPuente a;
    EXPECT_EQ(a, (ArmadorPuente{0, 0, 0, 0, 0, false}));
}

TEST(ArmadorPuente, ReassemblesInOrderContiguously) {
    const auto datos = secuencia(3000);
    const auto f = trocear_puente(1, 42, datos);
    ASSERT_TRUE(f);
    ASSERT_EQ(f->size(), 3u);
    ArmadorPuente a;
    Bytes destino(4000, 0);
    EXPECT_EQ(a.absorber((*f)[0], destino), Absorcion(Pendiente{}));
    EXPECT_EQ(a.absorber((*f)[1], destino), Absorcion(Pendiente{}));
    EXPECT_EQ(a.absorber((*f)[2], destino), Absorcion(Completo{1, 42, 3000}));
    EXPECT_FALSE(a.activo);
    EXPECT_EQ(Bytes(destino.begin(), destino.begin() + 3000), datos);
}

TEST(ArmadorPuente, EmptyMessageIsCompleteAtOnce) {
    ArmadorPuente a;
    Bytes destino;
    EXPECT_EQ(a.absorber(fragmento(3, 5, 0, 1), destino), Absorcion(Completo{3, 5, 0}));
}

TEST(ArmadorPuente, MalformedOrForeignKindsLeaveTheMessageAlone) {
    Bytes destino(100);
    ArmadorPuente a;
    ASSERT_EQ(a.absorber(fragmento(1, 7, 0, 3, {1}), destino), Absorcion(Pendiente{}));
    const ArmadorPuente antes = a;
    auto sin_magia = fragmento(1, 7, 1, 3, {2});
    sin_magia[1] = 'Q';
    auto corto = fragmento(1, 7, 1, 3);
    corto.pop_back();
    const Bytes intrusos[] = {
        fragmento(0, 7, 1, 3, {2}), fragmento(4, 7, 1, 3, {2}), sin_magia, corto, Bytes{},
    };
    for (const auto& f : intrusos) {
        EXPECT_EQ(a.absorber(f, destino), Absorcion(Rechazado{}));
        EXPECT_EQ(a, antes);
    }
    EXPECT_EQ(a.absorber(fragmento(1, 7, 1, 3, {2}), destino), Absorcion(Pendiente{}));
    EXPECT_EQ(a.absorber(fragmento(1, 7, 2, 3, {3}), destino), Absorcion(Completo{1, 7, 3}));
    EXPECT_EQ(Bytes(destino.begin(), destino.begin() + 3), (Bytes{1, 2, 3}));
}

TEST(ArmadorPuente, FragmentsLongerThanOursAreTakenWhileTheBufferHoldsThem) {
    // Another sender may cut its payload in larger pieces: only the buffer bounds the message.
    struct Caso {
        const char* que;
        std::vector<std::size_t> cargas;  // payload length of each fragment, in order
        std::size_t buffer;
        bool cabe;  // the last fragment completes the message; otherwise it overflows
    };
    const Caso casos[] = {
        {"uno de 1401", {CARGA_FRAGMENTO_MAX + 1}, 1401, true},
        {"uno de 64 KiB", {65536}, 65536, true},
        {"largo tras uno corto", {10, 5000}, 5010, true},
        {"largo y corto", {5000, 10}, 5010, true},
        {"mayor que el total de 64 fragmentos", {89601}, 100000, true},
        {"uno de 1401 en 1400", {CARGA_FRAGMENTO_MAX + 1}, 1400, false},
        {"largo que no cabe tras otro", {10, 5000}, 5009, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.que);
        const auto total = static_cast<std::uint16_t>(c.cargas.size());
        Bytes esperado;
        Bytes destino(c.buffer, 0xEE);
        ArmadorPuente a;
        for (std::size_t i = 0; i < c.cargas.size(); ++i) {
            Bytes carga = secuencia(c.cargas[i]);
            for (auto& b : carga) b ^= static_cast<std::uint8_t>(i);
            esperado.insert(esperado.end(), carga.begin(), carga.end());
            const auto r =
                a.absorber(fragmento(2, 77, static_cast<std::uint16_t>(i), total, carga), destino);
            if (i + 1 < c.cargas.size()) {
                EXPECT_EQ(r, Absorcion(Pendiente{})) << i;
            } else if (c.cabe) {
                EXPECT_EQ(r, Absorcion(Completo{2, 77, esperado.size()}));
                EXPECT_EQ(Bytes(destino.begin(), destino.begin() + esperado.size()), esperado);
            } else {
                EXPECT_EQ(r, Absorcion(Desbordado{}));
                EXPECT_FALSE(a.activo);
                // Nothing was written past what the earlier fragments filled.
                const std::size_t antes = esperado.size() - c.cargas.back();
                EXPECT_EQ(Bytes(destino.begin() + antes, destino.end()),
                          Bytes(c.buffer - antes, 0xEE));
            }
        }
    }
}

TEST(ArmadorPuente, InconsistentFragmentsAbandonTheMessage) {
    struct Caso {
        const char* que;
        Bytes intruso;
    };
    const Caso casos[] = {
        {"total 65", fragmento(1, 7, 1, 65)},
        {"total 0", fragmento(1, 7, 1, 0)},
        {"fuera de orden", fragmento(1, 7, 2, 3)},
        {"otro id", fragmento(1, 8, 1, 3)},
        {"otro tipo", fragmento(2, 7, 1, 3)},
        {"otro total", fragmento(1, 7, 1, 4)},
        {"indice mas alla del total", fragmento(1, 7, 3, 3)},
    };
    for (const auto& c : casos) {
        Bytes destino(100);
        ArmadorPuente a;
        ASSERT_EQ(a.absorber(fragmento(1, 7, 0, 3), destino), Absorcion(Pendiente{}));
        EXPECT_EQ(a.absorber(c.intruso, destino), Absorcion(Rechazado{})) << c.que;
        EXPECT_FALSE(a.activo) << c.que;
        // The rightful next fragment is now refused too.
        EXPECT_EQ(a.absorber(fragmento(1, 7, 1, 3), destino), Absorcion(Rechazado{})) << c.que;
    }
}

// A first fragment must announce a total the format allows before it may start a message.
TEST(ArmadorPuente, AFirstFragmentAnnouncingTooManyOrNoFragmentsStartsNothing) {
    for (const std::uint16_t total : {std::uint16_t{65}, std::uint16_t{0}, std::uint16_t{65535}}) {
        Bytes destino(100, 0xEE);
        ArmadorPuente a;
        EXPECT_EQ(a.absorber(fragmento(1, 7, 0, total, {1, 2, 3}), destino), Absorcion(Rechazado{}))
            << total;
        EXPECT_EQ(a, ArmadorPuente{}) << total;
        EXPECT_EQ(destino, Bytes(100, 0xEE)) << total;
        // So nothing follows on from it either.
        EXPECT_EQ(a.absorber(fragmento(1, 7, 1, total, {4}), destino), Absorcion(Rechazado{}))
            << total;

        // Mid-message it abandons the message in progress instead of restarting it.
        ASSERT_EQ(a.absorber(fragmento(1, 7, 0, 3, {9}), destino), Absorcion(Pendiente{}));
        EXPECT_EQ(a.absorber(fragmento(2, 8, 0, total, {5}), destino), Absorcion(Rechazado{}))
            << total;
        EXPECT_FALSE(a.activo) << total;
        EXPECT_EQ(a.absorber(fragmento(1, 7, 1, 3, {9}), destino), Absorcion(Rechazado{})) << total;
    }
}

TEST(ArmadorPuente, IndexZeroRestartsFromScratch) {
    Bytes destino(100);
    ArmadorPuente a;
    ASSERT_EQ(a.absorber(fragmento(1, 7, 0, 3, {9, 9, 9}), destino), Absorcion(Pendiente{}));
    ASSERT_EQ(a.absorber(fragmento(1, 7, 0, 2, {1}), destino), Absorcion(Pendiente{}));
    ASSERT_EQ(a.absorber(fragmento(1, 7, 1, 2, {2}), destino), Absorcion(Completo{1, 7, 2}));
    EXPECT_EQ(destino[0], 1);
    EXPECT_EQ(destino[1], 2);
    ASSERT_EQ(a.absorber(fragmento(2, 8, 0, 2, {5}), destino), Absorcion(Pendiente{}));
    ASSERT_EQ(a.absorber(fragmento(3, 9, 0, 1, {6}), destino), Absorcion(Completo{3, 9, 1}));
}

TEST(ArmadorPuente, SixtyFourFullFragmentsAreTheLargestMessage) {
    const auto datos = secuencia(89600);
    const auto f = trocear_puente(2, 11, datos);
    ASSERT_TRUE(f);
    ArmadorPuente a;
    Bytes destino(200000);
    for (std::size_t i = 0; i + 1 < f->size(); ++i)
        ASSERT_EQ(a.absorber((*f)[i], destino), Absorcion(Pendiente{})) << i;
    EXPECT_EQ(a.absorber(f->back(), destino), Absorcion(Completo{2, 11, 89600}));
    EXPECT_EQ(Bytes(destino.begin(), destino.begin() + 89600), datos);
}

TEST(ArmadorPuente, BufferTooSmallOverflowsAndAbandons) {
    const auto datos = secuencia(2000);
    const auto f = trocear_puente(1, 1, datos);
    ASSERT_TRUE(f);
    ArmadorPuente a;
    Bytes destino(1999);
    EXPECT_EQ(a.absorber((*f)[0], destino), Absorcion(Pendiente{}));
    EXPECT_EQ(a.absorber((*f)[1], destino), Absorcion(Desbordado{}));
    EXPECT_FALSE(a.activo);
    Bytes justo(2000);
    ArmadorPuente b;
    EXPECT_EQ(b.absorber((*f)[0], justo), Absorcion(Pendiente{}));
    EXPECT_EQ(b.absorber((*f)[1], justo), Absorcion(Completo{1, 1, 2000}));
}

TEST(ArmadorPuente, ASmallerBufferMidMessageOverflowsInsteadOfWritingPastIt) {
    const auto f = trocear_puente(1, 1, secuencia(2000));
    ASSERT_TRUE(f);
    ArmadorPuente a;
    Bytes grande(4000);
    ASSERT_EQ(a.absorber((*f)[0], grande), Absorcion(Pendiente{}));
    Bytes chico(10);
    EXPECT_EQ(a.absorber((*f)[1], chico), Absorcion(Desbordado{}));
    EXPECT_EQ(chico, Bytes(10, 0));
}

TEST(ArmadorPuente, PrefixesAndRandomFragmentsNeverCrash) {
    const auto f = trocear_puente(2, 3, secuencia(1500));
    ASSERT_TRUE(f);
    Bytes destino(1600);
    for (std::size_t n = 0; n < 16; ++n) {
        ArmadorPuente a;
        EXPECT_EQ(a.absorber(std::span((*f)[0]).first(n), destino), Absorcion(Rechazado{}));
    }
    // One assembler across all inputs, with a small buffer: mangled fragments of a real
    // message keep it busy, and nothing it reports may lie outside the buffer.
    ArmadorPuente a;
    Bytes chico(64);
    const format_pruebas::Decodificador absorbe = [&](std::span<const std::uint8_t> b) {
        const auto r = a.absorber(b, chico);
        EXPECT_LE(a.escritos, chico.size());
        if (const auto* c = std::get_if<Completo>(&r)) {
            EXPECT_LE(c->longitud, chico.size());
        }
        return !std::holds_alternative<Rechazado>(r);
    };
    format_pruebas::sin_caidas(fragmento(1, 9, 0, 2, {1, 2, 3}), absorbe);
    format_pruebas::sin_caidas(fragmento(1, 9, 1, 2, {4, 5}), absorbe);
}

Bytes escribe_solicitud(const SolicitudPuente& s) {
    Bytes b(5 + s.destino.size() + s.detalle.size() + s.cuerpo.size());
    const auto n = escribir_solicitud_puente(b, s);
    EXPECT_TRUE(n);
    EXPECT_EQ(n.value_or(0), b.size());
    return b;
}

TEST(SolicitudPuente, LayoutAndRoundTripPointIntoTheInput) {
    const Bytes cuerpo{0xDE, 0xAD};
    const SolicitudPuente s{3, "nodo.a", "ñ", cuerpo};
    const auto b = escribe_solicitud(s);
    EXPECT_EQ(b, (Bytes{3, 0, 6, 'n', 'o', 'd', 'o', '.', 'a', 0, 2, 0xC3, 0xB1, 0xDE, 0xAD}));
    const auto l = leer_solicitud_puente(b);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->metodo, 3);
    EXPECT_EQ(l->destino, "nodo.a");
    EXPECT_EQ(l->detalle, "ñ");
    EXPECT_EQ(Bytes(l->cuerpo.begin(), l->cuerpo.end()), cuerpo);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(l->destino.data()), b.data() + 3);
    EXPECT_EQ(l->cuerpo.data(), b.data() + 13);

    const auto minimo = leer_solicitud_puente(Bytes{5, 0, 0, 0, 0});
    ASSERT_TRUE(minimo);
    EXPECT_TRUE(minimo->destino.empty() && minimo->detalle.empty() && minimo->cuerpo.empty());
}

TEST(SolicitudPuente, RefusedInputs) {
    const Bytes casos[] = {
        {0, 0, 0, 0, 0},                 // method 0
        {6, 0, 0, 0, 0},                 // method 6
        {1, 0, 0, 0},                    // four bytes
        {1, 0, 1, 0xFF, 0, 0},           // destination not UTF-8
        {1, 0, 0, 0, 2, 0xC3, 0x28},     // detail not UTF-8
        {1, 0, 3, 'a', 'b', 0, 0},       // destination runs past the end
        {1, 0, 1, 'a', 0, 3, 'x', 'y'},  // detail runs past the end
        {1, 0xFF, 0xFF, 0, 0},           // huge declared length
    };
    for (const auto& c : casos) EXPECT_FALSE(leer_solicitud_puente(c));
}

TEST(SolicitudPuente, WriterRefusesLongTextsAndShortBuffers) {
    const std::string largo(65536, 'x');
    const std::string justo(65535, 'x');
    Bytes b(70000);
    EXPECT_FALSE(escribir_solicitud_puente(b, {1, largo, "", {}}));
    EXPECT_FALSE(escribir_solicitud_puente(b, {1, "", largo, {}}));
    ASSERT_EQ(escribir_solicitud_puente(b, {1, justo, "", {}}), 5u + 65535);
    const auto l = leer_solicitud_puente(std::span(b).first(5 + 65535));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->destino.size(), 65535u);
    Bytes corto(6);
    EXPECT_FALSE(escribir_solicitud_puente(corto, {1, "ab", "", {}}));
    // The method is written as given, even one a reader refuses.
    Bytes cinco(5);
    EXPECT_EQ(escribir_solicitud_puente(cinco, {9, "", "", {}}), 5u);
    EXPECT_EQ(cinco[0], 9);
}

TEST(RespuestaPuente, LayoutRoundTripAndRefusals) {
    const Bytes cuerpo{1, 2, 3};
    Bytes b(4 + 2 + 3);
    ASSERT_EQ(escribir_respuesta_puente(b, {0x01F4, "ok", cuerpo}), 9u);
    EXPECT_EQ(b, (Bytes{0x01, 0xF4, 0, 2, 'o', 'k', 1, 2, 3}));
    const auto l = leer_respuesta_puente(b);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->estado, 500);
    EXPECT_EQ(l->detalle, "ok");
    EXPECT_EQ(Bytes(l->cuerpo.begin(), l->cuerpo.end()), cuerpo);

    const auto vacia = leer_respuesta_puente(Bytes{0, 7, 0, 0});
    ASSERT_TRUE(vacia);
    EXPECT_EQ(vacia->estado, 7);
    EXPECT_TRUE(vacia->detalle.empty() && vacia->cuerpo.empty());

    EXPECT_FALSE(leer_respuesta_puente(Bytes{0, 7, 0}));
    EXPECT_FALSE(leer_respuesta_puente(Bytes{0, 7, 0, 2, 'a'}));
    EXPECT_FALSE(leer_respuesta_puente(Bytes{0, 7, 0, 1, 0x80}));
    Bytes grande(70000);
    EXPECT_FALSE(escribir_respuesta_puente(grande, {1, std::string(65536, 'y'), {}}));
    Bytes corto(5);
    EXPECT_FALSE(escribir_respuesta_puente(corto, {1, "ab", {}}));
}

TEST(SolicitudYRespuesta, EveryPrefixAndRandomBytesNeverCrash) {
    const Bytes cuerpo{7, 7};
    const auto s = escribe_solicitud({2, "dest", "det", cuerpo});
    for (std::size_t n = 0; n < s.size(); ++n) {
        const auto l = leer_solicitud_puente(std::span(s).first(n));
        // Only the body may be cut short; the texts must be whole.
        if (n < 5 + 4 + 3) {
            EXPECT_FALSE(l) << n;
        } else {
            EXPECT_TRUE(l && l->cuerpo.size() == n - 12) << n;
        }
    }
    Bytes r(4 + 3 + 2);
    ASSERT_TRUE(escribir_respuesta_puente(r, {1, "abc", cuerpo}));
    for (std::size_t n = 0; n < 7; ++n) EXPECT_FALSE(leer_respuesta_puente(std::span(r).first(n)));
    // What parses accounts for every input byte.
    format_pruebas::sin_caidas(s, [](std::span<const std::uint8_t> b) {
        const auto l = leer_solicitud_puente(b);
        if (l) {
            EXPECT_EQ(l->destino.size() + l->detalle.size() + l->cuerpo.size() + 5, b.size());
        }
        return l.has_value();
    });
    format_pruebas::sin_caidas(r, [](std::span<const std::uint8_t> b) {
        const auto l = leer_respuesta_puente(b);
        if (l) {
            EXPECT_EQ(l->detalle.size() + l->cuerpo.size() + 4, b.size());
        }
        return l.has_value();
    });
}

TEST(ComponerRegistro, PadsToBlocksOf512) {
    struct Caso {
        std::size_t longitud;
        std::size_t tamano;
    };
    const Caso casos[] = {{0, 512}, {1, 512}, {508, 512}, {509, 1024}, {1020, 1024}, {1021, 1536}};
    for (const auto& c : casos) {
        const auto datos = secuencia(c.longitud);
        const auto r = componer_registro(datos);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->size(), c.tamano) << c.longitud;
        const std::uint32_t n = r->at(0) | (r->at(1) << 8) | (r->at(2) << 16) | (r->at(3) << 24);
        EXPECT_EQ(n, c.longitud);
        EXPECT_EQ(Bytes(r->begin() + 4, r->begin() + 4 + c.longitud), datos);
        for (std::size_t i = 4 + c.longitud; i < r->size(); ++i) ASSERT_EQ(r->at(i), 0);
    }
}

TEST(ComponerRegistro, LengthMustFitThirtyTwoBits) {
    constexpr std::size_t tope = std::numeric_limits<std::uint32_t>::max();
    EXPECT_EQ(tamano_registro(tope), std::optional<std::size_t>(tope + 1 + 512));
    EXPECT_FALSE(tamano_registro(tope + 1));
}

}  // namespace
