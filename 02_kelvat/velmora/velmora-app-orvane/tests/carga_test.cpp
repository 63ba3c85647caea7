// Loading the model from a store: aliases, missing pieces, the agenda rows, the witness file
// and the receipts of the book's rows.
#include <cstdlib>
#include <functional>

#include "comun.hpp"
#include "dastrel_core/verify.hpp"
#include "dastrel_keloma/puente.hpp"
#include "dastrel_mesa/qr.hpp"
#include "velmora_core/asamblea.hpp"
#include "velmora_libro/libro.hpp"

namespace {

using namespace prueba_modelo;
using namespace velmora_app_orvane::modelo;
using dastrel_core::tipos::Cabeza;

class ModeloCarga : public ConTemporal {};

TEST_F(ModeloCarga, MuestraRecienEscrita) {
    const fs::path dir = muestra();
    const Modelo m = cargar_en(dir, 1, std::nullopt);
    EXPECT_EQ(m.estado, "");
    EXPECT_EQ(m.pestana, 1);
    EXPECT_EQ(m.dir, dir);
    EXPECT_EQ(m.alias, (std::vector<std::string>{"ana", "beto", "caro"}));
    EXPECT_EQ(m.alias_elegido, "ana");
    ASSERT_EQ(m.miembros.size(), 3u);
    EXPECT_EQ(m.miembros[1].nombre, "beto");
    for (const auto& f : m.miembros) EXPECT_TRUE(f.con_clave && !f.presente && !f.firmo);
    EXPECT_TRUE(m.hay_constitucion && m.constitucion_valida);
    EXPECT_EQ(m.sello_constitucion.size(), 12u);
    EXPECT_EQ(m.umbral, 2u);
    EXPECT_EQ(m.umbral_enmienda, 2u);
    EXPECT_TRUE(m.hay_asamblea);
    EXPECT_EQ(m.lugar, "el local comun");
    EXPECT_EQ(m.convocante, "ana");
    EXPECT_EQ(m.fecha_reunion, "2026-07-12 13:46 UTC");
    EXPECT_EQ(m.antelacion_s, 864000u);
    EXPECT_EQ(m.antelacion, "10 días 0 h");
    EXPECT_EQ(m.quorum, 2u);
    EXPECT_EQ(m.presentes, 0u);
    ASSERT_EQ(m.puntos.size(), 3u);
    EXPECT_EQ(m.puntos[0].titulo, "Arreglo del tejado");
    EXPECT_EQ(m.puntos[0].propuesta.rfind("Propuesta 1: arreglar el tejado", 0), 0u);
    EXPECT_TRUE(m.puntos[0].decide && m.puntos[0].con_propuesta && !m.puntos[0].secreta);
    EXPECT_TRUE(m.puntos[1].secreta);
    EXPECT_EQ(m.puntos[1].estado_dicho(), "0 sobres cerrados");
    EXPECT_EQ(m.puntos[2].estado_dicho(), "informa, no se vota");
    EXPECT_FALSE(m.puntos[2].con_propuesta);
    EXPECT_FALSE(m.hay_acta);
    EXPECT_TRUE(m.hay_libro && m.libro_verde);
    EXPECT_EQ(m.veredicto_libro, "");
    EXPECT_EQ(m.entradas_libro, 4u);  // the hand-over and three delegations
    EXPECT_EQ(m.actas_asentadas, 0u);
    EXPECT_TRUE(m.actas.empty());
    EXPECT_FALSE(m.seleccion);
    EXPECT_FALSE(m.hay_testigos);
}

TEST_F(ModeloCarga, AliasOcultosYSinConstitucion) {
    // Seeds only: "_sistema" is hidden, a seed of the wrong size is no alias at all.
    const fs::path dir = raiz / "solo-claves";
    velmora_store::Almacen a{dir};
    ASSERT_TRUE(a.guardar_semilla("ana", velmora_muestra::semilla_fija("ana")).has_value());
    ASSERT_TRUE(a.guardar_semilla("_sistema", velmora_muestra::semilla_fija("x")).has_value());
    escribir(dir / "claves" / "rota.seed", Bytes(31, 7));
    const Modelo m = cargar_de(a, 4, std::nullopt);
    Modelo esperado = Modelo::vacio(SIN_VASTRY);
    esperado.pestana = 4;
    esperado.alias = {"ana"};
    esperado.alias_elegido = "ana";
    EXPECT_EQ(m, esperado);
    EXPECT_EQ(m.estado, "todavía no hay vastry: `velmora constituir --umbral M <alias...>`");

    // A hidden alias may still be chosen explicitly; an empty directory chooses none.
    EXPECT_EQ(cargar_de(a, 2, "_sistema").alias_elegido, "_sistema");
    const Modelo nada = cargar_en(raiz / "no-existe", 2, std::nullopt);
    EXPECT_FALSE(nada.alias_elegido);
    EXPECT_EQ(nada.dir, raiz / "no-existe");
}

TEST_F(ModeloCarga, SinDirectorioUsaElDePorDefectoYDejaDirVacio) {
    const fs::path dir = muestra();
    const char* antes = std::getenv("VELMORA_HOME");
    const std::string guardado = antes ? antes : "";
    ::setenv("VELMORA_HOME", dir.c_str(), 1);
    const Modelo m = cargar(0, "beto");
    if (antes)
        ::setenv("VELMORA_HOME", guardado.c_str(), 1);
    else
        ::unsetenv("VELMORA_HOME");
    EXPECT_FALSE(m.dir);
    EXPECT_TRUE(m.hay_asamblea);
    EXPECT_EQ(m.alias_elegido, "beto");
}

TEST_F(ModeloCarga, AliasSinSemillaNoTieneIdentidadPropia) {
    const fs::path dir = muestra();
    ASSERT_TRUE(votar(dir, "beto", "1", 0).has_value());
    ASSERT_TRUE(votar(dir, "beto", "2", 0).has_value());
    EXPECT_TRUE(cargar_en(dir, 2, "beto").puntos[0].ya_vote);
    EXPECT_TRUE(cargar_en(dir, 2, "beto").puntos[1].ya_vote);
    const Modelo m = cargar_en(dir, 2, "zoe");
    EXPECT_EQ(m.alias_elegido, "zoe");
    for (const auto& p : m.puntos) EXPECT_FALSE(p.ya_vote) << p.clave;
}

TEST_F(ModeloCarga, PartesIlegiblesQuedanVacias) {
    const fs::path dir = muestra();
    // A current pointer to nothing: no assembly, but the book still loads.
    escribir(dir / "actual", Bytes(64, '0'));
    escribir(dir / "padron.pad", Bytes{0xff});
    Modelo m = cargar_en(dir, 2, std::nullopt);
    EXPECT_TRUE(m.hay_constitucion);
    EXPECT_TRUE(m.miembros.empty());
    EXPECT_FALSE(m.hay_asamblea);
    EXPECT_TRUE(m.puntos.empty());
    EXPECT_TRUE(m.hay_libro && m.libro_verde);
    fs::remove(dir / "libro.estado");
    m = cargar_en(dir, 2, std::nullopt);
    EXPECT_FALSE(m.hay_libro || m.libro_verde);
    EXPECT_EQ(m.entradas_libro, 0u);
}

TEST_F(ModeloCarga, ConvocanteFueraDelPadronSeMuestraEnHex) {
    const fs::path dir = muestra();
    velmora_store::Almacen a{dir};
    auto asamblea = asamblea_actual(dir);
    auto& conv = asamblea.convocatoria.convocatoria;
    conv.convocante.bytes.fill(0xab);
    // Meeting before the convocation: no notice at all.
    conv.convocada_en = 5000;
    conv.se_reune_en = 0;
    ASSERT_TRUE(a.guardar_asamblea(asamblea).has_value());
    ASSERT_TRUE(a.fijar_actual(conv.sello()).has_value());
    const Modelo m = cargar_en(dir, 2, std::nullopt);
    EXPECT_EQ(m.convocante, "abababababab");
    EXPECT_EQ(m.antelacion_s, 0u);
    EXPECT_EQ(m.antelacion, "0 min");
    EXPECT_EQ(m.fecha_reunion, "1970-01-01 00:00 UTC");
}

TEST_F(ModeloCarga, DosDeliberacionesConLaMismaClaveUsanLaPrimera) {
    const fs::path dir = muestra();
    auto asamblea = asamblea_actual(dir);
    auto copia = asamblea.deliberaciones[1];  // the secret one, under key "1"
    copia.clave = "1";
    asamblea.deliberaciones.push_back(copia);
    ASSERT_TRUE(velmora_store::Almacen{dir}.guardar_asamblea(asamblea).has_value());
    ASSERT_TRUE(votar(dir, "ana", "1", 0).has_value());
    const Modelo m = cargar_en(dir, 2, "ana");
    EXPECT_FALSE(m.puntos[0].secreta);
    EXPECT_TRUE(m.puntos[0].ya_vote);
    EXPECT_EQ(m.puntos[0].propuesta.rfind("Propuesta 1", 0), 0u);
    EXPECT_EQ(asamblea_actual(dir).deliberaciones[0].votacion.abierta()->sufragios.size(), 1u);
}

TEST_F(ModeloCarga, SobresCerradosHastaQueSeAbren) {
    const fs::path dir = muestra();
    for (const char* a : {"ana", "beto", "caro"}) {
        ASSERT_TRUE(asistir(dir, a).has_value());
        ASSERT_TRUE(votar(dir, a, "2", 1).has_value());
    }
    Modelo m = cargar_en(dir, 2, std::nullopt);
    EXPECT_EQ(m.presentes, 3u);
    EXPECT_EQ(m.puntos[1].no_cuentan, 3u);
    EXPECT_EQ(m.puntos[1].estado_dicho(), "3 sobres cerrados");
    ASSERT_TRUE(abrir_sobre(dir, "caro", "2").has_value());
    m = cargar_en(dir, 2, std::nullopt);
    EXPECT_EQ(m.puntos[1].estado_dicho(), "0 a favor · 1 en contra · 0 abstenciones");
    EXPECT_EQ(m.puntos[1].no_cuentan, 2u);
}

TEST_F(ModeloCarga, LaPropuestaIlegibleQuedaVacia) {
    const fs::path dir = muestra();
    const auto asamblea = asamblea_actual(dir);
    const auto cas = dir / "cas" / velmora_store::hex(asamblea.deliberaciones[0].propuesta);
    escribir(cas, Bytes{0xff, 0xfe});  // no longer its hash
    const auto cas2 = dir / "cas" / velmora_store::hex(asamblea.deliberaciones[1].propuesta);
    fs::remove(cas2);
    const Modelo m = cargar_en(dir, 2, std::nullopt);
    EXPECT_EQ(m.puntos[0].propuesta, "");
    EXPECT_EQ(m.puntos[1].propuesta, "");
    EXPECT_TRUE(m.puntos[0].con_propuesta);
}

TEST_F(ModeloCarga, CabezasDelTestigo) {
    const fs::path dir = muestra("v", 1);
    velmora_store::Almacen a{dir};
    auto libro = a.libro();
    ASSERT_TRUE(libro.has_value());
    const std::vector<Cabeza> dos = {libro->anclar(10), libro->anclar(20)};
    const auto bytes = dastrel_core::tipos::serializar_cabezas(dos);
    const struct {
        const char* caso;
        std::optional<Bytes> archivo;  // none: no file
        std::size_t cabezas;
    } casos[] = {
        {"sin archivo", std::nullopt, 0},
        {"vacío", Bytes{}, 0},
        {"lista vacía", Bytes{0}, 0},
        {"dos cabezas", bytes, 2},
        {"cortado", Bytes(bytes.begin(), bytes.end() - 1), 0},
        {"basura", Bytes{0x05, 0x01, 0x02}, 0},
    };
    for (const auto& c : casos) {
        fs::remove(dir / "testigo.pc");
        if (c.archivo) escribir(dir / "testigo.pc", *c.archivo);
        EXPECT_EQ(cabezas(a).size(), c.cabezas) << c.caso;
        const Modelo m = cargar_de(a, 2, std::nullopt);
        EXPECT_EQ(m.hay_testigos, c.cabezas > 0) << c.caso;
        EXPECT_TRUE(m.libro_verde) << c.caso;
    }
    escribir(dir / "testigo.pc", bytes);
    EXPECT_EQ(cabezas(a), dos);
    // A directory in the file's place cannot be read either.
    fs::remove(dir / "testigo.pc");
    fs::create_directory(dir / "testigo.pc");
    EXPECT_TRUE(cabezas(a).empty());
}

// Each token is the one the book library gives for that entry under the expected head.
TEST_F(ModeloCarga, RecibosSegunLaAlturaDelTestigo) {
    const fs::path dir = muestra("v", 3);  // acts at 4, 5 and 6
    velmora_store::Almacen a{dir};
    const auto libro = a.libro();
    ASSERT_TRUE(libro.has_value());
    auto cabeza = [&](std::uint64_t altura, std::uint64_t fecha) {
        Cabeza c = libro->anclar(fecha);
        c.altura = altura;  // only the height matters to which rows get a receipt
        return c;
    };
    const Cabeza h5 = cabeza(5, 1), h7 = cabeza(7, 1), h7b = cabeza(7, 2), h3 = cabeza(3, 1),
                 h100 = cabeza(100, 1);
    const struct {
        const char* caso;
        std::vector<Cabeza> testigo;
        std::vector<std::optional<Cabeza>> recibo;  // per act row
    } casos[] = {
        {"sin testigos", {}, {std::nullopt, std::nullopt, std::nullopt}},
        {"altura 3", {h3}, {std::nullopt, std::nullopt, std::nullopt}},
        {"altura 5", {h5}, {h5, std::nullopt, std::nullopt}},
        {"la más alta", {h7, h5}, {h7, h7, h7}},
        {"la última de igual altura", {h7, h5, h7b}, {h7b, h7b, h7b}},
        {"más alta que el libro", {h5, h100}, {h100, h100, h100}},
    };
    for (const auto& c : casos) {
        escribir(dir / "testigo.pc", dastrel_core::tipos::serializar_cabezas(c.testigo));
        const Modelo m = cargar_de(a, 4, std::nullopt);
        ASSERT_TRUE(m.libro_verde) << c.caso << ": " << m.veredicto_libro;
        ASSERT_EQ(m.actas.size(), 3u) << c.caso;
        EXPECT_EQ(m.seleccion, 6u) << c.caso;
        for (std::size_t i = 0; i < 3; ++i) {
            const auto& fila = m.actas[i];
            EXPECT_EQ(fila.seq, 4 + i);
            EXPECT_EQ(fila.titulo, "acta-asamblea");
            if (!c.recibo[i]) {
                EXPECT_FALSE(fila.token) << c.caso << " fila " << i;
                continue;
            }
            auto constancia = velmora_libro::constancia_de_acta(*libro, fila.seq, *c.recibo[i]);
            ASSERT_TRUE(constancia.has_value()) << c.caso;
            auto token = dastrel_mesa::qr::constancia_token(*constancia);
            ASSERT_TRUE(token.has_value());
            EXPECT_EQ(fila.token, *token) << c.caso << " fila " << i;
        }
    }
}

// Receipts from one tree per load against the library's one tree per entry, for every entry
// of books of many sizes (odd levels included).
TEST_F(ModeloCarga, RecibosIgualesALosDelLibroEnTodosLosTamanos) {
    const fs::path dir = muestra("v", 1);
    velmora_store::Almacen a{dir};
    auto libro = a.libro();
    ASSERT_TRUE(libro.has_value());
    auto acta = a.acta(*a.actual());
    auto constitucion = a.constitucion();
    auto funcionario = dastrel_keloma::par_de_identidad(velmora_muestra::semilla_fija("ana"));
    ASSERT_TRUE(acta && constitucion && funcionario);
    auto semilla = a.semilla_libro();
    ASSERT_TRUE(semilla.has_value());
    for (int n = 0; n < 14; ++n) {
        const Cabeza h = libro->anclar(velmora_muestra::CERRADA_EN);
        escribir(dir / "testigo.pc", dastrel_core::tipos::serializar_cabezas(std::vector{h}));
        ASSERT_TRUE(a.guardar_libro(*semilla, *libro).has_value());
        const Modelo m = cargar_de(a, 4, std::nullopt);
        ASSERT_TRUE(m.libro_verde) << m.veredicto_libro;
        for (const auto& fila : m.actas) {
            auto constancia = velmora_libro::constancia_de_acta(*libro, fila.seq, h);
            ASSERT_TRUE(constancia && fila.token);
            auto desde = dastrel_mesa::qr::desde_token(*fila.token);
            ASSERT_TRUE(desde.has_value());
            EXPECT_EQ(*desde, *constancia) << "entrada " << fila.seq << " de " << libro->longitud();
            const auto veredicto = dastrel_core::verify::verificar_constancia(
                *desde, libro->par().public_key(), std::vector{h});
            EXPECT_TRUE(veredicto.verde);
        }
        ASSERT_TRUE(velmora_libro::asentar_acta(*libro, *funcionario, *acta,
                                                constitucion->constitucion, {},
                                                velmora_muestra::CERRADA_EN + 100 + n)
                        .has_value());
    }
}

TEST_F(ModeloCarga, LibroRojoSinFilasPeroConActaAsentada) {
    const fs::path dir = muestra("v", 2);  // acts at 4 and 5, dated from CERRADA_EN
    velmora_store::Almacen a{dir};
    auto libro = a.libro();
    ASSERT_TRUE(libro.has_value());
    // A head that covers the delegations only, dated after the acts: they look antedated.
    Cabeza c = libro->anclar(velmora_muestra::CERRADA_EN + 1000);
    c.altura = 4;
    escribir(dir / "testigo.pc", dastrel_core::tipos::serializar_cabezas(std::vector{c}));
    const Modelo m = cargar_de(a, 4, std::nullopt);
    EXPECT_TRUE(m.hay_libro);
    EXPECT_FALSE(m.libro_verde);
    EXPECT_EQ(m.veredicto_libro,
              "Antedatacion { seq: 4, timestamp: " + std::to_string(velmora_muestra::CERRADA_EN) +
                  ", tope: " + std::to_string(velmora_muestra::CERRADA_EN + 1000) + " }");
    EXPECT_TRUE(m.actas.empty());
    EXPECT_FALSE(m.seleccion);
    EXPECT_EQ(m.actas_asentadas, 0u);
    EXPECT_EQ(m.entradas_libro, 6u);
    EXPECT_TRUE(m.hay_acta && m.acta_valida && m.acta_asentada);
    EXPECT_EQ(m.firmantes_validos, 2u);
    ASSERT_EQ(m.resultados.size(), 2u);
    EXPECT_EQ(m.resultados[0].titulo, "Arreglo del tejado");
    EXPECT_EQ(m.resultados[1].clave, "2");
}

TEST_F(ModeloCarga, ActaQueNoEstaEnElLibro) {
    const fs::path dir = muestra("v", 1);
    // The same assembly closed again at another time, unsigned: minutes the book does not hold.
    {
        velmora_store::Almacen a{dir};
        const auto asamblea = a.asamblea(*a.actual());
        const auto c = a.constitucion();
        const auto padron = a.padron();
        ASSERT_TRUE(asamblea && c && padron);
        auto cuerpo = asamblea->cerrar(c->constitucion, *padron, velmora_core::Costumbre{},
                                       velmora_muestra::CERRADA_EN + 60);
        ASSERT_TRUE(cuerpo.has_value());
        ASSERT_TRUE(
            a.guardar_acta(velmora_core::acta::ActaAsamblea::sellar(std::move(*cuerpo), {})));
    }
    const Modelo m = cargar_en(dir, 3, std::nullopt);
    EXPECT_TRUE(m.hay_acta);
    EXPECT_FALSE(m.acta_valida);
    EXPECT_FALSE(m.acta_asentada);
    EXPECT_EQ(m.actas.size(), 1u);
    EXPECT_EQ(m.actas_asentadas, 1u);
}

}  // namespace

