#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <system_error>

#include "dastrel_core/registro.hpp"
#include "dastrel_mesa/persist.hpp"
#include "directorio.hpp"

using namespace dastrel_mesa::persist;
using dastrel_core::Par;
using dastrel_core::Registro;

namespace fs = std::filesystem;

namespace {

using prueba::b32;

Bytes semilla_de(std::uint8_t b) {
    const Hash32 s = b32(b);
    return Bytes(s.begin(), s.end());
}

// A ledger with a delegation and two acts under the chain seed 1.
Registro ejemplo() {
    Registro r = Registro::nuevo("mesa-de-partes", SemillaCadena(b32(1)));
    const Par oficial = Par::from_seed(b32(2));
    r.delegar(oficial.public_key(), 0, dastrel_core::tipos::SIN_FIN);
    for (std::uint8_t i = 0; i < 2; ++i) {
        dastrel_core::tipos::Acto a{
            "mesa-de-partes", "ingreso", b32(i), 1783000000u + i, {}, {}, {}};
        r.asentar(oficial, a);
    }
    return r;
}

Bytes codificar(const EstadoRegistro& e) {
    platform::record::Writer w;
    e.encode(w);
    return w.take();
}

class Persist : public prueba::ConDirectorio {};

}  // namespace

TEST_F(Persist, SavedLedgerLoadsBackWhole) {
    const Registro r = ejemplo();
    auto g = guardar_registro(dir, SemillaCadena(b32(1)), r);
    ASSERT_TRUE(g) << g.error();
    auto c = cargar_registro(dir);
    ASSERT_TRUE(c) << c.error();
    EXPECT_EQ(c->serie(), r.serie());
    EXPECT_EQ(c->log(), r.log());
    EXPECT_EQ(c->par().public_key(), r.par().public_key());
    // The file holds the chain seed: private file in a private directory, nothing left beside.
    EXPECT_EQ(permisos(dir / NOMBRE_ESTADO), 0600u);
    EXPECT_EQ(permisos(dir), 0700u);
    EXPECT_EQ(contar(dir), 1);
}

TEST_F(Persist, FileLayoutAndRewrite) {
    Registro r = ejemplo();
    const EstadoRegistro e = EstadoRegistro::desde_registro(SemillaCadena(b32(1)), r);
    ASSERT_TRUE(escribir_estado(dir, e));
    const Bytes archivo = leer(dir / NOMBRE_ESTADO);
    EXPECT_EQ(archivo, codificar(e));
    // The seed first, raw; then the series with its length.
    EXPECT_EQ(Bytes(archivo.begin(), archivo.begin() + 32), semilla_de(1));
    EXPECT_EQ(archivo[32], 14);
    EXPECT_EQ(std::string(archivo.begin() + 33, archivo.begin() + 47), "mesa-de-partes");

    // A later write replaces the file whole.
    r.delegar(b32(7), 0, 1);
    ASSERT_TRUE(guardar_registro(dir, SemillaCadena(b32(1)), r));
    auto leido = leer_estado(dir);
    ASSERT_TRUE(leido);
    EXPECT_EQ(leido->entradas.size(), 4u);
    EXPECT_EQ(leido->entradas.back(), EntradaPersistida::desde(r.entradas().back()));
    EXPECT_EQ(leido->entradas.back().entrada(), r.entradas().back());
    EXPECT_EQ(contar(dir), 1);
}

TEST_F(Persist, ReadRefusals) {
    auto falta = leer_estado(dir);
    ASSERT_FALSE(falta);
    EXPECT_EQ(falta.error(), "no hay registro en " + dir.string());

    escribir(dir / NOMBRE_ESTADO, {0x13, 0x99, 0x02});
    auto corrupto = leer_estado(dir);
    ASSERT_FALSE(corrupto);
    EXPECT_EQ(corrupto.error(), "estado corrupto");

    // Another seed in the same file is not the chain key's.
    EstadoRegistro e = EstadoRegistro::desde_registro(SemillaCadena(b32(1)), ejemplo());
    e.semilla = SemillaCadena(b32(9));
    ASSERT_TRUE(escribir_estado(dir, e));
    auto ajena = cargar_registro(dir);
    ASSERT_FALSE(ajena);
    EXPECT_EQ(ajena.error(), "la semilla no corresponde a la llave de cadena vigente");
}

TEST_F(Persist, FailedWriteLeavesNoTemporaryFile) {
    // A directory where the state file goes: the rename fails after the temporary is written.
    fs::create_directories(dir / NOMBRE_ESTADO);
    escribir(dir / NOMBRE_ESTADO / "dentro", {1, 2, 3});
    auto r = guardar_registro(dir, SemillaCadena(b32(1)), ejemplo());
    ASSERT_FALSE(r);
    // The system's own description of the failed rename, naming the file.
    EXPECT_EQ(r.error(),
              (dir / NOMBRE_ESTADO).string() + ": " + std::system_category().message(EISDIR));
    EXPECT_EQ(contar(dir), 1);
    EXPECT_EQ(leer(dir / NOMBRE_ESTADO / "dentro"), (Bytes{1, 2, 3}));
}

