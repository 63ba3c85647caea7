// Every store file a tab reads, absent or there but unreadable: a tab never says that a file
// which is there is missing, and each tab that reads an unreadable file names it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "arbol.hpp"
#include "velmora_app/app.hpp"
#include "velmora_store/almacen.hpp"

namespace {

using namespace velmora_app_orvane;
using modelo::Modelo;
namespace fs = std::filesystem;

// A store where every file the tabs read is there: the sample, closed, signed and entered in
// the book from the window's own actions (which also write the witness file).
const fs::path& base() {
    static prueba::Temporal tmp;
    static const bool hecho = [] {
        const fs::path& d = tmp.path();
        if (!velmora_muestra::escribir_muestra(d)) return false;
        for (const char* a : {"ana", "beto"})
            if (!modelo::asistir(d, a)) return false;
        if (!modelo::cerrar(d, 0)) return false;
        for (const char* a : {"ana", "beto"})
            if (!modelo::firmar(d, a)) return false;
        return bool(modelo::asentar(d, "ana"));
    }();
    EXPECT_TRUE(hecho);
    return tmp.path();
}

struct Archivo {
    std::string nombre;
    fs::path relativa;
    // Texts that say the file, or what it holds, is not there.
    std::vector<std::string> ausencia;
    // Tabs that read it.
    std::set<std::uint8_t> pestanas;
    // Files it is reached through: without them it is not read at all.
    std::vector<std::string> a_traves_de;
    // Whether its absence is told in so many words: an assembly the pointer "actual" names is
    // not absent but missing, and said so in other words.
    bool ausencia_dicha = true;
};

std::vector<Archivo> archivos() {
    velmora_store::Almacen a{base()};
    const auto id = a.actual();
    const auto asamblea = a.asamblea(*id);
    EXPECT_TRUE(asamblea);
    const std::string hex = velmora_store::hex(*id);
    const std::string propuesta = velmora_store::hex(asamblea->deliberaciones.at(0).propuesta);
    const std::vector<std::string> sin_asamblea = {"no hay asamblea convocada"};
    return {
        {"constitución", "constitucion.acta", {"todavía no hay vastry"}, {0, 1, 2, 3, 4}, {}},
        {"padrón", "padron.pad", {}, {0, 2, 3}, {"constitución"}},
        {"puntero actual", "actual", sin_asamblea, {1, 2, 3}, {"constitución"}},
        {"asamblea",
         fs::path("asambleas") / hex,
         sin_asamblea,
         {1, 2, 3},
         {"constitución", "puntero actual"},
         false},
        {"propuesta",
         fs::path("cas") / propuesta,
         {},
         {2},
         {"constitución", "puntero actual", "asamblea"}},
        {"acta",
         fs::path("actas") / hex,
         {"no se ha cerrado todavía"},
         {2, 3},
         {"constitución", "puntero actual", "asamblea"}},
        {"libro", "libro.estado", {"no hay libro abierto"}, {4}, {}},
        {"testigo", "testigo.pc", {"SIN testigos"}, {4}, {"constitución", "libro"}},
    };
}

enum class Estado { Ausente, Basura, Vacio };

// The texts of the tab body (header and status line left out).
std::vector<std::string> textos_del_cuerpo(const Modelo& m) {
    const auto v = prueba::expandir(ver_propia(m));
    return prueba::textos(v.fields().children.at(0).fields().children.back());
}

bool contiene(const std::vector<std::string>& textos, const std::string& s) {
    for (const auto& t : textos)
        if (t.find(s) != std::string::npos) return true;
    return false;
}

TEST(Archivos, NingunaPestanaDaPorAusenteUnArchivoQueEsta) {
    const auto lista = archivos();
    for (const auto& f : lista) {
        for (const Estado e : {Estado::Ausente, Estado::Basura, Estado::Vacio}) {
            const char* como = e == Estado::Ausente  ? "ausente"
                               : e == Estado::Basura ? "ilegible"
                                                     : "vacío";
            SCOPED_TRACE(f.nombre + " " + como);
            prueba::Temporal tmp;
            fs::copy(base(), tmp.path(), fs::copy_options::recursive);
            const fs::path ruta = tmp.path() / f.relativa;
            ASSERT_TRUE(fs::exists(ruta));
            fs::remove(ruta);
            if (e != Estado::Ausente) {
                std::ofstream o(ruta, std::ios::binary);
                if (e == Estado::Basura) o << "esto no es lo que parece \x01\x02\xff";
            }
            for (std::uint8_t p = 0; p < 5; ++p) {
                SCOPED_TRACE("pestaña " + std::to_string(p));
                const Modelo m = modelo::cargar_en(tmp.path(), p, "ana");
                const auto textos = textos_del_cuerpo(m);
                ASSERT_FALSE(textos.empty());
                // No other file, all of them there, is called missing.
                for (const auto& otro : lista) {
                    if (otro.nombre == f.nombre) continue;
                    const bool alcanzado =
                        e != Estado::Ausente ||
                        std::find(otro.a_traves_de.begin(), otro.a_traves_de.end(), f.nombre) ==
                            otro.a_traves_de.end();
                    if (!alcanzado) continue;
                    for (const auto& a : otro.ausencia)
                        EXPECT_FALSE(contiene(textos, a)) << otro.nombre << ": «" << a << "»";
                }
                // Missing where another file says it is: named, not called absent.
                if (e == Estado::Ausente && !f.ausencia_dicha) {
                    for (const auto& a : f.ausencia) EXPECT_FALSE(contiene(textos, a)) << a;
                    if (f.pestanas.count(p)) {
                        EXPECT_TRUE(contiene(textos, ruta.string()));
                    }
                }
                if (e == Estado::Ausente) continue;
                // There but unreadable: never called missing, and named by the tabs that read it.
                for (const auto& a : f.ausencia) EXPECT_FALSE(contiene(textos, a)) << a;
                if (f.pestanas.count(p)) {
                    EXPECT_TRUE(contiene(textos, ruta.string()));
                }
                EXPECT_FALSE(m.estado.empty());
            }
            // Absent, the tabs that read it say so where they have words for it.
            if (e == Estado::Ausente && f.ausencia_dicha && !f.ausencia.empty()) {
                bool dicho = false;
                for (std::uint8_t p : f.pestanas) {
                    const auto textos = textos_del_cuerpo(modelo::cargar_en(tmp.path(), p, "ana"));
                    for (const auto& a : f.ausencia) dicho = dicho || contiene(textos, a);
                }
                EXPECT_TRUE(dicho);
            }
        }
    }
}

}  // namespace
