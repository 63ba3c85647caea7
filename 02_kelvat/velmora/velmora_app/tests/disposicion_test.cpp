// The window laid out by the toolkit at several sizes: rows grow to the text they hold and
// never overlap the next, and a tab body taller than the window scrolls under a header that
// stays put, with the wheel and with a touchpad's pixels alike.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "arbol.hpp"
#include "orvane_compositor/hit.hpp"
#include "orvane_ui/eventloop.hpp"
#include "prueba/disposicion.hpp"
#include "velmora_app/app.hpp"

namespace {

using namespace velmora_app_orvane;
using modelo::Modelo;
using prueba::Disposicion;
using prueba::Rect;
namespace pf = platform::flex;
namespace hit = orvane_compositor::render::hit;

// Nothing but the tasks' list: the tests apply the messages themselves.
const Lanzador NINGUNO = [](Tarea) {};

// The sample with ana and beto present, so that the meeting can be closed.
void muestra_con_quorum(const std::filesystem::path& dir, std::uint64_t votados = 2) {
    ASSERT_TRUE(velmora_muestra::escribir_muestra(dir, 0, votados));
    for (const char* a : {"ana", "beto"}) ASSERT_TRUE(modelo::asistir(dir, a));
}

// The index of the node's parent in the mounted list, or none for the root.
std::optional<std::size_t> padre(const Disposicion& d, std::size_t i) {
    std::optional<std::size_t> p;
    for (std::size_t j = 0; j < i; ++j)
        if (d.montado.nodes[j].subtree_end > i) p = j;
    return p;
}

std::size_t indice_texto(const Disposicion& d, const std::string& t) {
    for (std::size_t i = 0; i < d.montado.nodes.size(); ++i)
        if (d.montado.nodes[i].text && d.montado.nodes[i].text->content == t) return i;
    return d.montado.nodes.size();
}

bool absoluto(const Disposicion& d, std::size_t i) {
    return d.arbol.engine().style(d.montado.nodes[i].layout_node).position ==
           pf::Position::Absolute;
}

// Within the window's body column (header, status line, tab body): every node that flows in
// its parent lies within it from top to bottom, and the children of a column follow one
// another without overlapping.
void sin_solapes(const Disposicion& d, const std::string& caso) {
    const auto& nodos = d.montado.nodes;
    ASSERT_GT(nodos.size(), 1u);
    const std::size_t fin = nodos[1].subtree_end;  // the body column is the root's first child
    for (std::size_t i = 2; i < fin; ++i) {
        if (absoluto(d, i)) continue;
        const auto p = padre(d, i);
        ASSERT_TRUE(p);
        const auto c = d.caja(nodos[i]), r = d.caja(nodos[*p]);
        if (!c || !r) continue;
        const std::string que = caso + " nodo " + std::to_string(i) +
                                (nodos[i].text ? " «" + nodos[i].text->content + "»" : "");
        EXPECT_GE(c->y, r->y) << que;
        EXPECT_LE(c->bottom(), r->bottom()) << que;
        // The next sibling in a column starts below this one.
        const std::size_t sig = nodos[i].subtree_end;
        if (sig < nodos[*p].subtree_end && !absoluto(d, sig) &&
            d.arbol.engine().style(nodos[*p].layout_node).flex_direction ==
                pf::FlexDirection::Column) {
            if (const auto s = d.caja(nodos[sig])) {
                EXPECT_GE(s->y, c->bottom()) << que;
            }
        }
    }
}

TEST(Disposicion, LaPropuestaDeDosLineasOcupaSuFila) {
    prueba::Temporal tmp;
    prueba::muestra(tmp.path());
    const Modelo m = modelo::cargar_en(tmp.path(), modelo::PESTANA_REUNION, "ana");
    ASSERT_FALSE(m.puntos.empty());
    const std::string& propuesta = m.puntos[0].propuesta;
    ASSERT_FALSE(propuesta.empty());
    orvane_text::Typesetter ts;
    const auto d = prueba::disponer(m, ts);
    ASSERT_TRUE(d);
    const std::size_t i = indice_texto(*d, propuesta);
    ASSERT_LT(i, d->montado.nodes.size());
    const auto t = d->caja(d->montado.nodes[i]);
    const auto p = padre(*d, i);
    ASSERT_TRUE(t && p);
    const auto fila = d->caja(d->montado.nodes[*p]);
    ASSERT_TRUE(fila);
    // Two lines of 14-pixel text: taller than the row's least height of 26.
    EXPECT_GT(t->h, 26);
    EXPECT_LE(fila->y, t->y);
    EXPECT_GE(fila->bottom(), t->bottom());
    EXPECT_LE(fila->h, t->h + 1);  // as tall as its text, no taller
    // The next row of the card (the tally) starts below it.
    const std::size_t sig = d->montado.nodes[*p].subtree_end;
    const auto s = d->caja(d->montado.nodes.at(sig));
    ASSERT_TRUE(s);
    EXPECT_GE(s->y, fila->bottom());
}

TEST(Disposicion, NingunaFilaSeSolapaEnNingunTamano) {
    prueba::Temporal tmp;
    muestra_con_quorum(tmp.path());
    ASSERT_TRUE(modelo::cerrar(tmp.path(), 0));
    orvane_text::Typesetter ts;
    struct Tam {
        int w, h;
    };
    for (const Tam tam : {Tam{1040, 680}, Tam{1040, 560}, Tam{1040, 430}, Tam{640, 680}}) {
        for (std::uint8_t pestana = 0; pestana < 5; ++pestana) {
            const std::string caso = std::to_string(tam.w) + "×" + std::to_string(tam.h) +
                                     " pestaña " + std::to_string(pestana);
            SCOPED_TRACE(caso);
            Modelo m = modelo::cargar_en(tmp.path(), pestana, "ana");
            // The meeting without its minutes, so that it has its closing row too.
            if (pestana == modelo::PESTANA_REUNION) m.hay_acta = false;
            const auto d = prueba::disponer(m, ts, tam.w, tam.h);
            ASSERT_TRUE(d);
            sin_solapes(*d, caso);
            // The header keeps its height: the chips inside it do not reach its edges.
            const auto cab = d->caja(d->montado.nodes.at(2));
            ASSERT_TRUE(cab);
            EXPECT_EQ(cab->y, 10);
            EXPECT_GE(cab->h, 56);
            const auto chip = d->control(Msg{msg::ElegirAlias{"ana"}});
            ASSERT_TRUE(chip);
            EXPECT_GE(chip->y, cab->y + 4);
        }
    }
}

// The window at `w` × `h` with the sample's meeting; the wheel over the body, as `unidades`
// (the runtime's scroll units, from lines or pixels) until it moves no more, then the
// closing button is inside the window, clickable, and the header has not moved.
void llevar_al_cierre(const Modelo& inicio, int w, int h, std::pair<float, float> unidades) {
    orvane_text::Typesetter ts;
    Modelo m = inicio;
    auto d = prueba::disponer(m, ts, w, h);
    ASSERT_TRUE(d);
    const auto cerrar = d->control(Msg{msg::Cerrar{}});
    ASSERT_TRUE(cerrar);
    ASSERT_GT(cerrar->bottom(), h) << "el botón ya se ve: la prueba no prueba nada";
    const auto cabecera = d->caja(d->montado.nodes.at(2));
    const auto titulo = d->texto("La asamblea");
    ASSERT_TRUE(cabecera && titulo);

    // Over the first point card, below the quorum card.
    const float x = float(w) / 2, y = float(cabecera->bottom() + 120);
    for (int paso = 0; paso < 100; ++paso) {
        const auto cadena = hit::hit_test_scroll_chain(d->montado.nodes, d->tabla, x, y);
        ASSERT_FALSE(cadena.empty());
        auto mensajes =
            hit::consume_scroll_chain(d->montado.nodes, cadena, unidades.first, unidades.second);
        if (mensajes.empty()) break;
        for (auto& msg : mensajes) m = actualizar(std::move(m), std::move(msg), NINGUNO);
        d = prueba::disponer(m, ts, w, h);
        ASSERT_TRUE(d);
    }
    const auto ahora = d->control(Msg{msg::Cerrar{}});
    ASSERT_TRUE(ahora);
    EXPECT_GE(ahora->y, cabecera->bottom());
    EXPECT_LE(ahora->bottom(), h);
    // A click in its middle reaches it and nothing else.
    const auto i = hit::hit_test_pred(d->montado.nodes, d->tabla, float(ahora->cx()),
                                      float(ahora->cy()), hit::HitPred::Click);
    ASSERT_TRUE(i);
    EXPECT_EQ(d->montado.nodes[*i].on_click, Msg{msg::Cerrar{}});
    // The header and its title stay where they were.
    const auto cab = d->caja(d->montado.nodes.at(2));
    ASSERT_TRUE(cab);
    EXPECT_EQ(cab->y, cabecera->y);
    EXPECT_EQ(cab->h, cabecera->h);
    const auto tit = d->texto("La asamblea");
    ASSERT_TRUE(tit);
    EXPECT_EQ(tit->y, titulo->y);
    // Scrolling back up returns to the top.
    for (int paso = 0; paso < 100; ++paso) {
        auto mensajes = hit::consume_scroll_chain(
            d->montado.nodes, hit::hit_test_scroll_chain(d->montado.nodes, d->tabla, x, y),
            -unidades.first, -unidades.second);
        if (mensajes.empty()) break;
        for (auto& msg : mensajes) m = actualizar(std::move(m), std::move(msg), NINGUNO);
        d = prueba::disponer(m, ts, w, h);
        ASSERT_TRUE(d);
    }
    EXPECT_EQ(m.desplazamiento_cuerpo, 0.0f);
}

TEST(Disposicion, LaRuedaLlevaAlCierreEnUnaVentanaBaja) {
    prueba::Temporal tmp;
    muestra_con_quorum(tmp.path());
    const Modelo m = modelo::cargar_en(tmp.path(), modelo::PESTANA_REUNION, "ana");
    {
        SCOPED_TRACE("rueda: una línea por paso");
        llevar_al_cierre(m, 1040, 430, orvane_ui::eventloop::wheel_units(0, -1, false));
    }
    {
        SCOPED_TRACE("panel táctil: 7 píxeles por paso");
        // Downwards whichever way the touchpad's direction is set.
        auto u = orvane_ui::eventloop::wheel_units(0, -7, true);
        if (u.second < 0) u = orvane_ui::eventloop::wheel_units(0, 7, true);
        ASSERT_GT(u.second, 0.0f);
        ASSERT_LT(u.second, 1.0f);
        llevar_al_cierre(m, 1040, 430, u);
    }
}

TEST(Disposicion, CincoPuntosVotadosSeAlcanzanEnLaVentanaNormal) {
    prueba::Temporal tmp;
    muestra_con_quorum(tmp.path(), 5);
    const Modelo m = modelo::cargar_en(tmp.path(), modelo::PESTANA_REUNION, "ana");
    llevar_al_cierre(m, 1040, 680, orvane_ui::eventloop::wheel_units(0, -1, false));
}

TEST(Disposicion, UnCuerpoQueCabeNoSeDesplaza) {
    prueba::Temporal tmp;
    prueba::muestra(tmp.path());
    orvane_text::Typesetter ts;
    Modelo m = modelo::cargar_en(tmp.path(), modelo::PESTANA_VASTRY, "ana");
    // Even a stale offset from a taller tab shows the body from its top.
    m.desplazamiento_cuerpo = 500.0f;
    const auto d = prueba::disponer(m, ts);
    ASSERT_TRUE(d);
    const auto fila = d->texto("ana");
    ASSERT_TRUE(fila);
    EXPECT_LT(fila->y, 200);
    EXPECT_TRUE(hit::hit_test_scroll_chain(d->montado.nodes, d->tabla, 520, 300).empty());
}

// The top of the node with the text `t`, to the fraction, or NaN when there is none.
float arriba(const Disposicion& d, const std::string& t) {
    for (const auto& n : d.montado.nodes)
        if (n.text && n.text->content == t)
            if (const auto r = d.tabla.get(n.layout_node)) return r->y;
    return std::numeric_limits<float>::quiet_NaN();
}

// What the tab body asks for when the wheel turns `unidades` over the point (x, y); none when
// it takes nothing.
std::optional<msg::DesplazarCuerpo> rueda(const Disposicion& d, float x, float y, float unidades) {
    const auto cadena = hit::hit_test_scroll_chain(d.montado.nodes, d.tabla, x, y);
    for (auto& m : hit::consume_scroll_chain(d.montado.nodes, cadena, 0.0f, unidades))
        if (const auto* c = std::get_if<msg::DesplazarCuerpo>(&m.v)) return *c;
    return std::nullopt;
}

// The tab body shows its stored offset held within 0 … the most it can move: an offset past
// the end shows the end, a negative or non-finite one shows the top, whether the body is
// taller than the window or fits in it; and the wheel moves on from the place shown, not from
// the offset stored.
TEST(Disposicion, ElCuerpoMuestraSuDesplazamientoDentroDeSusLimites) {
    prueba::Temporal tmp;
    muestra_con_quorum(tmp.path());
    orvane_text::Typesetter ts;
    constexpr float INF = std::numeric_limits<float>::infinity();
    constexpr float NAN_ = std::numeric_limits<float>::quiet_NaN();
    struct Pestana {
        const char* nombre;
        std::uint8_t pestana;
        const char* texto;  // a text near the top of the body, and only there
        bool desplaza;
    };
    for (const Pestana p :
         {Pestana{"la asamblea, más alta que la ventana", modelo::PESTANA_REUNION, "HAY QUÓRUM",
                  true},
          Pestana{"el vastry, que cabe", modelo::PESTANA_VASTRY, "umbral 2 de 3", false}}) {
        SCOPED_TRACE(p.nombre);
        Modelo m = modelo::cargar_en(tmp.path(), p.pestana, "ana");
        const auto en = [&](float desplazamiento) {
            m.desplazamiento_cuerpo = desplazamiento;
            return prueba::disponer(m, ts, 1040, 430);
        };
        const auto arriba_de_todo = en(0.0f);
        ASSERT_TRUE(arriba_de_todo);
        const float y0 = arriba(*arriba_de_todo, p.texto);
        ASSERT_TRUE(std::isfinite(y0));
        // Over the body, below the header and the status line.
        const float x = 520.0f, y = 300.0f;
        // The most it moves, as the body itself tells the wheel.
        float maximo = 0.0f;
        if (p.desplaza) {
            const auto hasta_el_final = rueda(*arriba_de_todo, x, y, 1e6f);
            ASSERT_TRUE(hasta_el_final);
            maximo = hasta_el_final->maximo;
            ASSERT_GT(maximo, 100.0f);
            EXPECT_EQ(hasta_el_final->delta, maximo);
            // At the end the body has moved up by all of it.
            const auto al_final = en(maximo);
            ASSERT_TRUE(al_final);
            EXPECT_NEAR(arriba(*al_final, p.texto), y0 - maximo, 1.0f);
        } else {
            EXPECT_FALSE(rueda(*arriba_de_todo, x, y, 1e6f));
        }
        struct Caso {
            const char* nombre;
            float desplazamiento;
            float muestra;  // the offset it shows as
        };
        const Caso casos[] = {
            {"en medio", maximo / 2, maximo / 2},
            {"un poco pasado el final", maximo + 40.0f, maximo},
            {"muy pasado el final", maximo + 1e6f, maximo},
            {"un poco negativo", -40.0f, 0.0f},
            {"muy negativo", -1e6f, 0.0f},
            {"infinito", INF, 0.0f},
            {"menos infinito", -INF, 0.0f},
            {"no es un número", NAN_, 0.0f},
        };
        for (const auto& c : casos) {
            SCOPED_TRACE(c.nombre);
            const auto d = en(c.desplazamiento);
            const auto como = en(c.muestra);
            ASSERT_TRUE(d && como);
            EXPECT_EQ(arriba(*d, p.texto), arriba(*como, p.texto));
            if (!p.desplaza) continue;
            // The wheel moves on from the place shown: up from the end, down from the top.
            const float sentido = c.muestra > 0.0f ? -1.0f : 1.0f;
            const auto paso = rueda(*d, x, y, sentido);
            ASSERT_TRUE(paso);
            EXPECT_EQ(paso->desde, c.muestra);
            EXPECT_EQ(paso->maximo, maximo);
        }
    }
}

}  // namespace
