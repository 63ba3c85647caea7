#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "comun.hpp"
#include "format/cable.hpp"
#include "velmora_core/asamblea.hpp"
#include "velmora_libro/libro.hpp"
#include "velmora_store/almacen.hpp"
#include "velmora_store/escritura.hpp"

namespace {

using namespace velmora_store;
using banco::Comunidad;
using banco::DirTemporal;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class Seguridad : public DirTemporal {
  protected:
    // A complete small store: constitution, roll, an assembly with minutes, a book.
    void llenar() {
        ASSERT_TRUE(almacen.init().has_value());
        acta_c = *keloma_vastry::ActaConstitucional::sellar(k.constitucion, k.pares);
        ASSERT_TRUE(almacen.guardar_constitucion(acta_c).has_value());
        ASSERT_TRUE(almacen.guardar_padron(k.padron).has_value());
        velmora_core::convocatoria::Convocatoria conv;
        conv.constitucion = k.constitucion.sello();
        conv.convocante = k.pares[0].identity_id();
        conv.orden = {{"1", "uno", std::nullopt, true}};
        conv.quorum = 2;
        asamblea.convocatoria =
            velmora_core::convocatoria::ActaConvocatoria::sellar(conv, k.pares[0]);
        asamblea.asiste(k.pares[0]);
        asamblea.asiste(k.pares[1]);
        id = conv.sello();
        ASSERT_TRUE(almacen.guardar_asamblea(asamblea).has_value());
        acta = velmora_core::acta::ActaAsamblea::sellar(
            *asamblea.cerrar(k.constitucion, k.padron, velmora_core::Costumbre{}, 5),
            {k.pares[0], k.pares[1]});
        ASSERT_TRUE(almacen.guardar_acta(acta).has_value());
        auto libro = velmora_libro::abrir_libro(semilla_libro, k.constitucion, k.padron,
                                                {k.pares[0], k.pares[1]}, 5);
        ASSERT_TRUE(libro.has_value());
        ASSERT_TRUE(almacen.guardar_libro(semilla_libro, *libro).has_value());
        for (std::size_t i = 0; i < 3; ++i)
            ASSERT_TRUE(
                almacen.guardar_semilla(k.padron[i].label, banco::semilla(k.padron[i].label))
                    .has_value());
        ASSERT_TRUE(almacen.fijar_actual(id).has_value());
    }

    Comunidad k;
    keloma_vastry::ActaConstitucional acta_c;
    velmora_core::Asamblea asamblea;
    velmora_core::acta::ActaAsamblea acta;
    Hash32 id{};
    Hash32 semilla_libro = banco::semilla("libro");
};

// Every record file of the store: cut short, padded, garbage; the reader's texts, no crash.
TEST_F(Seguridad, ArchivosMalos) {
    llenar();
    struct Archivo {
        fs::path ruta;
        std::string nombre;
        std::size_t cuenta;                                // where the first sequence count sits
        std::function<std::optional<std::string>()> leer;  // none on success
    };
    auto error_de = [](const auto& r) {
        return r ? std::nullopt : std::optional<std::string>(r.error());
    };
    const std::vector<Archivo> archivos = {
        {dir / "constitucion.acta", "constitucion", 32,
         [&] { return error_de(almacen.constitucion()); }},
        {dir / "padron.pad", "padron", 0, [&] { return error_de(almacen.padron()); }},
        {dir / "asambleas" / hex(id), "asamblea", 99,
         [&] { return error_de(almacen.asamblea(id)); }},
        {dir / "actas" / hex(id), "acta", 64, [&] { return error_de(almacen.acta(id)); }},
        {dir / "libro.estado", "libro", 73,
         [&] { return error_de(almacen.leer(dir / "libro.estado")); }},
    };
    for (const auto& a : archivos) {
        SCOPED_TRACE(a.nombre);
        const Bytes bueno = leer(a.ruta);
        ASSERT_GT(bueno.size(), 40u);
        ASSERT_EQ(a.leer(), std::nullopt);
        const std::string corrupto = a.nombre + " corrupto";
        std::vector<std::pair<std::string, Bytes>> malos;
        for (std::size_t n :
             {std::size_t{0}, std::size_t{1}, std::size_t{31}, bueno.size() / 2, bueno.size() - 1})
            malos.push_back(
                {"truncado a " + std::to_string(n), Bytes(bueno.begin(), bueno.begin() + n)});
        malos.push_back({"basura 0xff", Bytes(300, 0xff)});
        // A count of 2^63 - 1 items with nothing behind it: refused, nothing reserved for it.
        Bytes cuenta_enorme(bueno.begin(), bueno.begin() + static_cast<long>(a.cuenta));
        cuenta_enorme.insert(cuenta_enorme.end(),
                             {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f});
        malos.push_back({"cuenta enorme sin datos", cuenta_enorme});
        for (const auto& [que, bytes] : malos) {
            escribir(a.ruta, bytes);
            EXPECT_EQ(a.leer(), std::optional(corrupto)) << que;
        }
        // Bytes after a complete record are ignored.
        Bytes relleno = bueno;
        relleno.insert(relleno.end(), 17, 0xab);
        escribir(a.ruta, relleno);
        EXPECT_EQ(a.leer(), std::nullopt);
        escribir(a.ruta, bueno);
    }
    EXPECT_EQ(*almacen.constitucion(), acta_c);
    EXPECT_EQ(*almacen.asamblea(id), asamblea);
    EXPECT_EQ(*almacen.acta(id), acta);
    // The book's ledger fails with the same text when its state is corrupt.
    escribir(dir / "libro.estado", Bytes(10, 0xff));
    EXPECT_EQ(almacen.libro().error(), "libro corrupto");
    EXPECT_EQ(almacen.semilla_libro().error(), "libro corrupto");
    EXPECT_TRUE(almacen.hay_libro());
}

TEST_F(Seguridad, PunteroActual) {
    llenar();
    const std::string h = hex(id);
    std::string mayus = h;
    for (auto& c : mayus) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Caso {
        std::string contenido;
        std::optional<std::string> error;
    };
    const std::string corrupto = "el puntero «actual» esta corrupto";
    const Caso casos[] = {
        {h, std::nullopt},
        {h + "\n", std::nullopt},
        {mayus, std::nullopt},
        {h.substr(1), corrupto},
        {h + "0", corrupto},
        {"", corrupto},
        {h.substr(0, 63) + "x", corrupto},
        {std::string("\xff\xfe") + h, "no hay asamblea en curso (convoca una)"},
    };
    for (const auto& c : casos) {
        escribir(dir / "actual", Bytes(c.contenido.begin(), c.contenido.end()));
        auto r = almacen.actual();
        if (c.error) {
            ASSERT_FALSE(r.has_value()) << c.contenido;
            EXPECT_EQ(r.error(), *c.error);
        } else {
            ASSERT_TRUE(r.has_value()) << r.error();
            EXPECT_EQ(*r, id);
        }
    }
}

TEST_F(Seguridad, SemillasYAlias) {
    llenar();
    escribir(dir / "claves" / "corta.seed", Bytes(31, 1));
    escribir(dir / "claves" / "larga.seed", Bytes(33, 1));
    escribir(dir / "claves" / "notas.txt", Bytes(32, 1));
    fs::create_directories(dir / "claves" / "carpeta.seed");
    EXPECT_EQ(almacen.semilla("corta").error(), "la semilla de «corta» no mide 32 bytes");
    EXPECT_EQ(almacen.semilla("larga").error(), "la semilla de «larga» no mide 32 bytes");
    EXPECT_EQ(almacen.keypair("larga").error(), "la semilla de «larga» no mide 32 bytes");
    EXPECT_EQ(*almacen.semilla("beto"), banco::semilla("beto"));
    EXPECT_EQ(almacen.keypair("beto")->identity_id(), k.pares[1].identity_id());
    auto lista = almacen.alias();
    ASSERT_EQ(lista.size(), 3u);
    EXPECT_EQ(lista[0].first, "ana");
    EXPECT_EQ(lista[1].first, "beto");
    EXPECT_EQ(lista[2].first, "caro");
    EXPECT_EQ(lista[2].second, k.pares[2].identity_id());
    EXPECT_EQ(almacen.alias_de(k.pares[1].identity_id()), std::optional<std::string>("beto"));
    EXPECT_EQ(modo(dir / "claves"), 0700u);
    for (const char* a : {"ana", "beto", "caro"})
        EXPECT_EQ(modo(dir / "claves" / (std::string(a) + ".seed")), 0600u);
    EXPECT_EQ(modo(dir / "libro.estado"), 0600u);
    // A seed file that existed with a wider mode is replaced by a 0600 one.
    ::chmod((dir / "claves" / "ana.seed").c_str(), 0644);
    ASSERT_TRUE(almacen.guardar_semilla("ana", banco::semilla("ana")).has_value());
    EXPECT_EQ(modo(dir / "claves" / "ana.seed"), 0600u);
}

TEST_F(Seguridad, AliasQueNoSonNombresLlanos) {
    const std::string malos[] = {
        ".",     "..",   "a/b",    "../fuera", "/tmp/x", "a\\b", std::string("a\0b", 3),
        "tab\t", "nl\n", "del\x7f"};
    for (const auto& a : malos) {
        EXPECT_FALSE(es_nombre_llano(a));
        EXPECT_FALSE(exigir_alias(a).has_value());
        auto r = almacen.guardar_semilla(a, banco::semilla("x"));
        ASSERT_FALSE(r.has_value());
        EXPECT_NE(r.error().find("el alias «"), std::string::npos) << r.error();
        EXPECT_NE(r.error().find("no sirve de nombre de archivo"), std::string::npos);
        EXPECT_FALSE(almacen.semilla(a).has_value());
    }
    // Nothing was written anywhere, not even the directory.
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_FALSE(fs::exists(dir.parent_path() / "fuera.seed"));
    for (const char* bueno : {"ana", "a.b", "Ñandú", "...", "-x", " espacio"}) {
        EXPECT_TRUE(es_nombre_llano(bueno)) << bueno;
        EXPECT_TRUE(almacen.guardar_semilla(bueno, banco::semilla(bueno)).has_value());
        EXPECT_EQ(*almacen.semilla(bueno), banco::semilla(bueno));
    }
}

// "claves/.seed" is the seed of the empty alias, not a file name to refuse.
TEST_F(Seguridad, LaSemillaPuntoSeedEsElAliasVacio) {
    EXPECT_FALSE(es_nombre_llano(""));
    EXPECT_TRUE(exigir_alias("").has_value());
    fs::create_directories(dir / "claves");
    const auto vacio = banco::semilla("vacio"), otra = banco::semilla("otra");
    escribir(dir / "claves" / ".seed", Bytes(vacio.begin(), vacio.end()));
    ASSERT_TRUE(almacen.semilla("").has_value()) << almacen.semilla("").error();
    EXPECT_EQ(*almacen.semilla(""), banco::semilla("vacio"));
    const auto id =
        keloma_core::identity::Keypair::from_seed(banco::semilla("vacio")).identity_id();
    EXPECT_EQ(almacen.keypair("")->identity_id(), id);
    const auto lista = almacen.alias();
    ASSERT_EQ(lista.size(), 1u);
    EXPECT_EQ(lista[0].first, "");
    EXPECT_EQ(almacen.alias_de(id), std::optional<std::string>(""));
    // The writer takes what the reader takes.
    ASSERT_TRUE(almacen.guardar_semilla("", otra).has_value());
    EXPECT_EQ(leer(dir / "claves" / ".seed"), Bytes(otra.begin(), otra.end()));
    escribir(dir / "claves" / ".seed", Bytes(31, 1));
    EXPECT_EQ(almacen.semilla("").error(), "la semilla de «» no mide 32 bytes");
}

// An assembly or minutes file under a name that is not its own seal is refused: saving it
// would write another file, and its change would never be seen.
TEST_F(Seguridad, SelloDistintoDelNombre) {
    llenar();
    Hash32 otro = id;
    otro[0] ^= 1;
    const struct {
        const char* dir;
        std::function<std::optional<std::string>(const Hash32&)> leer;
        std::string texto;
    } casos[] = {
        {"asambleas",
         [&](const Hash32& h) {
             auto r = almacen.asamblea(h);
             return r ? std::nullopt : std::optional(r.error());
         },
         "asamblea corrupto: " + (dir / "asambleas" / hex(otro)).string() +
             " no lleva el sello de su nombre"},
        {"actas",
         [&](const Hash32& h) {
             auto r = almacen.acta(h);
             return r ? std::nullopt : std::optional(r.error());
         },
         "acta corrupto: " + (dir / "actas" / hex(otro)).string() +
             " no es el acta de la asamblea de su nombre"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.dir);
        EXPECT_EQ(c.leer(id), std::nullopt);
        fs::copy_file(dir / c.dir / hex(id), dir / c.dir / hex(otro));
        EXPECT_EQ(c.leer(otro), std::optional(c.texto));
    }
}

// The refusal of a writer whose file would be `tam` bytes, past its reader's `maximo`.
std::string pasa_de(const fs::path& ruta, std::size_t tam, std::size_t maximo) {
    return ruta.string() + ": " + std::to_string(tam) + " bytes pasan de " +
           std::to_string(maximo) + ", lo más que se lee; no se escribe";
}

// The filler's length that makes a record of `tam_con(largo)` bytes exactly `objetivo` bytes
// long, for an objetivo between 2 MiB and 256 MiB: from 2 MiB on, the filler's length prefix is
// four bytes, and the record grows byte for byte with it.
template <class F>
std::size_t relleno_para(std::size_t objetivo, F tam_con) {
    constexpr std::size_t MEDIDA = std::size_t{1} << 21;
    return objetivo - (tam_con(MEDIDA) - MEDIDA);
}

// Every writer refuses what its reader would refuse, before writing anything, and takes
// everything up to that: each at its own reader's limit, so that no writer can take another
// kind's limit unnoticed.
TEST_F(Seguridad, UnCuerpoHastaSuLimite) {
    const Bytes grande(MAX_CUERPO + 1, 0x33);
    const auto h = format::cable::hash(grande);
    auto r = almacen.cas_guardar(grande);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), pasa_de(dir / "cas" / hex(h), MAX_CUERPO + 1, MAX_CUERPO));
    EXPECT_TRUE(fs::is_empty(dir));
}

