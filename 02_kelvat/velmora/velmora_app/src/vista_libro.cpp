// The minutes and the book.
#include <algorithm>
#include <cmath>
#include <optional>
#include <span>

#include "orvane_text/typesetter.hpp"
#include "orvane_widget_qr/qr_view.hpp"
#include "qr/qr.hpp"
#include "velmora_app/vista.hpp"
#include "vista_comun.hpp"

namespace velmora_app_orvane::vista {

using namespace comun;

View panel_acta(const modelo::Modelo& m, const orvane_theme::Theme& t) {
    if (!m.hay_acta) {
        // Minutes, or the assembly they come from, that are there but cannot be read are no
        // assembly still open.
        if (!m.fallo_asamblea.empty()) return aviso(m.fallo_asamblea, t);
        if (!m.fallo_acta.empty()) return aviso(m.fallo_acta, t);
        return texto("la asamblea no se ha cerrado todavía: el acta sale del escrutinio.", 16,
                     t[10]);
    }
    std::vector<View> filas;
    for (const auto& r : m.resultados) {
        filas.push_back(
            fila(52, 14, 10,
                 hijos(texto(r.clave, 15, t[10]), texto(r.titulo, 17, t[9]), espaciador(),
                       texto(std::to_string(r.a_favor) + " · " + std::to_string(r.en_contra) +
                                 " · " + std::to_string(r.abstenciones),
                             14, t[10]),
                       r.aprobada ? texto("APROBADA", 17, t[15]) : texto("rechazada", 17, t[10])))
                .background(t[2])
                .radius(8));
    }
    filas.push_back(texto("firmaron " + std::to_string(m.firmantes_validos) +
                              " · el umbral del vastry es " + std::to_string(m.umbral),
                          16, m.acta_valida ? t[9] : t[15]));
    const double fraccion = m.umbral == 0 ? 0.0 : double(m.firmantes_validos) / double(m.umbral);
    filas.push_back(fila(8, 14, 0, hijos(barra(fraccion, t[15], t[8]))));
    std::vector<View> firmantes;
    for (const auto& f : m.miembros)
        firmantes.push_back(f.firmo ? texto("✓ " + f.nombre, 15, t[9])
                                    : texto("· " + f.nombre, 15, t[10]));
    filas.push_back(fila(30, 14, 14, std::move(firmantes)));
    if (!m.fallo_padron.empty()) filas.push_back(aviso(m.fallo_padron, t));

    std::vector<View> acciones = hijos(espaciador());
    if (m.alias_elegido && !elegido_cumple(m, [](const modelo::FilaMiembro& f) { return f.firmo; }))
        acciones.push_back(
            boton("firmar el acta", 160, t[15], t[0], Msg{msg::Firmar{*m.alias_elegido}}));
    if (m.acta_asentada)
        acciones.push_back(texto("ya está en el libro", 15, t[10]));
    else if (!m.acta_valida)
        acciones.push_back(texto("sin el umbral, el libro no la acepta", 14, t[10]));
    else if (m.alias_elegido && m.hay_libro)
        acciones.push_back(
            boton("asentar en el libro", 180, t[2], t[9], Msg{msg::Asentar{*m.alias_elegido}}));
    filas.push_back(fila(48, 14, 10, std::move(acciones)));
    return columna(8, std::move(filas));
}

namespace {

// The receipt of the shown entry: its QR code, or why there is none.
void constancia(const modelo::Modelo& m, const orvane_theme::Theme& t, std::vector<View>& filas) {
    const std::uint64_t seq = m.seleccion ? *m.seleccion : m.actas.back().seq;
    const modelo::FilaActa* fila_acta = nullptr;
    for (const auto& a : m.actas)
        if (a.seq == seq) {
            fila_acta = &a;
            break;
        }
    if (!fila_acta) return;
    if (!fila_acta->token) {
        filas.push_back(texto(
            "esta acta todavía no quedó cubierta por una cabeza anclada: hasta que se ancle, no "
            "hay contra qué probarla y no se puede emitir su constancia",
            13, t[10]));
        return;
    }
    const std::string& token = *fila_acta->token;
    auto matriz = qr::matriz(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(token.data()), token.size()));
    if (matriz)
        filas.push_back(orvane_widget_qr::qr_view_ext<Msg>(*matriz, 200.0f, 4));
    else
        filas.push_back(
            texto("la constancia no entra en un código; se lleva como texto", 13, t[10]));
    filas.push_back(
        texto("Cualquiera puede comprobar esta acta con este código, sin cuenta y sin permiso de "
              "nadie: se lee desde «Verificar».",
              13, t[10]));
}

// The entries' row scrolls sideways and builds only the entries in sight: a book of
// thousands of minutes costs what its first few do. Its width is known only once laid out,
// so the row builds its content from the width layout gave it.

// Every entry is as wide as the widest label needs, so that the n-th entry starts at a known
// place; a kind text too long for any button is cut with an ellipsis.
constexpr float ENTRADA_MIN = 150.0f;
constexpr float ENTRADA_MAX = 360.0f;
constexpr float ENTRADA_MARGEN = 12.0f;  // on each side of the label
constexpr float ENTRADAS_GAP = 8.0f;
constexpr float ENTRADAS_PAD = 14.0f;

std::string etiqueta_entrada(const modelo::FilaActa& a) {
    return "nº " + std::to_string(a.seq) + " · " + a.titulo;
}

float ancho_entrada(const std::vector<modelo::FilaActa>& actas) {
    std::uint64_t seq = 0;
    const std::string* titulo = nullptr;
    for (const auto& a : actas) {
        seq = std::max(seq, a.seq);
        if (!titulo || a.titulo.size() > titulo->size()) titulo = &a.titulo;
    }
    // Digits of one width stand for the largest number.
    const std::string mas_ancha = "nº " + std::string(std::to_string(seq).size(), '8') + " · " +
                                  (titulo ? *titulo : std::string());
    const float w = std::ceil(orvane_text::text_width(mas_ancha, 15)) + 2 * ENTRADA_MARGEN;
    return std::clamp(w, ENTRADA_MIN, ENTRADA_MAX);
}

// What the row shows at a given width: where it starts and which entries fall in sight.
struct Ventana {
    float desde = 0.0f;   // pixels of the row scrolled off to the left
    float maximo = 0.0f;  // the farthest it scrolls
    std::size_t primera = 0, fin = 0;
};

Ventana ventana_de(const modelo::Modelo& m, std::optional<std::size_t> elegida, float ancho,
                   float vista) {
    const std::size_t n = m.actas.size();
    const float paso = ancho + ENTRADAS_GAP;
    Ventana v;
    const float largo = n == 0 ? 0.0f : float(n) * paso - ENTRADAS_GAP;
    v.maximo = std::max(0.0f, largo - vista);
    v.desde = std::clamp(std::isfinite(m.desplazamiento_libro) ? m.desplazamiento_libro : 0.0f,
                         0.0f, v.maximo);
    if (m.libro_a_la_vista && elegida) {
        const float izq = float(*elegida) * paso;
        if (izq < v.desde)
            v.desde = izq;
        else if (izq + ancho > v.desde + vista)
            v.desde = std::min(izq + ancho - vista, v.maximo);
        v.desde = std::clamp(v.desde, 0.0f, v.maximo);
    }
    v.primera = std::min(n, std::size_t(v.desde / paso));
    v.fin = std::min(n, std::size_t(std::ceil((v.desde + vista) / paso)));
    return v;
}

// The scrolled content of the row, `w` wide.
View tira_de_entradas(const modelo::Modelo& m, const orvane_theme::Theme& t, float ancho, float w) {
    const float vista = std::max(0.0f, w - 2 * ENTRADAS_PAD);
    std::optional<std::size_t> elegida;
    if (m.seleccion)
        for (std::size_t i = 0; i < m.actas.size(); ++i)
            if (m.actas[i].seq == *m.seleccion) {
                elegida = i;
                break;
            }
    const Ventana v = ventana_de(m, elegida, ancho, vista);
    const float desde = v.desde, maximo = v.maximo;
    // A drag moves the row with the pointer; its last call (no movement) ends it.
    const auto arrastre = [desde, maximo](float dx, float, float, float) -> std::optional<Msg> {
        if (dx == 0.0f) return std::nullopt;
        return Msg{msg::DesplazarLibro{desde, -dx, maximo}};
    };
    std::vector<View> entradas;
    entradas.reserve(v.fin - v.primera);
    for (std::size_t i = v.primera; i < v.fin; ++i) {
        const auto& a = m.actas[i];
        const bool es = m.seleccion && *m.seleccion == a.seq;
        View b = boton(etiqueta_entrada(a), ancho, es ? t[2] : t[5], es ? t[15] : t[9],
                       Msg{msg::ElegirEntrada{a.seq}});
        auto& f = b.fields();
        f.style.position = pf::Position::Absolute;
        f.style.inset.left = pf::Dimension::points(float(i) * (ancho + ENTRADAS_GAP) - desde);
        f.style.inset.top = pf::Dimension::points(0);
        f.text->max_lines = 1;
        f.text->ellipsis = true;
        // A press that moves is a drag of the row, not a choice: the choice waits for the
        // release (the payload makes it wait) and a move drops it.
        const std::uint64_t seq = a.seq;
        entradas.push_back(std::move(b)
                               .on_click_at([seq](float, float, float, float) {
                                   return std::optional<Msg>(Msg{msg::ElegirEntrada{seq}});
                               })
                               .draggable_at(arrastre)
                               .drag_payload(seq));
    }
    orvane_compositor::Style s;
    s.size = {pf::Dimension::percent(1.0f), pf::Dimension::percent(1.0f)};
    s.flex_shrink = 0.0f;
    // Wheel lines either way, and the sideways wheel, move the row; what it cannot take goes
    // on to whatever holds it.
    const auto rueda = [desde, maximo](float dx, float dy) {
        auto [mensaje, queda] = desplazar(desde, maximo, (dx + dy) * PASO_RUEDA, [&](float d) {
            return Msg{msg::DesplazarLibro{desde, d, maximo}};
        });
        orvane_compositor::ScrollRest<Msg> r;
        r.msg = std::move(mensaje);
        r.rest_x = dx * queda;
        r.rest_y = dy * queda;
        return r;
    };
    return View{}
        .style(s)
        .clip()
        .children(std::move(entradas))
        .draggable_at(arrastre)
        .on_scroll_consume(rueda);
}

View fila_de_entradas(const modelo::Modelo& m, const orvane_theme::Theme& t) {
    const float ancho = ancho_entrada(m.actas);
    // The builder runs while the frame that asked for this view is built, on the same model.
    const modelo::Modelo* modelo = &m;
    View f = fila(34, ENTRADAS_PAD, ENTRADAS_GAP, {});
    // Its content is laid out against its height, which therefore stays fixed.
    f.fields().style.size.height = pf::Dimension::points(34);
    return std::move(f).clip().layout_builder(
        [modelo, t, ancho](float w, float) { return tira_de_entradas(*modelo, t, ancho, w); });
}

}  // namespace