TEST_F(Persist, TrailingBytesAreIgnored) {
    Bytes archivo = codificar(EstadoRegistro::desde_registro(SemillaCadena(b32(1)), ejemplo()));
    archivo.push_back(0xff);
    escribir(dir / NOMBRE_ESTADO, archivo);
    EXPECT_TRUE(cargar_registro(dir));
}

TEST(EstadoRegistro, EveryPrefixRefusedAndRandomBytesNeverCrash) {
    const Bytes buena = codificar(EstadoRegistro::desde_registro(SemillaCadena(b32(1)), ejemplo()));
    for (std::size_t n = 0; n < buena.size(); ++n) {
        platform::record::Reader r(std::span<const std::uint8_t>(buena).first(n));
        EXPECT_FALSE(EstadoRegistro::decode(r)) << n;
    }
    std::mt19937 rng(7);
    for (int i = 0; i < 2000; ++i) {
        Bytes b(rng() % 200);
        for (auto& x : b) x = static_cast<std::uint8_t>(rng());
        platform::record::Reader r(b);
        (void)EstadoRegistro::decode(r);
    }
    // A huge declared entry count with nothing behind it.
    Bytes enorme(32 + 1 + 32, 0);
    for (int i = 0; i < 9; ++i) enorme.push_back(0xff);
    enorme.push_back(0x01);
    platform::record::Reader r(enorme);
    EXPECT_FALSE(EstadoRegistro::decode(r));
}

TEST_F(Persist, OfficerSeeds) {
    escribir(dir / "claves" / "ana.seed", semilla_de(5));
    escribir(dir / "claves" / "corta.seed", Bytes(31, 1));
    escribir(dir / "claves" / "larga.seed", Bytes(33, 1));

    auto s = leer_semilla_funcionario(dir, "ana");
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->bytes(), b32(5));
    // The officer's key is that of the hash of the seed, not of the seed itself.
    auto k = pubkey_funcionario(dir, "ana");
    ASSERT_TRUE(k);
    EXPECT_EQ(*k, dastrel_core::par_desde_semilla(SemillaCadena(b32(5))).public_key());
    EXPECT_NE(*k, Par::from_seed(b32(5)).public_key());

    struct Caso {
        std::string nombre;
        std::string error;
    };
    const Caso casos[] = {
        {"corta", "semilla de funcionario invalida"},
        // A longer file is refused as it is read, naming it.
        {"larga", "semilla de funcionario invalida: " + (dir / "claves" / "larga.seed").string() +
                      ": pasa de 32 bytes"},
        {"beto", "no hay llave para funcionario \"beto\" (usa `dastrel keygen`)"},
        {"di\"ego", "no hay llave para funcionario \"di\\\"ego\" (usa `dastrel keygen`)"},
        {"a\\b", "nombre de funcionario inválido: \"a\\\\b\""},
        {"../mesa/claves/ana", "nombre de funcionario inválido: \"../mesa/claves/ana\""},
        {"..", "nombre de funcionario inválido: \"..\""},
        {"", "nombre de funcionario inválido: \"\""},
        {"a\nb", "nombre de funcionario inválido: \"a\\nb\""},
    };
    for (const auto& c : casos) {
        auto r = leer_semilla_funcionario(dir, c.nombre);
        ASSERT_FALSE(r) << c.nombre;
        EXPECT_EQ(r.error(), c.error);
        auto p = pubkey_funcionario(dir, c.nombre);
        ASSERT_FALSE(p);
        EXPECT_EQ(p.error(), c.error);
    }
}

TEST_F(Persist, ListingKeepsOnlyWholeSeedsSortedByName) {
    EXPECT_TRUE(listar_funcionarios(dir).empty());
    const Bytes semilla = semilla_de(3);
    escribir(dir / "claves" / "ab.seed", semilla);
    escribir(dir / "claves" / "a.seed", semilla_de(4));
    escribir(dir / "claves" / "b.c.seed", semilla);
    escribir(dir / "claves" / "corta.seed", Bytes(31, 1));
    escribir(dir / "claves" / "MAYUS.SEED", semilla);
    escribir(dir / "claves" / "notas.txt", semilla);
    escribir(dir / "claves" / "sin-extension", semilla);
    escribir(dir / "claves" / "\xff\xfe.seed", semilla);
    fs::create_directories(dir / "claves" / "carpeta.seed");

    const auto lista = listar_funcionarios(dir);
    std::vector<std::string> nombres;
    for (const auto& [n, s] : lista) nombres.push_back(n);
    EXPECT_EQ(nombres, (std::vector<std::string>{"a", "ab", "b.c"}));
    EXPECT_EQ(lista[0].second.bytes(), b32(4));
    EXPECT_EQ(lista[1].second.bytes(), b32(3));
}