// A record `a` whose filler `clave` makes it one byte past the records' limit is refused by
// `guardar`, with nothing written; one byte shorter it is stored at `ruta` exactly at the
// limit, and `leer` gives it back whole.
template <class T, class Guardar, class Leer>
void un_registro_hasta_su_limite(const fs::path& dir, T& a, std::string& clave,
                                 const fs::path& ruta, Guardar guardar, Leer leer) {
    const auto tam_con = [&](std::size_t n) {
        clave.assign(n, 'k');
        return a.serializar().size();
    };
    clave.assign(relleno_para(MAX_REGISTRO + 1, tam_con), 'k');
    auto r = guardar(a);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), pasa_de(ruta, MAX_REGISTRO + 1, MAX_REGISTRO));
    EXPECT_TRUE(fs::is_empty(dir));

    clave.pop_back();
    r = guardar(a);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(fs::file_size(ruta), MAX_REGISTRO);
    const auto leida = leer();
    ASSERT_TRUE(leida.has_value()) << leida.error();
    EXPECT_TRUE(*leida == a);
}

TEST_F(Seguridad, UnaAsambleaHastaSuLimite) {
    velmora_core::Asamblea a;
    a.deliberaciones.resize(1);
    const Hash32 sello = a.convocatoria.convocatoria.sello();
    un_registro_hasta_su_limite(
        dir, a, a.deliberaciones[0].clave, dir / "asambleas" / hex(sello),
        [&](const velmora_core::Asamblea& x) { return almacen.guardar_asamblea(x); },
        [&] { return almacen.asamblea(sello); });
}

