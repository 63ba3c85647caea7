#include <gtest/gtest.h>

#include <functional>

#include "dastrel_core/registro.hpp"
#include "dastrel_core/verify.hpp"
#include "fixtures.hpp"

using namespace dastrel_core;
using namespace dastrel_core::tipos;
using namespace dastrel_core::verify;
using gestion::Gestion;
using gestion::Traspaso;
using prueba::bytes32;
using prueba::par;
using V = RojoRegistro::Variante;

namespace {

const std::string SERIE = "asamblea";

std::vector<Par> pares(std::initializer_list<std::uint8_t> semillas) {
    std::vector<Par> v;
    for (auto s : semillas) v.push_back(par(s));
    return v;
}

std::vector<Llave32> llaves(std::initializer_list<std::uint8_t> semillas) {
    std::vector<Llave32> v;
    for (auto s : semillas) v.push_back(par(s).public_key());
    return v;
}

Registro nuevo() {
    return Registro::nuevo(SERIE, SemillaCadena(bytes32(1)));
}

// Guardians 11 and 12 (threshold 2) at seq 0, officer 20 delegated for [100, 200] at seq 1.
Registro base() {
    Registro r = nuevo();
    r.gestion_genesis(llaves({11, 12}), 2, 0, pares({11, 12}));
    r.delegar_autorizada(
        Delegacion{par(20).public_key(), SERIE, 100, 200, {}}.firmar(pares({11, 12})));
    return r;
}

// The lawful ledger: base plus one act at seq 2.
Registro bueno() {
    Registro r = base();
    r.asentar(par(20), prueba::acto(SERIE, 150));
    return r;
}

void refirmar(fork_proof::LogFirmado& log, std::size_t i, const Par& p) {
    log.entradas[i].firma = p.sign(log.entradas[i].hash());
}

struct Caso {
    const char* nombre;
    std::function<std::pair<fork_proof::LogFirmado, std::vector<Cabeza>>()> armar;
    V variante;
    std::uint64_t seq;
    const char* debug;
};

std::pair<fork_proof::LogFirmado, std::vector<Cabeza>> sin_cabezas(const Registro& r) {
    return {r.log(), {}};
}

}  // namespace

