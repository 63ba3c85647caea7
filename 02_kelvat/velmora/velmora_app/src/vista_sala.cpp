// The convocation and the live meeting.
#include <algorithm>

#include "velmora_app/vista.hpp"
#include "vista_comun.hpp"

namespace velmora_app_orvane::vista {

using namespace comun;

namespace {

// Once the minutes are there, readable or not, the meeting takes no more acts: the actions
// refuse them, so no control offers one.
bool abierta(const modelo::Modelo& m) {
    // Open only while there is neither a minutes record nor a failure reading one; either of the
    // two on its own ends the meeting, and every control in this panel checks this first.
    return !m.hay_acta && m.fallo_acta.empty();
}

// The quorum is met when presentes >= quorum. For example, 3 present with a quorum of 4 gives SIN
// QUÓRUM, while 4 of 5 present with a quorum of 4 gives HAY QUÓRUM. The verdict's colour and the
// card's background both follow the same `sin` test.
View tarjeta_quorum(const modelo::Modelo& m, const orvane_theme::Theme& t) {
    const bool sin = m.presentes < m.quorum;
    const std::string veredicto = sin ? "SIN QUÓRUM" : "HAY QUÓRUM";
    const std::string cuentas = std::to_string(m.presentes) + " de " +
                                std::to_string(m.miembros.size()) + " presentes · quórum " +
                                std::to_string(m.quorum);
    // The verdict carries ROL_ESTADO and an aria label that joins the verdict and the counts, so a
    // screen reader hears, for example, "SIN QUÓRUM — 3 de 5 presentes · quórum 4" as one status.
    std::vector<View> h = hijos(texto(veredicto, 24, sin ? t[15] : t[9])
                                    .role(ROL_ESTADO)
                                    .aria_label(veredicto + " — " + cuentas),
                                texto(cuentas, 16, t[10]), espaciador());
    // Presence is only shown once a member is chosen. A member already present sees a note. An
    // absent member gets the button only while the meeting is open, so after the minutes exist an
    // absent member sees nothing here.
    if (m.alias_elegido) {
        if (elegido_cumple(m, [](const modelo::FilaMiembro& f) { return f.presente; }))
            h.push_back(texto("firmaste tu presencia", 14, t[10]));
        else if (abierta(m))
            h.push_back(
                boton("estoy presente", 150, t[15], t[0], Msg{msg::Asistir{*m.alias_elegido}}));
    }
    return fila(58, 14, 12, std::move(h)).radius(10).background(sin ? t[7] : t[2]);
}

// Builds one card per agenda point. It has a header row with key, title and spoken state, then the
// proposal or its failure text. For points that decide and have a proposal, it adds the tally, a
// bar, the uncounted note and the chosen member's ballot controls.
View tarjeta_punto(const modelo::Modelo& m, const modelo::FilaPunto& p,
                   const orvane_theme::Theme& t) {
    std::vector<View> filas;
    filas.push_back(
        fila(30, 14, 10,
             hijos(texto(p.clave, 15, t[10]),
                   texto(p.titulo, 19, t[9]).role(ROL_TITULO).aria_label(p.titulo), espaciador(),
                   texto(p.estado_dicho(), 15, p.decide ? t[9] : t[10]))));
    // The proposal text takes precedence; the failure text shows only when there is no proposal,
    // and neither row appears when both are empty.
    if (!p.propuesta.empty())
        filas.push_back(fila(26, 14, 0, hijos(texto(p.propuesta, 14, t[10]))));
    else if (!p.fallo_propuesta.empty())
        filas.push_back(fila(26, 14, 0, hijos(texto(p.fallo_propuesta, 14, t[15]))));
    if (p.decide && p.con_propuesta) {
        const auto n = [](std::uint32_t v) { return std::to_string(v); };
        // The verdict compares only a_favor and en_contra, strictly, and abstentions do not count.
        // For example, 3–1 with 5 abstentions gives "va aprobada", while a 2–2 tie gives "no
        // aprobada".
        filas.push_back(fila(46, 14, 18,
                             hijos(texto(n(p.a_favor), 30, t[15])
                                       .role(ROL_ESTADO)
                                       .aria_label(n(p.a_favor) + " a favor"),
                                   texto("a favor", 14, t[10]),
                                   texto(n(p.en_contra), 30, t[9])
                                       .role(ROL_ESTADO)
                                       .aria_label(n(p.en_contra) + " en contra"),
                                   texto("en contra", 14, t[10]),
                                   texto(n(p.abstenciones), 30, t[10])
                                       .role(ROL_ESTADO)
                                       .aria_label(n(p.abstenciones) + " abstenciones"),
                                   texto("abstenciones", 14, t[10]), espaciador(),
                                   p.en_contra < p.a_favor ? texto("va aprobada", 16, t[15])
                                                           : texto("no aprobada", 16, t[10]))));
        // The total is floored at 1 so a point with no votes yet draws an empty bar (0/1) instead
        // of dividing by zero. With 3 for, 1 against and 1 abstention, the bar fills 3/5 = 0.6.
        const double total =
            std::max<double>(1.0, double(p.a_favor) + double(p.en_contra) + double(p.abstenciones));
        filas.push_back(fila(8, 14, 0, hijos(barra(p.a_favor / total, t[15], t[8]))));
        // Uncounted ballots are explained by their kind: for a secret point they are envelopes not
        // opened or badly opened; otherwise they come from someone absent, a repeat, or another
        // member's signature.
        if (p.no_cuentan > 0) {
            const std::string razon =
                p.secreta ? "sobres sin abrir o mal abiertos" : "no estaba, repitió o firma ajena";
            filas.push_back(
                fila(22, 14, 0,
                     hijos(texto(n(p.no_cuentan) + " sin contar (" + razon + ")", 13, t[10]))));
        }
        // The order of the checks matters. Presence comes first, then an open vote already cast,
        // then a secret vote already cast (its envelope), and only otherwise the three vote
        // buttons, which send 0, 1 and 2 for for, against and abstain.
        if (m.alias_elegido && abierta(m)) {
            const std::string& a = *m.alias_elegido;
            std::vector<View> controles;
            if (!elegido_cumple(m, [](const modelo::FilaMiembro& f) { return f.presente; })) {
                controles.push_back(texto("firmá tu presencia para votar", 14, t[10]));
            } else if (p.ya_vote && !p.secreta) {
                controles.push_back(texto("ya votaste", 14, t[10]));
            } else if (p.ya_vote) {
                controles.push_back(
                    boton("abrir mi sobre", 140, t[8], t[9], Msg{msg::AbrirSobre{a, p.clave}}));
            } else {
                controles.push_back(
                    boton("a favor", 118, t[2], t[9], Msg{msg::Votar{a, p.clave, 0}}));
                controles.push_back(
                    boton("en contra", 118, t[2], t[9], Msg{msg::Votar{a, p.clave, 1}}));
                controles.push_back(
                    boton("me abstengo", 118, t[2], t[9], Msg{msg::Votar{a, p.clave, 2}}));
            }
            filas.push_back(fila(44, 14, 10, std::move(controles)));
        }
    }
    View tarjeta = columna(2, std::move(filas)).background(t[2]).radius(10);
    return tarjeta;
}

// The last row while the meeting is open: its close, or why there is none yet.
View fila_de_cierre(const modelo::Modelo& m, const orvane_theme::Theme& t) {
    std::vector<View> h = hijos(espaciador());
    if (m.presentes < m.quorum)
        h.push_back(texto("sin quórum no se puede cerrar", 14, t[10]));
    else
        h.push_back(boton("cerrar la asamblea", 180, t[15], t[0], Msg{msg::Cerrar{}}));
    return fila(48, 14, 10, std::move(h));
}

// The last row once the meeting is over: what the actions answer now, and where it goes on.
View fila_cerrada(const modelo::Modelo& m, const orvane_theme::Theme& t) {
    // This is reached only when abierta is false, so a false hay_acta here implies a non-empty
    // fallo_acta. In that case no tab button is offered.
    if (!m.hay_acta)  // something that cannot be read, named just above
        return fila(48, 14, 10,
                    hijos(texto(std::string(modelo::ACTA_ILEGIBLE) +
                                    ": hasta que se arregle no se marca presencia, no se vota "
                                    "ni se cierra",
                                15, t[15])));
    // Once the minutes are entered the next place is the book tab, otherwise the minutes tab. The
    // same value feeds both the label and the Pestana message, so the text and the target always
    // agree.
    const std::uint8_t sigue = m.acta_asentada ? modelo::PESTANA_LIBRO : modelo::PESTANA_ACTA;
    const std::string donde = "«" + std::string(nombre_pestana(sigue)) + "»";
    const std::string ahora = m.acta_asentada ? "está en el libro: sus constancias, en " + donde
                                              : "se firma y se asienta en " + donde;
    return fila(
        48, 14, 10,
        hijos(texto(std::string(modelo::ASAMBLEA_CERRADA) + ": " + ahora, 15, t[9]), espaciador(),
              boton("ir a " + donde, 160, t[15], t[0], Msg{msg::Pestana{sigue}})));
}

}  // namespace

// Covers three cases in order: an assembly that failed to read shows its warning, a missing one
// shows how to convene it, and otherwise the date, convener, place, notice period and agenda are
// shown.
View panel_convocatoria(const modelo::Modelo& m, const orvane_theme::Theme& t) {
    // An assembly that is there but cannot be read is not one to convene anew.
    if (!m.hay_asamblea && !m.fallo_asamblea.empty()) return aviso(m.fallo_asamblea, t);
    if (!m.hay_asamblea)
        return texto(
            "no hay asamblea convocada. Se convoca desde el CLI:\n"
            "velmora convocar --como <alias> --inicia +10d --quorum N --punto \"1:título\"",
            15, t[10]);
    std::vector<View> filas;
    filas.push_back(
        fila(34, 14, 10,
             hijos(texto("se reúne", 14, t[10]), texto(m.fecha_reunion, 18, t[9]), espaciador(),
                   texto("convoca", 14, t[10]), texto(m.convocante, 18, t[9]))));
    filas.push_back(fila(34, 14, 10,
                         hijos(texto("lugar", 14, t[10]), texto(m.lugar, 18, t[9]), espaciador(),
                               texto("antelación", 14, t[10]), texto(m.antelacion, 18, t[9]))));
    filas.push_back(texto("Orden del día — lo que no está acá no se puede decidir hoy", 14, t[10]));
    // Each agenda point is tagged "se vota" when it decides and "informa" otherwise, matching the
    // `decide` test that tarjeta_punto uses for its tally.
    for (const auto& p : m.puntos) {
        filas.push_back(
            fila(52, 14, 10,
                 hijos(texto(p.clave, 15, t[10]), texto(p.titulo, 17, t[9]), espaciador(),
                       p.decide ? texto("se vota", 14, t[15]) : texto("informa", 14, t[10])))
                .background(t[2])
                .radius(8));
    }
    return columna(8, std::move(filas));
}

// Without an assembly it falls back to the convocation panel. Otherwise it stacks the quorum card,
// any roll failure, one card per point, any minutes failure, and a last row chosen by abierta.
View panel_sala(const modelo::Modelo& m, const orvane_theme::Theme& t) {
    if (!m.hay_asamblea) return panel_convocatoria(m, t);
    std::vector<View> filas;
    filas.push_back(tarjeta_quorum(m, t));
    // Without the roll nobody counts as present: say why.
    if (!m.fallo_padron.empty()) filas.push_back(aviso(m.fallo_padron, t));
    for (const auto& p : m.puntos) filas.push_back(tarjeta_punto(m, p, t));
    if (!m.fallo_acta.empty()) filas.push_back(aviso(m.fallo_acta, t));
    filas.push_back(abierta(m) ? fila_de_cierre(m, t) : fila_cerrada(m, t));
    return columna(10, std::move(filas));
}

}  // namespace velmora_app_orvane::vista