TEST_F(Seguridad, UnActaHastaSuLimite) {
    velmora_core::acta::ActaAsamblea a;
    a.cuerpo.convocatoria = banco::semilla("una asamblea");
    a.cuerpo.resultados.resize(1);
    un_registro_hasta_su_limite(
        dir, a, a.cuerpo.resultados[0].clave, dir / "actas" / hex(a.cuerpo.convocatoria),
        [&](const velmora_core::acta::ActaAsamblea& x) { return almacen.guardar_acta(x); },
        [&] { return almacen.acta(a.cuerpo.convocatoria); });
}

// The book takes more than any other record: past their limit it is still written and read
// back, past its own it is refused.
TEST_F(Seguridad, UnLibroHastaSuLimite) {
    const auto abierto =
        velmora_libro::abrir_libro(semilla_libro, k.constitucion, k.padron, k.pares, 5);
    ASSERT_TRUE(abierto.has_value());
    // The file of the book as opened.
    ASSERT_TRUE(almacen.guardar_libro(semilla_libro, *abierto).has_value());
    const std::size_t base = fs::file_size(dir / "libro.estado");
    fs::remove(dir / "libro.estado");
    // The book with one more entry, `tam` bytes in all: seq, prev, the payload with its
    // four-byte length, the signature.
    const auto de_tam = [&](std::size_t tam) {
        auto libro = *abierto;
        libro.anexar_bytes(Bytes(tam - base - 1 - 32 - 4 - 64, 0x5a));
        return libro;
    };
    auto r = almacen.guardar_libro(semilla_libro, de_tam(MAX_LIBRO + 1));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), pasa_de(dir / "libro.estado", MAX_LIBRO + 1, MAX_LIBRO));
    EXPECT_TRUE(fs::is_empty(dir));

    const auto libro = de_tam(MAX_REGISTRO + 1);
    r = almacen.guardar_libro(semilla_libro, libro);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(fs::file_size(dir / "libro.estado"), MAX_REGISTRO + 1);
    const auto leido = almacen.libro();
    ASSERT_TRUE(leido.has_value()) << leido.error();
    EXPECT_TRUE(leido->entradas() == libro.entradas());
}

