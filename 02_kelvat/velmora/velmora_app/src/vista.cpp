#include "velmora_app/vista.hpp"

#include <algorithm>
#include <cmath>

#include "orvane_compositor/layout_builder.hpp"
#include "orvane_compositor/text_measure.hpp"
#include "orvane_compositor/mount.hpp"
#include "orvane_text/typesetter.hpp"
#include "orvane_widget_dock_rail/dock_rail.hpp"
#include "vista_comun.hpp"

namespace velmora_app_orvane::vista {

using namespace comun;

namespace {

constexpr std::string_view NOMBRES[5] = {"El vastry", "La convocatoria", "La asamblea", "El acta",
                                         "El libro"};
// The rail's glyph for each tab.
constexpr std::string_view GLIFOS[5] = {"⌂", "✉", "◉", "✎", "▤"};

View riel(const modelo::Modelo& m, const orvane_theme::Theme& t) {
    namespace dr = orvane_widget_dock_rail;
    std::vector<dr::DockRailItem> items(5);
    for (std::uint8_t i = 0; i < 5; ++i) {
        items[i].label = std::string(NOMBRES[i]);
        items[i].id = i;
        items[i].active = i == m.pestana;
    }
    dr::DockRailStyle estilo;
    estilo.rail_background = t[2];
    estilo.active_background = t[7];
    estilo.hover_fill = t[8];
    estilo.accent = t[15];
    estilo.foreground = t[10];
    dr::DockRailHooks<Msg> ganchos;
    ganchos.glyph = [](std::uint64_t id) { return std::string(id < 5 ? GLIFOS[id] : ""); };
    ganchos.select = [](std::uint64_t id) {
        return Msg{msg::Pestana{std::uint8_t(id < 5 ? id : 2)}};
    };
    return dr::dock_rail_view_core_at<Msg>(items, 52.0f, false, estilo, ganchos);
}

View cabecera(const modelo::Modelo& m, const orvane_theme::Theme& t) {
    const std::string nombre(nombre_pestana(m.pestana));
    std::vector<View> h =
        hijos(texto(nombre, 26, t[9]).role(ROL_TITULO).aria_label(nombre), espaciador());
    for (const auto& a : m.alias) {
        const bool elegido = m.alias_elegido && *m.alias_elegido == a;
        h.push_back(
            boton(a, 96, elegido ? t[15] : t[2], elegido ? t[0] : t[9], Msg{msg::ElegirAlias{a}}));
    }
    View v = fila(56, 16, 8, std::move(h));
    auto& s = v.fields().style;
    s.padding.top = s.padding.bottom = pf::Dimension::points(4);
    return v;
}

}  // namespace

std::string_view nombre_pestana(std::uint8_t pestana) {
    return pestana < 5 ? NOMBRES[pestana] : std::string_view();
}

View boton(std::string etiqueta, float ancho, Color fondo, Color color_texto, Msg mensaje) {
    orvane_compositor::Style s;
    s.size = {pf::Dimension::points(ancho), pf::Dimension::points(34)};
    s.flex_shrink = 0.0f;
    s.align_items = pf::AlignItems::Center;
    s.justify_content = pf::AlignContent::Center;
    std::string etiqueta_aria = etiqueta;
    return View{}
        .style(s)
        .background(fondo)
        .radius(8)
        .text(std::move(etiqueta), 15, color_texto)
        .role(ROL_BOTON)
        .aria_label(std::move(etiqueta_aria))
        .on_click(std::move(mensaje));
}

View barra(double fraccion, Color relleno, Color pista) {
    // NaN counts as empty.
    const double f = fraccion > 0.0 ? std::min(fraccion, 1.0) : 0.0;
    orvane_compositor::Style dentro;
    dentro.size = {pf::Dimension::percent(float(f)), pf::Dimension::percent(1.0f)};
    orvane_compositor::Style fuera;
    fuera.size = {pf::Dimension::percent(1.0f), pf::Dimension::points(8)};
    return View{}.style(fuera).radius(4).background(pista).children(
        hijos(View{}.style(dentro).radius(4).background(relleno)));
}

View panel_vastry(const modelo::Modelo& m, const orvane_theme::Theme& t) {
    if (!m.hay_constitucion)
        return texto("todavía no hay vastry constituido en este equipo.", 16, t[10]);
    std::vector<View> filas;
    filas.push_back(fila(
        40, 14, 12,
        hijos(
            texto("umbral " + std::to_string(m.umbral) + " de " + std::to_string(m.miembros.size()),
                  20, t[9]),
            texto("· enmendar exige " + std::to_string(m.umbral_enmienda), 14, t[10]), espaciador(),
            texto("sello " + m.sello_constitucion, 13, t[10]),
            m.constitucion_valida ? texto("firmada por todos", 14, t[10])
                                  : texto("FALTA UNA FIRMA", 14, t[15]))));
    for (const auto& f : m.miembros) {
        filas.push_back(fila(46, 14, 10,
                             hijos(texto(f.nombre, 17, t[9]), espaciador(),
                                   texto(f.con_clave ? "llave en este equipo" : "", 13, t[10])))
                            .background(t[2])
                            .radius(8));
    }
    if (!m.fallo_padron.empty()) filas.push_back(aviso(m.fallo_padron, t));
    return columna(8, std::move(filas));
}

namespace {

View cuerpo_de_pestana(const modelo::Modelo& m, const orvane_theme::Theme& t) {
    switch (m.pestana) {
        case 0:
            return panel_vastry(m, t);
        case 1:
            return panel_convocatoria(m, t);
        case 2:
            return panel_sala(m, t);
        case 3:
            return panel_acta(m, t);
        default:
            return panel_libro(m, t);
    }
}

View contenido(const modelo::Modelo& m, const orvane_theme::Theme& t) {
    // A constitution that is there but cannot be read stops the load: no tab may claim that
    // something is missing.
    if (!m.hay_constitucion && !m.fallo_constitucion.empty())
        return texto(m.fallo_constitucion, 16, t[10]);
    if (m.pestana < 5) return cuerpo_de_pestana(m, t);
    return View{};
}

// The tab body as it shows in a space `ancho` × `alto`: when it is taller it scrolls, and the
// wheel over it (a touchpad's pixels alike) moves it. How tall it is comes from laying it out
// here, as the runtime lays out a frame: a first tree tells the layout builders inside (the
// book's row) their sizes, a second is built with them. Builders take the size their own
// style gives them, so the first tree is as tall as the second.
View desplazado(const modelo::Modelo& m, const orvane_theme::Theme& t, float ancho, float alto) {
    namespace oc = orvane_compositor;
    float largo = 0.0f;
    std::vector<std::pair<float, float>> tamanos;
    {
        orvane_layout::LayoutTree arbol;
        auto montado = oc::render::montaje::mount(arbol, contenido(m, t));
        auto tabla = oc::render::medicion::compute_with_text(
            arbol, montado.root, ancho, alto, montado.measures, orvane_text::MEASURE_TS);
        if (tabla) {
            if (const auto r = tabla->get(montado.root)) largo = r->height;
            tamanos = oc::layout_builder::collect_builder_constraints(montado.nodes, *tabla);
        }
    }
    std::size_t cursor = 0;
    View dentro = oc::layout_builder::expand_rec(contenido(m, t), tamanos, cursor);

    const float maximo = std::isfinite(largo) ? std::max(0.0f, largo - alto) : 0.0f;
    const float desde = std::clamp(
        std::isfinite(m.desplazamiento_cuerpo) ? m.desplazamiento_cuerpo : 0.0f, 0.0f, maximo);
    auto& sd = dentro.fields().style;
    sd.position = pf::Position::Absolute;
    sd.inset.left = pf::Dimension::points(0);
    sd.inset.top = pf::Dimension::points(-desde);

    orvane_compositor::Style s;
    s.size = {pf::Dimension::percent(1.0f), pf::Dimension::percent(1.0f)};
    View vista = View{}.style(s).children(hijos(std::move(dentro)));
    if (maximo == 0.0f) return vista;
    // Up and down only; sideways movement goes on.
    return std::move(vista).on_scroll_consume([desde, maximo](float dx, float dy) {
        auto [mensaje, queda] = desplazar(desde, maximo, dy * PASO_RUEDA, [&](float d) {
            return Msg{msg::DesplazarCuerpo{desde, d, maximo}};
        });
        orvane_compositor::ScrollRest<Msg> r;
        r.msg = std::move(mensaje);
        r.rest_x = dx;
        r.rest_y = dy * queda;
        return r;
    });
}

// The space under the header and the status line, which the tab body scrolls within.
View cuerpo_desplazable(const modelo::Modelo& m, const orvane_theme::Theme& t) {
    orvane_compositor::Style s;
    s.size.width = pf::Dimension::percent(1.0f);
    s.flex_grow = 1.0f;
    s.min_size.height = pf::Dimension::points(0);
    // The builder runs while the frame that asked for this view is built, on the same model.
    const modelo::Modelo* modelo = &m;
    return View{}.style(s).clip().layout_builder(
        [modelo, t](float w, float h) { return desplazado(*modelo, t, w, h); });
}

}  // namespace

View ver(const modelo::Modelo& m, const orvane_theme::Theme& t) {
    std::vector<View> cuerpo;
    cuerpo.push_back(cabecera(m, t));
    if (!m.estado.empty())
        cuerpo.push_back(texto(m.estado, 15, t[15]).role(ROL_ESTADO).aria_label(m.estado));
    cuerpo.push_back(cuerpo_desplazable(m, t));
    orvane_compositor::Style sc;
    sc.flex_direction = pf::FlexDirection::Column;
    sc.size = {pf::Dimension::percent(1.0f), pf::Dimension::percent(1.0f)};
    sc.padding = {pf::Dimension::points(66), pf::Dimension::points(16), pf::Dimension::points(10),
                  pf::Dimension::points(14)};
    sc.gap.height = pf::Dimension::points(10);
    View columna_cuerpo = View{}.style(sc).children(std::move(cuerpo));

    orvane_compositor::Style sr;
    sr.position = pf::Position::Absolute;
    sr.inset.left = pf::Dimension::points(8);
    sr.inset.top = pf::Dimension::points(70);
    View soporte = View{}.style(sr).children(hijos(riel(m, t)));

    orvane_compositor::Style raiz;
    raiz.size = {pf::Dimension::percent(1.0f), pf::Dimension::percent(1.0f)};
    return View{}.style(raiz).background(t[0]).children(
        hijos(std::move(columna_cuerpo), std::move(soporte)));
}

}  // namespace velmora_app_orvane::vista