namespace {

using namespace prueba_modelo;
using namespace velmora_app_orvane::modelo;

class ModeloTextosHonestos : public ConTemporal {};

// A file that is there but cannot be used is named, with its path and what is wrong; the
// texts that say a community or a book is missing are kept for when the file is absent.
TEST_F(ModeloTextosHonestos, ArchivoRotoNoEsArchivoAusente) {
    const fs::path limpio = muestra("limpio", 1);
    struct Caso {
        const char* nombre;
        std::function<fs::path(const fs::path&)> romper;  // gives the directory to load
        std::string estado;                               // "{dir}" stands for the loaded directory
        std::string fallo_constitucion;                   // the same
        std::string fallo_libro;
        bool hay_libro;
    };
    auto vaciar = [](const char* f) {
        return [f](const fs::path& d) {
            escribir(d / f, {});
            return d;
        };
    };
    auto cortar = [](const char* f) {
        return [f](const fs::path& d) {
            auto b = leer(d / f);
            b.resize(b.size() / 2);
            escribir(d / f, b);
            return d;
        };
    };
    const std::string libro = "{dir}/libro.estado";
    const std::string acta = "{dir}/constitucion.acta";
    const Caso casos[] = {
        {"libro vacío", vaciar("libro.estado"), "libro corrupto: " + libro + " está vacío", "",
         "libro corrupto: " + libro + " está vacío", false},
        {"libro cortado", cortar("libro.estado"),
         "libro corrupto: " + libro + " no se puede decodificar", "",
         "libro corrupto: " + libro + " no se puede decodificar", false},
        {"libro que es un directorio",
         [](const fs::path& d) {
             fs::remove(d / "libro.estado");
             fs::create_directory(d / "libro.estado");
             return d;
         },
         "no hay libro en " + libro + ": " + libro +
             ": no es un archivo regular (es un directorio)",
         "",
         "no hay libro en " + libro + ": " + libro +
             ": no es un archivo regular (es un directorio)",
         false},
        {"sin libro",
         [](const fs::path& d) {
             fs::remove(d / "libro.estado");
             return d;
         },
         "", "", "", false},
        {"constitución vacía", vaciar("constitucion.acta"),
         "constitucion corrupto: " + acta + " está vacío",
         "constitucion corrupto: " + acta + " está vacío", "", false},
        {"constitución cortada", cortar("constitucion.acta"),
         "constitucion corrupto: " + acta + " no se puede decodificar",
         "constitucion corrupto: " + acta + " no se puede decodificar", "", false},
        {"sin constitución, con libro",
         [](const fs::path& d) {
             fs::remove(d / "constitucion.acta");
             return d;
         },
         SIN_VASTRY, "",
         "hay un libro en " + libro + ", pero sin la constitución del vastry no se lee", false},
        {"sin directorio", [](const fs::path& d) { return d / "no-existe"; },
         "no existe el directorio del vastry {dir} (se lee de VELMORA_HOME, o de ~/.velmora)",
         "no existe el directorio del vastry {dir} (se lee de VELMORA_HOME, o de ~/.velmora)", "",
         false},
        {"sano", [](const fs::path& d) { return d; }, "", "", "", true},
    };
    int i = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        const fs::path copia = raiz / ("c" + std::to_string(i++));
        fs::copy(limpio, copia, fs::copy_options::recursive);
        const fs::path dir = c.romper(copia);
        auto con_dir = [&](std::string s) {
            for (auto p = s.find("{dir}"); p != std::string::npos; p = s.find("{dir}"))
                s.replace(p, 5, dir.string());
            return s;
        };
        const Modelo m = cargar_en(dir, PESTANA_LIBRO, std::nullopt);
        EXPECT_EQ(m.estado, con_dir(c.estado));
        EXPECT_EQ(m.fallo_constitucion, con_dir(c.fallo_constitucion));
        EXPECT_EQ(m.fallo_libro, con_dir(c.fallo_libro));
        EXPECT_EQ(m.hay_libro, c.hay_libro);
    }
}

}  // namespace