// One lock per store, on its directory: a second holder waits, then gives up with a clear
// text; the lock adds no file to the store.
TEST_F(Seguridad, UnCerrojoPorVastry) {
    llenar();
    const auto antes = contenido(dir);
    auto primero = almacen.bloquear();
    ASSERT_TRUE(primero.has_value()) << primero.error();
    EXPECT_TRUE(primero->tomado());
    auto segundo = Almacen{dir}.bloquear(std::chrono::milliseconds(40));
    ASSERT_FALSE(segundo.has_value());
    EXPECT_EQ(segundo.error(), "no se pudo tomar el vastry en exclusiva: " + dir.string() +
                                   ": otro proceso lo tiene bloqueado desde hace más de 40 ms; "
                                   "no se cambió nada, probá de nuevo");
    primero = platform::archivo::Cerrojo{};
    EXPECT_TRUE(Almacen{dir}.bloquear(std::chrono::milliseconds(0)).has_value());
    EXPECT_EQ(contenido(dir), antes);
    // A store not made yet has nothing to guard.
    auto nuevo = Almacen{dir / "nuevo"}.bloquear(std::chrono::milliseconds(0));
    ASSERT_TRUE(nuevo.has_value());
    EXPECT_FALSE(nuevo->tomado());
}

TEST_F(Seguridad, ContenidoAlteradoEnCas) {
    const Bytes cuerpo{1, 2, 3, 4, 5};
    auto h = *almacen.cas_guardar(cuerpo);
    auto alterado = cuerpo;
    alterado[2] ^= 1;
    escribir(dir / "cas" / hex(h), alterado);
    EXPECT_EQ(almacen.cas_leer(h).error(), "el cuerpo " + hex(h).substr(0, 12) + " esta CORRUPTO");
}

