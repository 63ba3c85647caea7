// The meeting tab once the minutes exist, as the toolkit lays the window out: no control
// offers an act that the store would refuse, and the tab says why and where the assembly goes
// on, in the words the actions' refusals use.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "arbol.hpp"
#include "prueba/disposicion.hpp"
#include "velmora_app/app.hpp"

namespace {

using namespace velmora_app_orvane;
using modelo::Modelo;
namespace fs = std::filesystem;

// The meeting's acts: presence, a ballot, an envelope's opening and the close.
bool es_acto(const Msg& m) {
    return std::holds_alternative<msg::Asistir>(m.v) || std::holds_alternative<msg::Votar>(m.v) ||
           std::holds_alternative<msg::AbrirSobre>(m.v) || std::holds_alternative<msg::Cerrar>(m.v);
}

// The acts that the window laid out for `alias` on the meeting tab offers.
std::vector<Msg> actos(const fs::path& dir, const std::string& alias) {
    orvane_text::Typesetter ts;
    const Modelo m = modelo::cargar_en(dir, modelo::PESTANA_REUNION, alias);
    // Tall enough that the whole tab is laid out in sight.
    const auto d = prueba::disponer(m, ts, 1040, 2400);
    EXPECT_TRUE(d);
    std::vector<Msg> out;
    if (!d) return out;
    for (const auto& n : d->montado.nodes)
        if (n.on_click && es_acto(*n.on_click) && d->caja(n)) out.push_back(*n.on_click);
    return out;
}

// Where the text `t` is laid out on the meeting tab for `alias`, if it is.
std::optional<prueba::Rect> texto(const fs::path& dir, const std::string& alias,
                                  const std::string& t) {
    orvane_text::Typesetter ts;
    const auto d =
        prueba::disponer(modelo::cargar_en(dir, modelo::PESTANA_REUNION, alias), ts, 1040, 2400);
    return d ? d->texto(t) : std::nullopt;
}

std::optional<prueba::Rect> control(const fs::path& dir, const std::string& alias, const Msg& msg) {
    orvane_text::Typesetter ts;
    const auto d =
        prueba::disponer(modelo::cargar_en(dir, modelo::PESTANA_REUNION, alias), ts, 1040, 2400);
    return d ? d->control(msg) : std::nullopt;
}

// The sample with ana and beto present, beto with a sealed envelope on point 2, caro absent.
void reunion(const fs::path& dir, std::uint64_t asientos = 0) {
    prueba::muestra(dir, asientos);
    if (asientos > 0) return;
    for (const char* a : {"ana", "beto"}) ASSERT_TRUE(modelo::asistir(dir, a));
    ASSERT_TRUE(modelo::votar(dir, "beto", "2", 0));
}

const std::vector<std::string> MIEMBROS = {"ana", "beto", "caro"};

TEST(Sala, TrasElActaNingunControlOfreceUnActo) {
    prueba::Temporal tmp;
    const fs::path dir = tmp.path() / "v";
    reunion(dir);
    if (HasFatalFailure()) return;
    // Before the close each member is offered acts: the test reads what it means to.
    for (const auto& a : MIEMBROS) EXPECT_FALSE(actos(dir, a).empty()) << a;
    EXPECT_TRUE(control(dir, "caro", Msg{msg::Asistir{"caro"}}));
    EXPECT_TRUE(control(dir, "beto", Msg{msg::AbrirSobre{"beto", "2"}}));
    EXPECT_TRUE(control(dir, "ana", Msg{msg::Votar{"ana", "1", 0}}));
    EXPECT_TRUE(control(dir, "ana", Msg{msg::Cerrar{}}));

    ASSERT_TRUE(modelo::cerrar(dir, 0));
    const std::string dicho =
        std::string(modelo::ASAMBLEA_CERRADA) + ": se firma y se asienta en «El acta»";
    for (const auto& a : MIEMBROS) {
        SCOPED_TRACE(a);
        EXPECT_TRUE(actos(dir, a).empty());
        EXPECT_TRUE(texto(dir, a, dicho));
        EXPECT_TRUE(control(dir, a, Msg{msg::Pestana{modelo::PESTANA_ACTA}}));
    }
    // The tab's words are the start of what the actions answer.
    const auto r = modelo::asistir(dir, "caro");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind(modelo::ASAMBLEA_CERRADA, 0), 0u) << r.error();
    // What the meeting was stays in sight: presence and the tally.
    EXPECT_TRUE(texto(dir, "ana", "firmaste tu presencia"));
    EXPECT_TRUE(texto(dir, "ana", "HAY QUÓRUM"));
}

TEST(Sala, ConElActaEnElLibroLlevaAlLibro) {
    prueba::Temporal tmp;
    const fs::path dir = tmp.path() / "v";
    reunion(dir, 1);
    if (HasFatalFailure()) return;
    const std::string dicho = std::string(modelo::ASAMBLEA_CERRADA) +
                              ": está en el libro: sus constancias, en «El libro»";
    for (const auto& a : MIEMBROS) {
        SCOPED_TRACE(a);
        EXPECT_TRUE(actos(dir, a).empty());
        EXPECT_TRUE(texto(dir, a, dicho));
        EXPECT_TRUE(control(dir, a, Msg{msg::Pestana{modelo::PESTANA_LIBRO}}));
    }
}

// Something where the minutes go that cannot be read: nothing tells that the meeting is still
// open, so no act is offered either, and the tab names what is there.
TEST(Sala, ConUnActaIlegibleNingunControlOfreceUnActo) {
    prueba::Temporal tmp;
    const std::string dicho = std::string(modelo::ACTA_ILEGIBLE) +
                              ": hasta que se arregle no se marca presencia, no se vota ni se "
                              "cierra";
    const struct {
        const char* caso;
        void (*romper)(const fs::path& dir, const fs::path& acta);
    } casos[] = {
        {"acta dañada",
         [](const fs::path&, const fs::path& acta) {
             fs::create_directories(acta.parent_path());
             std::ofstream(acta, std::ios::binary) << "xyz";
         }},
        {"actas es un enlace",
         [](const fs::path& dir, const fs::path& acta) {
             fs::remove_all(acta.parent_path());
             fs::create_directories(dir.parent_path() / "otras");
             fs::create_directory_symlink(dir.parent_path() / "otras", acta.parent_path());
         }},
    };
    int n = 0;
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const fs::path dir = tmp.path() / ("v" + std::to_string(n++));
        reunion(dir);
        if (HasFatalFailure()) return;
        const auto id = velmora_store::Almacen{dir}.actual();
        ASSERT_TRUE(id);
        c.romper(dir, dir / "actas" / velmora_store::hex(*id));
        const Modelo m = modelo::cargar_en(dir, modelo::PESTANA_REUNION, "ana");
        ASSERT_FALSE(m.hay_acta);
        ASSERT_FALSE(m.fallo_acta.empty());
        for (const auto& a : MIEMBROS) {
            SCOPED_TRACE(a);
            EXPECT_TRUE(actos(dir, a).empty());
            EXPECT_TRUE(texto(dir, a, dicho));
            EXPECT_TRUE(texto(dir, a, m.fallo_acta));
        }
    }
}

}  // namespace