TEST(Auditoria, EachRuleFailsOnItsOwn) {
    const std::vector<Caso> casos = {
        {"seq no consecutiva",
         [] {
             auto log = bueno().log();
             log.entradas[0].seq = 1;
             return std::pair{log, std::vector<Cabeza>{}};
         },
         V::SeqNoConsecutiva, 0, "SeqNoConsecutiva { seq: 0 }"},
        {"cadena rota",
         [] {
             auto log = bueno().log();
             log.entradas[2].prev[0] ^= 1;
             return std::pair{log, std::vector<Cabeza>{}};
         },
         V::CadenaRota, 2, "CadenaRota { seq: 2 }"},
        {"firma de cadena ajena",
         [] {
             auto log = bueno().log();
             refirmar(log, 2, par(99));
             return std::pair{log, std::vector<Cabeza>{}};
         },
         V::FirmaCadenaInvalida, 2, "FirmaCadenaInvalida { seq: 2 }"},
        {"firma de llave retirada",
         [] {
             // The hand-over names a new chain key, but the ledger goes on signing with the old.
             Registro r = nuevo();
             r.traspasar(Traspaso::firmar(Gestion{0, llaves({11}), 1, 0, par(30).public_key()},
                                          pares({11})));
             r.delegar(par(20).public_key(), 0, 10);
             return sin_cabezas(r);
         },
         V::FirmaDeGestionSaliente, 1, "FirmaDeGestionSaliente { seq: 1 }"},
        {"carga ilegible",
         [] {
             Registro r = bueno();
             const std::uint8_t basura[] = {7, 1, 2};
             r.anexar_bytes(basura);
             return sin_cabezas(r);
         },
         V::CargaIlegible, 3, "CargaIlegible { seq: 3 }"},
        {"firma ajena y carga ilegible en la misma entrada: manda la firma",
         [] {
             Registro r = bueno();
             const std::uint8_t basura[] = {7, 1, 2};
             r.anexar_bytes(basura);
             auto log = r.log();
             refirmar(log, 3, par(99));
             return std::pair{log, std::vector<Cabeza>{}};
         },
         V::FirmaCadenaInvalida, 3, "FirmaCadenaInvalida { seq: 3 }"},
        {"firma de funcionario inválida",
         [] {
             Registro r = base();
             Acto a = prueba::acto(SERIE, 150);
             r.anexar(
                 Carga{ActoAsentado{a, par(20).public_key(), firmar_hash(par(21), a.canonico())}});
             return sin_cabezas(r);
         },
         V::FirmaFuncionarioInvalida, 2, "FirmaFuncionarioInvalida { seq: 2 }"},
        {"acto sin delegación",
         [] {
             Registro r = bueno();
             r.asentar(par(21), prueba::acto(SERIE, 150));
             return sin_cabezas(r);
         },
         V::ActoSinDelegacion, 3, "ActoSinDelegacion { seq: 3 }"},
        {"acto de otra serie sin delegación",
         [] {
             Registro r = bueno();
             r.asentar(par(20), prueba::acto("tesoreria", 150));
             return sin_cabezas(r);
         },
         V::ActoSinDelegacion, 3, "ActoSinDelegacion { seq: 3 }"},
        {"delegación no autorizada",
         [] {
             Registro r = nuevo();
             r.gestion_genesis(llaves({11, 12}), 2, 0, pares({11, 12}));
             r.delegar_autorizada(
                 Delegacion{par(20).public_key(), SERIE, 100, 200, {}}.firmar(pares({11, 13})));
             return sin_cabezas(r);
         },
         V::DelegacionNoAutorizada, 1, "DelegacionNoAutorizada { seq: 1 }"},
        {"delegación sin firmas tras la gestión",
         [] {
             Registro r = nuevo();
             r.gestion_genesis(llaves({11}), 1, 0, pares({11}));
             r.delegar(par(20).public_key(), 0, SIN_FIN);
             return sin_cabezas(r);
         },
         V::DelegacionNoAutorizada, 1, "DelegacionNoAutorizada { seq: 1 }"},
        {"delegación vencida",
         [] {
             Registro r = base();
             r.asentar(par(20), prueba::acto(SERIE, 201));
             return sin_cabezas(r);
         },
         V::DelegacionVencida, 2, "DelegacionVencida { seq: 2 }"},
        {"delegación aún no vigente",
         [] {
             Registro r = base();
             r.asentar(par(20), prueba::acto(SERIE, 99));
             return sin_cabezas(r);
         },
         V::DelegacionVencida, 2, "DelegacionVencida { seq: 2 }"},
        {"delegación revocada: la fecha menor",
         [] {
             Registro r = base();
             r.anexar(Carga{Revocacion{par(20).public_key(), SERIE, 180, "tarde"}});
             r.anexar(Carga{Revocacion{par(20).public_key(), SERIE, 170, "antes"}});
             r.anexar(Carga{Revocacion{par(20).public_key(), SERIE, 190, "futura"}});
             r.asentar(par(20), prueba::acto(SERIE, 185));
             return sin_cabezas(r);
         },
         V::DelegacionRevocada, 5, "DelegacionRevocada { seq: 5, revocada_en: 170 }"},
        {"revocación el mismo día; una delegación nueva no la levanta",
         [] {
             Registro r = nuevo();
             r.delegar(par(20).public_key(), 1782999000, 1783001000);
             r.anexar(Carga{Revocacion{par(20).public_key(), SERIE, 1783000000, ""}});
             for (int i = 0; i < 4; ++i) r.asentar(par(20), prueba::acto(SERIE, 1782999500 + i));
             r.delegar(par(20).public_key(), 1782999000, 1783001000);
             r.asentar(par(20), prueba::acto(SERIE, 1783000000));
             return sin_cabezas(r);
         },
         V::DelegacionRevocada, 7, "DelegacionRevocada { seq: 7, revocada_en: 1783000000 }"},
        {"antedatación",
         [] {
             Registro r = bueno();
             std::vector<Cabeza> cabezas = {r.anclar(160)};  // altura 3
             Cabeza otra_serie = r.anclar(500);
             otra_serie.serie = "otra";
             cabezas.push_back(otra_serie);
             r.asentar(par(20), prueba::acto(SERIE, 150));
             return std::pair{r.log(), cabezas};
         },
         V::Antedatacion, 3, "Antedatacion { seq: 3, timestamp: 150, tope: 160 }"},
        {"gestión inválida",
         [] {
             Registro r = nuevo();
             r.gestion_genesis(llaves({11, 12}), 0, 0, pares({11, 12}));
             return sin_cabezas(r);
         },
         V::GestionInvalida, 0, "GestionInvalida { seq: 0 }"},
        {"gestión con guardián repetido",
         [] {
             Registro r = nuevo();
             r.gestion_genesis(llaves({11, 11}), 1, 0, pares({11}));
             return sin_cabezas(r);
         },
         V::GestionInvalida, 0, "GestionInvalida { seq: 0 }"},
        {"primera época distinta de 0",
         [] {
             Registro r = nuevo();
             r.traspasar(Traspaso::firmar(Gestion{1, llaves({11}), 1, 0, {}}, pares({11})));
             return sin_cabezas(r);
         },
         V::EpocaFueraDeOrden, 0, "EpocaFueraDeOrden { seq: 0 }"},
        {"época repetida",
         [] {
             Registro r = bueno();
             r.traspasar(Traspaso::firmar(Gestion{0, llaves({13}), 1, 0, {}}, pares({11, 12})));
             return sin_cabezas(r);
         },
         V::EpocaFueraDeOrden, 3, "EpocaFueraDeOrden { seq: 3 }"},
        {"traspaso génesis sin umbral propio",
         [] {
             Registro r = nuevo();
             r.gestion_genesis(llaves({11, 12}), 2, 0, pares({11, 11}));
             return sin_cabezas(r);
         },
         V::TraspasoNoAutorizado, 0, "TraspasoNoAutorizado { seq: 0 }"},
        {"traspaso firmado por los entrantes y no por los vigentes",
         [] {
             Registro r = bueno();
             r.traspasar(Traspaso::firmar(Gestion{1, llaves({13, 14}), 2, 0, {}}, pares({13, 14})));
             return sin_cabezas(r);
         },
         V::TraspasoNoAutorizado, 3, "TraspasoNoAutorizado { seq: 3 }"},
    };

    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto [log, cabezas] = c.armar();
        auto res = verificar_registro(log, SERIE, cabezas);
        ASSERT_FALSE(res);
        EXPECT_EQ(res.error().variante, c.variante);
        EXPECT_EQ(res.error().seq, c.seq);
        EXPECT_EQ(texto_debug(res.error()), c.debug);
    }
}