// A write that fails before its rename leaves the previous file whole and readable.
TEST_F(Seguridad, FalloAntesDeRenombrar) {
    llenar();
    struct Restaurar {
        ~Restaurar() { velmora_store::prueba::fijar_fallo_antes_de_renombrar(nullptr); }
    } restaurar;
    velmora_store::prueba::fijar_fallo_antes_de_renombrar([](const fs::path&) { return true; });

    const Bytes antes_asamblea = leer(dir / "asambleas" / hex(id));
    const Bytes antes_libro = leer(dir / "libro.estado");
    auto cambiada = asamblea;
    cambiada.asiste(k.pares[2]);
    EXPECT_FALSE(almacen.guardar_asamblea(cambiada).has_value());
    auto libro = *almacen.libro();
    libro.anexar_bytes(Bytes{9});
    EXPECT_FALSE(almacen.guardar_libro(semilla_libro, libro).has_value());
    EXPECT_FALSE(almacen.guardar_semilla("ana", Hash32{}).has_value());
    EXPECT_FALSE(almacen.fijar_actual(Hash32{}).has_value());

    EXPECT_EQ(leer(dir / "asambleas" / hex(id)), antes_asamblea);
    EXPECT_EQ(*almacen.asamblea(id), asamblea);
    EXPECT_EQ(leer(dir / "libro.estado"), antes_libro);
    EXPECT_EQ(almacen.libro()->longitud(), 1u);
    EXPECT_EQ(*almacen.semilla("ana"), banco::semilla("ana"));
    EXPECT_EQ(*almacen.actual(), id);
    // No temporary file is left behind.
    for (const auto& e : fs::recursive_directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos) << e.path();

    velmora_store::prueba::fijar_fallo_antes_de_renombrar(nullptr);
    ASSERT_TRUE(almacen.guardar_asamblea(cambiada).has_value());
    EXPECT_EQ(*almacen.asamblea(id), cambiada);
}