View panel_libro(const modelo::Modelo& m, const orvane_theme::Theme& t) {
    // A book that is there but cannot be read is not a book to open anew.
    if (!m.hay_libro && !m.fallo_libro.empty()) return aviso(m.fallo_libro, t);
    if (!m.hay_libro)
        return texto(
            "no hay libro abierto. Se abre una vez, con la gestión del vastry:\n"
            "velmora libro abrir --operador <alias> --firman <a,b>",
            15, t[10]);
    std::vector<View> filas;
    const std::string etiqueta =
        m.libro_verde ? "el libro verifica verde" : "el libro verifica rojo: " + m.veredicto_libro;
    filas.push_back(
        fila(60, 14, 12,
             hijos((m.libro_verde ? texto("VERDE", 26, t[15]) : texto("ROJO", 26, t[9]))
                       .role(ROL_ESTADO)
                       .aria_label(etiqueta),
                   texto(m.libro_verde ? "la cadena es íntegra y las delegaciones cierran"
                                       : m.veredicto_libro,
                         15, t[10])))
            .background(t[2])
            .radius(10));
    filas.push_back(
        fila(34, 14, 10,
             hijos(texto("altura", 14, t[10]), texto(std::to_string(m.entradas_libro), 18, t[9]),
                   texto("actas asentadas", 14, t[10]),
                   texto(std::to_string(m.actas_asentadas), 18, t[9]))));
    // A witness file that cannot be read is no absence of witnesses.
    if (!m.fallo_testigo.empty())
        filas.push_back(aviso(m.fallo_testigo, t));
    else
        filas.push_back(texto(
            m.hay_testigos
                ? "anclado a un testigo local. Un despliegue serio publica la cabeza a testigos "
                  "independientes — sin eso, la única defensa contra quien controla el nodo es la "
                  "costumbre."
                : "SIN testigos: la cadena es íntegra, pero nadie de afuera la respalda.",
            14, t[10]));
    if (m.actas.empty()) {
        filas.push_back(texto("todavía no hay actas asentadas. Se asientan al cerrar una asamblea.",
                              14, t[10]));
        return columna(10, std::move(filas));
    }
    filas.push_back(texto("LAS ACTAS Y SU CONSTANCIA", 12, t[10]));
    filas.push_back(fila_de_entradas(m, t));
    constancia(m, t, filas);
    return columna(10, std::move(filas));
}

}  // namespace velmora_app_orvane::vista