TEST(Auditoria, LawfulLedgers) {
    {
        const fork_proof::LogFirmado vacio{{}, bytes32(5)};
        auto res = verificar_registro(vacio, SERIE, {});
        ASSERT_TRUE(res);
        EXPECT_EQ(*res, (ResumenRegistro{SERIE, 0, 0, 0, 0, {}, bytes32(5), bytes32(5), {}, 0}));
    }
    {
        // Delegation before any management needs no signatures; acts on both edges pass.
        Registro r = nuevo();
        r.delegar(par(20).public_key(), 100, 200);
        r.asentar(par(20), prueba::acto(SERIE, 100));
        r.asentar(par(20), prueba::acto(SERIE, 200));
        auto res = verificar_registro(r.log(), SERIE, {});
        ASSERT_TRUE(res) << texto_debug(res.error());
        EXPECT_EQ(res->actos, 2u);
    }
    {
        // A head covering the act, and a retroactive act after a later head, both pass.
        Registro r = bueno();
        std::vector<Cabeza> cabezas = {r.anclar(160)};
        cabezas[0].altura = 2;  // published before the act at seq 2 ... but not before seq 2
        Acto a = prueba::acto(SERIE, 150);
        a.retroactivo = 1;
        r.asentar(par(20), a);
        auto res = verificar_registro(r.log(), SERIE, cabezas);
        EXPECT_FALSE(res);  // the act at seq 2 is dated 150 < 160 and not retroactive
        EXPECT_EQ(texto_debug(res.error()), "Antedatacion { seq: 2, timestamp: 150, tope: 160 }");
        cabezas[0].altura = 3;
        res = verificar_registro(r.log(), SERIE, cabezas);
        ASSERT_TRUE(res) << texto_debug(res.error());
        EXPECT_EQ(res->actos, 2u);
    }
    {
        // An act dated exactly at the latest published head's date is not back-dated; one
        // second earlier is.
        Registro r = bueno();
        const std::vector<Cabeza> cabezas = {r.anclar(160)};  // altura 3
        Registro antes = bueno();
        r.asentar(par(20), prueba::acto(SERIE, 160));
        auto res = verificar_registro(r.log(), SERIE, cabezas);
        ASSERT_TRUE(res) << texto_debug(res.error());
        EXPECT_EQ(res->actos, 2u);
        antes.asentar(par(20), prueba::acto(SERIE, 159));
        res = verificar_registro(antes.log(), SERIE, cabezas);
        ASSERT_FALSE(res);
        EXPECT_EQ(texto_debug(res.error()), "Antedatacion { seq: 3, timestamp: 159, tope: 160 }");
    }
    {
        // A full life: rotation of the chain key, a second epoch, revocations of others.
        Registro r = bueno();
        const Par k2 = par(40);
        ASSERT_TRUE(r.traspasar_rotando_a(
            Traspaso::firmar(Gestion{1, llaves({13, 14, 15}), 2, 9, k2.public_key()},
                             pares({11, 12})),
            par(40)));
        r.delegar_autorizada(
            Delegacion{par(21).public_key(), "tesoreria", 0, SIN_FIN, {}}.firmar(pares({13, 15})));
        r.anexar(Carga{Revocacion{par(21).public_key(), SERIE, 0, "otra serie"}});
        r.asentar(par(21), prueba::acto("tesoreria", 10));
        r.asentar(par(20), prueba::acto(SERIE, 160));
        auto res = verificar_registro(r.log(), SERIE, {});
        ASSERT_TRUE(res) << texto_debug(res.error());
        const std::vector<std::pair<std::string, std::uint64_t>> por_serie = {{SERIE, 2},
                                                                              {"tesoreria", 1}};
        EXPECT_EQ(*res, (ResumenRegistro{SERIE, 8, 3, 2, 1, por_serie, r.log().autor,
                                         k2.public_key(), 1, 3}));
        // An entry signed by an unrelated key after the rotation.
        auto log = r.log();
        refirmar(log, 7, par(77));
        EXPECT_EQ(texto_debug(verificar_registro(log, SERIE, {}).error()),
                  "FirmaCadenaInvalida { seq: 7 }");
    }
}