TEST_F(Seguridad, LibroIdaYVuelta) {
    llenar();
    auto libro = *almacen.libro();
    EXPECT_EQ(libro.serie(), "asamblea");
    EXPECT_EQ(libro.longitud(), 1u);
    EXPECT_EQ(*almacen.semilla_libro(), semilla_libro);
    auto estado = *almacen.leer(dir / "libro.estado");
    EXPECT_EQ(estado.semilla, semilla_libro);
    EXPECT_EQ(estado.llave, libro.log().autor);
    ASSERT_EQ(estado.entradas.size(), 1u);
    EXPECT_EQ(estado.entradas[0].datos, libro.entradas()[0].datos);
    EXPECT_EQ(estado.entradas[0].firma, libro.entradas()[0].firma);

    // The book's chain key is the seed's own pair, not a hash of it.
    EXPECT_EQ(estado.llave, keloma_core::identity::Keypair::from_seed(semilla_libro).public_key());

    // Another seed does not reopen it; an all-zero one is refused by the bridge.
    estado.semilla = banco::semilla("otra");
    escribir(dir / "libro.estado", estado.serializar());
    EXPECT_EQ(almacen.libro().error(), "la semilla no corresponde a la llave de cadena vigente");
    estado.semilla = Hash32{};
    escribir(dir / "libro.estado", estado.serializar());
    EXPECT_EQ(almacen.libro().error(), "la semilla toda ceros no es una identidad");
}

}  // namespace

namespace {

// Writers replacing one file while a reader reads it: every read sees one whole version.
TEST_F(Seguridad, LectorNuncaVeUnArchivoAMedias) {
    llenar();
    auto corta = asamblea;
    auto larga = asamblea;
    for (int i = 0; i < 40; ++i) larga.asiste(k.pares[i % 3]);
    std::vector<std::thread> escritores;
    std::atomic<int> fallos{0};
    for (int t = 0; t < 2; ++t)
        escritores.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i)
                if (!almacen.guardar_asamblea((i + t) % 2 ? larga : corta)) ++fallos;
        });
    int lecturas = 0;
    while (lecturas < 200) {
        auto a = almacen.asamblea(id);
        ASSERT_TRUE(a.has_value()) << a.error();
        EXPECT_TRUE(*a == corta || *a == larga);
        ++lecturas;
    }
    for (auto& e : escritores) e.join();
    EXPECT_EQ(fallos.load(), 0);
    for (const auto& e : fs::directory_iterator(dir / "asambleas"))
        EXPECT_EQ(e.path().filename().string().find(".tmp."), std::string::npos);
}

}  // namespace
