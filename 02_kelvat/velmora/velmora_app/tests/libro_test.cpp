// The book's row of entries: it scrolls with the wheel and by dragging, brings the selected
// entry into sight, keeps every label on one line, and builds only the entries in sight.
#include <gtest/gtest.h>

#include <cmath>

#include "arbol.hpp"
#include "orvane_text/typesetter.hpp"
#include "velmora_app/app.hpp"

namespace {

using namespace velmora_app_orvane;
using modelo::Modelo;
using prueba::expandir;

const orvane_theme::Theme T;

// The row's content box: the row's width less its padding.
constexpr float VISTA = prueba::ANCHO_FILA - 28.0f;
constexpr float GAP = 8.0f;

Modelo libro(std::size_t n, std::string titulo = "acta-asamblea") {
    Modelo m;
    m.pestana = modelo::PESTANA_LIBRO;
    m.hay_libro = true;
    m.libro_verde = true;
    m.actas.reserve(n);
    for (std::size_t i = 0; i < n; ++i) m.actas.push_back({titulo, std::nullopt, i});
    if (n) m.seleccion = m.actas.back().seq;
    return m;
}

// The scrolled content of the row: the node with the wheel handler that is also dragged
// (the tab body around it scrolls too, but is not dragged).
const vista::View* tira(const vista::View& v) {
    const vista::View* hallada = nullptr;
    prueba::recorrer(v, [&](const vista::View& n) {
        const auto& r = n.fields().rare;
        if (!hallada && r && r->on_scroll_consume && r->draggable_at) hallada = &n;
    });
    return hallada;
}

struct Entrada {
    std::string etiqueta;
    float izq = 0, ancho = 0;
    const vista::View* nodo = nullptr;
};

std::vector<Entrada> entradas(const vista::View& t) {
    std::vector<Entrada> out;
    for (const auto& c : t.fields().children) {
        const auto& f = c.fields();
        out.push_back({f.text->content, f.style.inset.left.value, f.style.size.width.value, &c});
    }
    return out;
}

std::string etiqueta(std::uint64_t seq, const std::string& titulo = "acta-asamblea") {
    return "nº " + std::to_string(seq) + " · " + titulo;
}

TEST(LibroFila, SoloSeConstruyeLoQueSeVeYLaElegidaQuedaALaVista) {
    struct Caso {
        const char* nombre;
        std::size_t n;
        float desplazamiento;
        bool a_la_vista;
        std::optional<std::uint64_t> seleccion;
        std::optional<std::uint64_t> primera;            // the first entry built, when known
        std::optional<std::uint64_t> a_la_vista_entera;  // an entry wholly in sight
    };
    const Caso casos[] = {
        {"recién cargado: la más nueva, al final", 10000, 0, true, 9999, std::nullopt, 9999},
        {"desplazada más allá del final", 10000, 1e9f, false, 9999, std::nullopt, 9999},
        {"al principio", 10000, 0, false, 9999, 0, 0},
        {"la elegida está a la izquierda", 10000, 1e9f, true, 3, 3, 3},
        {"la elegida está a la derecha", 10000, 0, true, 5000, std::nullopt, 5000},
        {"ya a la vista: no se mueve", 10000, 0, true, 2, 0, 0},
        {"pocas: caben todas", 3, 500, true, 1, 0, 2},
        {"sin elegida", 10000, 0, true, std::nullopt, 0, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        Modelo m = libro(c.n);
        m.desplazamiento_libro = c.desplazamiento;
        m.libro_a_la_vista = c.a_la_vista;
        m.seleccion = c.seleccion;
        const vista::View v = expandir(vista::ver(m, T));
        const vista::View* t = tira(v);
        ASSERT_TRUE(t);
        const auto es = entradas(*t);
        ASSERT_FALSE(es.empty());
        const float paso = es.front().ancho + GAP;
        // Only what fits in the row, and one more partly shown.
        EXPECT_LE(es.size(), std::size_t(std::ceil(VISTA / paso)) + 1);
        if (c.n > 10) {
            std::size_t nodos = 0;
            prueba::recorrer(v, [&](const vista::View&) { ++nodos; });
            EXPECT_LT(nodos, 80u);
        }
        const std::uint64_t primera =
            c.primera ? *c.primera : std::stoull(es.front().etiqueta.substr(4));
        for (std::size_t i = 0; i < es.size(); ++i) {
            EXPECT_EQ(es[i].etiqueta, etiqueta(primera + i)) << i;
            // Entries follow each other, each partly in sight.
            if (i) {
                EXPECT_FLOAT_EQ(es[i].izq, es[i - 1].izq + paso);
            }
            EXPECT_LT(es[i].izq, VISTA);
            EXPECT_GT(es[i].izq + es[i].ancho, 0.0f);
        }
        bool entera = false;
        for (const auto& e : es)
            if (c.a_la_vista_entera && e.etiqueta == etiqueta(*c.a_la_vista_entera))
                entera = e.izq >= -0.01f && e.izq + e.ancho <= VISTA + 0.01f;
        EXPECT_TRUE(entera);
        if (c.a_la_vista_entera == 9999u) {
            EXPECT_FLOAT_EQ(es.back().izq + es.back().ancho, VISTA);
        }
        // Only the selected entry is drawn as selected.
        for (const auto& e : es) {
            const bool elegida = c.seleccion && e.etiqueta == etiqueta(*c.seleccion);
            EXPECT_EQ(*e.nodo->fields().background, elegida ? T[2] : T[5]) << e.etiqueta;
        }
    }
}

TEST(LibroFila, LasEtiquetasNoSePartenEnDosLineas) {
    struct Caso {
        std::size_t n;
        std::string titulo;
        bool entera;  // the whole label fits
    };
    const Caso casos[] = {
        {3, "acta-asamblea", true},
        {10000, "acta-asamblea", true},
        {100, "acta", true},
        {5, std::string(400, 'x'), false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.n) + " " + c.titulo.substr(0, 20));
        Modelo m = libro(c.n, c.titulo);
        const vista::View v = expandir(vista::ver(m, T));
        const auto es = entradas(*tira(v));
        ASSERT_FALSE(es.empty());
        for (const auto& e : es) {
            const auto& texto = *e.nodo->fields().text;
            EXPECT_EQ(texto.max_lines, std::optional<std::uint32_t>(1));
            EXPECT_TRUE(texto.ellipsis);
            EXPECT_GE(e.ancho, 150.0f);
            EXPECT_LE(e.ancho, 360.0f);
            EXPECT_EQ(*e.nodo->fields().semantics->aria_label, e.etiqueta);
            const float necesita = orvane_text::text_width(e.etiqueta, 15);
            EXPECT_EQ(necesita <= e.ancho, c.entera) << necesita << " en " << e.ancho;
        }
    }
}

TEST(LibroFila, RuedaYArrastreMuevenLaFila) {
    Modelo m = libro(10000);
    m.libro_a_la_vista = false;
    m.desplazamiento_libro = 1000;
    const vista::View v = expandir(vista::ver(m, T));
    const auto& rare = *tira(v)->fields().rare;
    const auto es = entradas(*tira(v));
    const float paso = es.front().ancho + GAP;
    const float maximo = 10000 * paso - GAP - VISTA;

    struct Rueda {
        float dx, dy;
        std::optional<Msg> msg;
        float resto_x, resto_y;
    };
    const Rueda ruedas[] = {
        // A line towards the user, or to the right, moves the row 48 pixels on.
        {0, 1, Msg{msg::DesplazarLibro{1000, 48, maximo}}, 0, 0},
        {1, 0, Msg{msg::DesplazarLibro{1000, 48, maximo}}, 0, 0},
        {0, -2, Msg{msg::DesplazarLibro{1000, -96, maximo}}, 0, 0},
        // Past the start: what is left goes on.
        {0, -30, Msg{msg::DesplazarLibro{1000, -1000, maximo}}, 0, -30 * (1 - 1000.0f / 1440)},
    };
    for (const auto& r : ruedas) {
        const auto res = (*rare.on_scroll_consume)(r.dx, r.dy);
        EXPECT_EQ(res.msg, r.msg) << r.dx << "," << r.dy;
        EXPECT_NEAR(res.rest_x, r.resto_x, 1e-3);
        EXPECT_NEAR(res.rest_y, r.resto_y, 1e-3);
    }
    // Dragging moves the row with the pointer; the last call ends the drag with nothing.
    EXPECT_EQ((*rare.draggable_at)(-30, 4, 10, 10), (Msg{msg::DesplazarLibro{1000, 30, maximo}}));
    EXPECT_EQ((*rare.draggable_at)(0, 0, 10, 10), std::nullopt);

    // At either end the wheel passes the whole movement on.
    for (float desde : {0.0f, 1e9f}) {
        m.desplazamiento_libro = desde;
        const vista::View w = expandir(vista::ver(m, T));
        const auto res = (*tira(w)->fields().rare->on_scroll_consume)(0, desde == 0 ? -1 : 1);
        EXPECT_FALSE(res.msg);
        EXPECT_EQ(res.rest_y, desde == 0 ? -1 : 1);
    }

    // An entry is chosen when the press ends without a move; it is a handle of the drag too,
    // and its payload holds the choice back until the release.
    const std::uint64_t primera = std::uint64_t(1000 / paso);
    ASSERT_EQ(es.front().etiqueta, etiqueta(primera));
    const auto& b = *es.front().nodo->fields().rare;
    EXPECT_EQ((*b.on_click_at)(5, 5, 100, 34), Msg{msg::ElegirEntrada{primera}});
    EXPECT_EQ(es.front().nodo->fields().on_click, Msg{msg::ElegirEntrada{primera}});
    EXPECT_EQ(b.drag_payload, std::optional<std::uint64_t>(primera));
    EXPECT_EQ((*b.draggable_at)(12, 0, 5, 5), (Msg{msg::DesplazarLibro{1000, -12, maximo}}));
}

}  // namespace