TEST(Constancias, Verdicts) {
    Registro r = bueno();
    const Cabeza c = r.anclar(1000);
    const Constancia k = *r.constancia(2, c);
    const Llave32 autoridad = r.par().public_key();
    const std::vector<Cabeza> testigos = {c};

    EXPECT_EQ(verificar_constancia(k, autoridad, testigos), VeredictoConstancia::Verde(2, 1000, 3));
    EXPECT_EQ(verificar_constancia(k, autoridad, {}),
              VeredictoConstancia::Rojo(MotivoRojo::SinTestigo));
    EXPECT_EQ(verificar_constancia(k, bytes32(3), testigos),
              VeredictoConstancia::Rojo(MotivoRojo::AutoridadAjena));
    {
        // The same receipt under a head signed by someone else.
        Registro otro = Registro::nuevo(SERIE, SemillaCadena(bytes32(2)));
        Constancia ajena = k;
        ajena.cabeza.firma = firmar_hash(otro.par(), c.canonico());
        EXPECT_EQ(verificar_constancia(ajena, autoridad, testigos),
                  VeredictoConstancia::Rojo(MotivoRojo::AutoridadAjena));
    }
    {
        Constancia fuera = k;
        fuera.seq = 3;
        EXPECT_EQ(verificar_constancia(fuera, autoridad, testigos),
                  VeredictoConstancia::Rojo(MotivoRojo::FueraDeAltura));
        Constancia rota = k;
        rota.hash[0] ^= 1;
        EXPECT_EQ(verificar_constancia(rota, autoridad, testigos),
                  VeredictoConstancia::Rojo(MotivoRojo::PruebaRota));
    }
    {
        Cabeza otra = c;
        otra.raiz[0] ^= 1;
        std::vector<Cabeza> bifurcados = {otra};
        EXPECT_EQ(verificar_constancia(k, autoridad, bifurcados),
                  VeredictoConstancia::Rojo(MotivoRojo::Bifurcacion));
        bifurcados.push_back(c);
        EXPECT_EQ(verificar_constancia(k, autoridad, bifurcados).verde, true);
    }
    EXPECT_STREQ(texto(MotivoRojo::SinTestigo),
                 "ningún testigo independiente conoce esta cabeza — probablemente inventada");
}

TEST(Testigo, KeepsHeadsAndReportsForks) {
    Registro r = bueno();
    const Cabeza c = r.anclar(1000);
    Testigo t;
    EXPECT_FALSE(t.observar(c));
    EXPECT_FALSE(t.observar(c));
    EXPECT_EQ(t.cabezas.size(), 1u);
    Cabeza otra_fecha = r.anclar(1001);
    EXPECT_FALSE(t.observar(otra_fecha));
    EXPECT_EQ(t.cabezas.size(), 2u);

    Cabeza bifurcada = c;
    bifurcada.raiz = bytes32(1);
    auto f = t.observar(bifurcada);
    ASSERT_TRUE(f);
    EXPECT_EQ(*f, (ForkEnAncla{SERIE, 3, c.raiz, bytes32(1)}));
    EXPECT_EQ(t.cabezas.size(), 2u);

    ForkEnAncla corto{"a\"b\\", 2, {}, bytes32(255)};
    std::string esperado = "ForkEnAncla { serie: \"a\\\"b\\\\\", altura: 2, raiz_previa: [0";
    for (int i = 1; i < 32; ++i) esperado += ", 0";
    esperado += "], raiz_nueva: [255";
    for (int i = 1; i < 32; ++i) esperado += ", 255";
    esperado += "] }";
    EXPECT_EQ(texto_debug(corto), esperado);
}

// Long ledgers spread the signature checks over many batches and threads; the verdict must
// still be the first fault in entry order, whatever batch finds it.
TEST(Auditoria, LongLedgersReportTheFirstFaultInOrder) {
    constexpr std::size_t ANTES = 300, DESPUES = 300;
    const Par k1 = par_desde_semilla(SemillaCadena(bytes32(1)));
    const Par k2 = par(40);
    // base (2 entries), ANTES acts, a rotation to k2, DESPUES acts.
    const auto largo = [&] {
        Registro r = base();
        for (std::size_t i = 0; i < ANTES; ++i) r.asentar(par(20), prueba::acto(SERIE, 150));
        EXPECT_TRUE(r.traspasar_rotando_a(
            Traspaso::firmar(Gestion{1, llaves({13, 14}), 2, 0, k2.public_key()}, pares({11, 12})),
            k2));
        for (std::size_t i = 0; i < DESPUES; ++i) r.asentar(par(20), prueba::acto(SERIE, 160));
        return r.log();
    }();
    const std::size_t rotacion = 2 + ANTES;
    {
        auto res = verificar_registro(largo, SERIE, {});
        ASSERT_TRUE(res) << texto_debug(res.error());
        EXPECT_EQ(res->actos, ANTES + DESPUES);
        EXPECT_EQ(res->llave_vigente, k2.public_key());
    }
    struct Falla {
        const char* nombre;
        std::function<void(fork_proof::LogFirmado&)> romper;
        const char* debug;
    };
    const auto firma_funcionario_mala = [](fork_proof::LogFirmado& log, std::size_t i) {
        auto c = Carga::deserializar(log.entradas[i].datos);
        auto& a = std::get<ActoAsentado>(c->valor);
        a.firma = firmar_hash(par(21), a.acto.canonico());
        log.entradas[i].datos = *c->serializar();
    };
    const std::vector<Falla> fallas = {
        {"dos firmas de cadena malas: vale la primera",
         [](auto& log) {
             refirmar(log, 500, par(99));
             refirmar(log, 77, par(99));
         },
         "FirmaCadenaInvalida { seq: 77 }"},
        {"firma de funcionario antes que una de cadena",
         [&](auto& log) {
             refirmar(log, 450, par(99));
             firma_funcionario_mala(log, 130);
             refirmar(log, 130, k1);  // the chain signature itself is still good
         },
         "FirmaFuncionarioInvalida { seq: 130 }"},
        {"firmada con la llave retirada tras la rotación",
         [&](auto& log) { refirmar(log, rotacion + 200, k1); },
         "FirmaDeGestionSaliente { seq: 502 }"},
        {"firmada con la llave nueva antes de la rotación",
         [&](auto& log) { refirmar(log, rotacion - 5, k2); }, "FirmaCadenaInvalida { seq: 297 }"},
        {"carga ilegible tras una firma mala",
         [&](auto& log) {
             log.entradas[590].datos = {7, 1, 2};
             refirmar(log, 590, k2);
             refirmar(log, 589, par(98));
         },
         "FirmaCadenaInvalida { seq: 589 }"},
    };
    for (const auto& f : fallas) {
        SCOPED_TRACE(f.nombre);
        auto log = largo;
        f.romper(log);
        for (unsigned hilos : {1u, 3u, 0u}) {
            auto res = verificar_registro(log, SERIE, {}, hilos);
            ASSERT_FALSE(res);
            EXPECT_EQ(texto_debug(res.error()), f.debug) << hilos << " hilos";
        }
    }
}
