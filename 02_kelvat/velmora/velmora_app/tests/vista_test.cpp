#include <gtest/gtest.h>

#include "arbol.hpp"
#include "orvane_theme/theme.hpp"
#include "velmora_app/app.hpp"

namespace {

using namespace velmora_app_orvane;
using namespace prueba;
using modelo::Modelo;
namespace pf = platform::flex;
using Color = orvane_theme::Color;

const orvane_theme::Theme T;

// The window's view as the runtime builds it: every layout builder's content built.
View vista_de(const Modelo& m) {
    return expandir(ver_propia(m));
}

const View& cuerpo(const View& raiz) {
    return raiz.fields().children.at(0);
}
// The tab body: inside the space that scrolls it, in the view that moves it.
const View& panel(const View& raiz) {
    return cuerpo(raiz).fields().children.back().fields().children.at(0).fields().children.at(0);
}

TEST(Vista, ColoresDelTemaPorDefecto) {
    // The views name these slots; the default theme must give them these values.
    const std::vector<std::pair<int, Color>> esperados = {
        {0, Color::rgba8(14, 16, 22)},     {2, Color::rgba8(18, 22, 30)},
        {5, Color::rgba8(36, 42, 56)},     {7, Color::rgba8(58, 78, 128)},
        {8, Color::rgba8(36, 44, 60)},     {9, Color::rgba8(214, 222, 232)},
        {10, Color::rgba8(140, 152, 170)}, {15, Color::rgba8(110, 140, 220)}};
    for (const auto& [i, c] : esperados) EXPECT_EQ(T[std::size_t(i)], c) << i;
}

TEST(Vista, MarcoCabeceraYLineaDeEstado) {
    Modelo m = Modelo::vacio("");
    View v = vista_de(m);
    EXPECT_EQ(*v.fields().background, T[0]);
    ASSERT_EQ(v.fields().children.size(), 2u);
    EXPECT_EQ(cuerpo(v).fields().children.size(), 2u);  // header and tab body
    const View* titulo = nodo_con_texto(v, "La asamblea");
    ASSERT_TRUE(titulo);
    EXPECT_EQ(titulo->fields().semantics->role, vista::ROL_TITULO);

    m.estado = "abriendo el vastry…";
    View con = vista_de(m);
    ASSERT_EQ(cuerpo(con).fields().children.size(), 3u);
    const auto& estado = cuerpo(con).fields().children[1].fields();
    EXPECT_EQ(estado.text->content, "abriendo el vastry…");
    EXPECT_EQ(estado.text->color, T[15]);
    EXPECT_EQ(estado.semantics->role, vista::ROL_ESTADO);
    EXPECT_EQ(*estado.semantics->aria_label, "abriendo el vastry…");
}

TEST(Vista, FichasDeAlias) {
    Modelo m;
    m.alias = {"ana", "beto"};
    m.alias_elegido = "beto";
    View v = vista_de(m);
    auto ana = boton(v, "ana");
    auto beto = boton(v, "beto");
    ASSERT_TRUE(ana && beto);
    EXPECT_EQ(*ana->nodo->fields().background, T[2]);
    EXPECT_EQ(ana->nodo->fields().text->color, T[9]);
    EXPECT_EQ(*beto->nodo->fields().background, T[15]);
    EXPECT_EQ(beto->nodo->fields().text->color, T[0]);
    EXPECT_EQ(beto->msg, Msg{msg::ElegirAlias{"beto"}});
    EXPECT_EQ(beto->nodo->fields().style.size.width, pf::Dimension::points(96));
}

TEST(Vista, RielDePestanas) {
    Modelo m;
    m.pestana = 1;
    View v = vista_de(m);
    const View& soporte = v.fields().children.at(1);
    EXPECT_EQ(soporte.fields().style.position, pf::Position::Absolute);
    EXPECT_EQ(soporte.fields().style.inset.left, pf::Dimension::points(8));
    EXPECT_EQ(soporte.fields().style.inset.top, pf::Dimension::points(70));
    const View& riel = soporte.fields().children.at(0);
    EXPECT_EQ(riel.fields().style.size.width, pf::Dimension::points(52));
    const auto& items = riel.fields().children;
    ASSERT_EQ(items.size(), 5u);
    const char* nombres[] = {"El vastry", "La convocatoria", "La asamblea", "El acta", "El libro"};
    for (std::size_t i = 0; i < 5; ++i) {
        const auto& f = items[i].fields();
        EXPECT_EQ(f.semantics->role, vista::ROL_RIEL);
        EXPECT_EQ(*f.semantics->aria_label, nombres[i]);
        EXPECT_EQ(f.semantics->aria_pressed, i == 1);
        EXPECT_EQ((*f.rare->on_click_at)(0, 0, 52, 42),
                  std::optional<Msg>(Msg{msg::Pestana{std::uint8_t(i)}}));
    }
}

TEST(Vista, Barra) {
    struct Caso {
        double f;
        float ancho;
    };
    for (const Caso c :
         {Caso{1.5, 1.0f}, Caso{-0.3, 0.0f}, Caso{0.25, 0.25f}, Caso{std::nan(""), 0.0f}}) {
        View b = vista::barra(c.f, T[15], T[8]);
        EXPECT_EQ(*b.fields().background, T[8]);
        EXPECT_EQ(b.fields().style.size.height, pf::Dimension::points(8));
        const auto& dentro = b.fields().children.at(0).fields();
        EXPECT_EQ(dentro.style.size.width, pf::Dimension::percent(c.ancho)) << c.f;
        EXPECT_EQ(*dentro.background, T[15]);
    }
}

TEST(Vista, VastrySinConstitucion) {
    Modelo m;
    m.pestana = 0;
    View v = vista_de(m);
    const auto& p = panel(v).fields();
    EXPECT_TRUE(p.children.empty());
    EXPECT_EQ(p.text->content, "todavía no hay vastry constituido en este equipo.");
}

TEST(Vista, VastryDeLaMuestra) {
    Temporal tmp;
    muestra(tmp.path());
    Modelo m = modelo::cargar_en(tmp.path(), 0, std::nullopt);
    ASSERT_TRUE(m.hay_constitucion);
    View v = vista_de(m);
    EXPECT_TRUE(tiene_texto(v, "El vastry"));
    EXPECT_TRUE(tiene_texto(v, "umbral " + std::to_string(m.umbral) + " de 3"));
    EXPECT_TRUE(tiene_texto(v, "firmada por todos"));
    EXPECT_TRUE(tiene_texto(v, "sello " + m.sello_constitucion));
    for (const char* n : {"ana", "beto", "caro"}) EXPECT_TRUE(nodo_con_texto(panel(v), n)) << n;
    EXPECT_TRUE(tiene_texto(v, "llave en este equipo"));
    // One chip per local key.
    EXPECT_EQ(botones(cuerpo(v).fields().children[0]).size(), m.alias.size());
}

TEST(Vista, ConvocatoriaDeLaMuestra) {
    Temporal tmp;
    muestra(tmp.path());
    Modelo m = modelo::cargar_en(tmp.path(), 1, std::nullopt);
    View v = vista_de(m);
    for (const char* t : {"se reúne", "convoca", "lugar", "antelación",
                          "Orden del día — lo que no está acá no se puede decidir hoy"})
        EXPECT_TRUE(tiene_texto(v, t)) << t;
    EXPECT_TRUE(tiene_texto(v, m.fecha_reunion));
    for (const auto& p : m.puntos) {
        EXPECT_TRUE(tiene_texto(v, p.titulo));
        EXPECT_TRUE(tiene_texto(v, p.decide ? "se vota" : "informa"));
    }
}

TEST(Vista, SinAsambleaLaSalaMuestraLaConvocatoria) {
    Modelo m;
    m.pestana = 2;
    View sala = vista_de(m);
    m.pestana = 1;
    View conv = vista_de(m);
    const std::string texto =
        "no hay asamblea convocada. Se convoca desde el CLI:\n"
        "velmora convocar --como <alias> --inicia +10d --quorum N --punto \"1:título\"";
    EXPECT_EQ(panel(sala).fields().text->content, texto);
    EXPECT_EQ(panel(conv).fields().text->content, texto);
}

TEST(Vista, SalaDeLaMuestra) {
    Temporal tmp;
    muestra(tmp.path());
    Modelo m = modelo::cargar_en(tmp.path(), 2, std::nullopt);
    ASSERT_TRUE(m.hay_asamblea);
    // Without a chosen alias: no attendance control, no ballot row.
    m.alias_elegido.reset();
    View sin = vista_de(m);
    EXPECT_TRUE(tiene_texto(sin, "SIN QUÓRUM"));
    EXPECT_FALSE(boton(sin, "estoy presente"));
    EXPECT_FALSE(boton(sin, "a favor"));
    EXPECT_TRUE(tiene_texto(sin, "sin quórum no se puede cerrar"));

    m = modelo::cargar_en(tmp.path(), 2, "ana");
    View v = vista_de(m);
    auto presente = boton(v, "estoy presente");
    ASSERT_TRUE(presente);
    EXPECT_EQ(presente->msg, Msg{msg::Asistir{"ana"}});
    EXPECT_TRUE(tiene_texto(v, "firmá tu presencia para votar"));

    ASSERT_TRUE(modelo::asistir(tmp.path(), "ana"));
    ASSERT_TRUE(modelo::asistir(tmp.path(), "beto"));
    m = modelo::cargar_en(tmp.path(), 2, "ana");
    View w = vista_de(m);
    EXPECT_TRUE(tiene_texto(w, "firmaste tu presencia"));
    const auto votos = botones(w);
    std::size_t a_favor = 0;
    for (const auto& b : votos)
        if (b.etiqueta == "a favor") {
            const auto* voto = std::get_if<msg::Votar>(&b.msg.v);
            ASSERT_TRUE(voto);
            EXPECT_EQ(voto->alias, "ana");
            EXPECT_EQ(voto->sentido, 0);
            ++a_favor;
        }
    std::size_t votables = 0;
    for (const auto& p : m.puntos) votables += p.decide && p.con_propuesta;
    EXPECT_EQ(a_favor, votables);
    if (m.presentes >= m.quorum) {
        EXPECT_TRUE(tiene_texto(w, "HAY QUÓRUM"));
        auto cerrar = boton(w, "cerrar la asamblea");
        ASSERT_TRUE(cerrar);
        EXPECT_EQ(cerrar->msg, Msg{msg::Cerrar{}});
    }
}

modelo::FilaPunto punto(bool secreta) {
    modelo::FilaPunto p;
    p.clave = "1";
    p.titulo = "Presupuesto";
    p.decide = true;
    p.con_propuesta = true;
    p.secreta = secreta;
    return p;
}

Modelo sala_sintetica() {
    Modelo m;
    m.pestana = 2;
    m.hay_asamblea = true;
    m.quorum = 2;
    m.presentes = 2;
    modelo::FilaMiembro ana;
    ana.nombre = "ana";
    ana.presente = true;
    m.miembros = {ana};
    return m;
}

TEST(Vista, PuntoAbiertoEmpatadoYPuntoSecreto) {
    Modelo m = sala_sintetica();
    auto abierto = punto(false);
    abierto.a_favor = 2;
    abierto.en_contra = 2;
    auto secreto = punto(true);
    secreto.clave = "2";
    secreto.no_cuentan = 3;
    m.puntos = {abierto, secreto};
    View v = vista_de(m);
    const auto& tarjetas = panel(v).fields().children;
    ASSERT_EQ(tarjetas.size(), 4u);  // quorum, two points, closing row
    EXPECT_TRUE(tiene_texto(tarjetas[1], "no aprobada"));
    auto ancho_barra = [](const View& tarjeta) {
        return tarjeta.fields()
            .children.at(2)
            .fields()
            .children.at(0)
            .fields()
            .children.at(0)
            .fields()
            .style.size.width;
    };
    EXPECT_EQ(ancho_barra(tarjetas[1]), pf::Dimension::percent(0.5f));
    EXPECT_EQ(ancho_barra(tarjetas[2]), pf::Dimension::percent(0.0f));
    EXPECT_TRUE(tiene_texto(tarjetas[2], "3 sin contar (sobres sin abrir o mal abiertos)"));
    EXPECT_TRUE(tiene_texto(v, "HAY QUÓRUM"));
    EXPECT_TRUE(boton(v, "cerrar la asamblea"));
}

TEST(Vista, ControlesDeVotoSegunElMiembro) {
    struct Caso {
        std::optional<std::string> alias;
        bool presente, ya_vote, secreta;
        std::vector<std::string> esperados;
    };
    const std::vector<Caso> casos = {
        {"ana", true, false, false, {"a favor", "en contra", "me abstengo"}},
        {"ana", true, true, false, {"ya votaste"}},
        {"ana", true, true, true, {"abrir mi sobre"}},
        {"ana", false, false, false, {"firmá tu presencia para votar"}},
        {"Ana", true, false, false, {"firmá tu presencia para votar"}},  // byte for byte
    };
    for (const auto& c : casos) {
        Modelo m = sala_sintetica();
        m.alias_elegido = c.alias;
        m.miembros[0].presente = c.presente;
        auto p = punto(c.secreta);
        p.ya_vote = c.ya_vote;
        m.puntos = {p};
        View v = vista_de(m);
        const View& fila_voto = panel(v).fields().children.at(1).fields().children.back();
        std::vector<std::string> vistos = textos(fila_voto);
        EXPECT_EQ(vistos, c.esperados);
    }
    // A point that only informs has no tally, bar or ballot controls.
    Modelo m = sala_sintetica();
    m.alias_elegido = "ana";
    auto informa = punto(false);
    informa.decide = false;
    informa.propuesta = "se cuenta cómo va la obra";
    m.puntos = {informa};
    View v = vista_de(m);
    EXPECT_EQ(panel(v).fields().children.at(1).fields().children.size(), 2u);
    EXPECT_FALSE(boton(v, "a favor"));
}

Modelo acta_sintetica() {
    Modelo m;
    m.pestana = 3;
    m.hay_acta = true;
    m.acta_valida = true;
    m.umbral = 2;
    m.firmantes_validos = 3;
    modelo::FilaMiembro ana, beto;
    ana.nombre = "ana";
    ana.firmo = true;
    beto.nombre = "beto";
    m.miembros = {ana, beto};
    modelo::FilaResultado r;
    r.clave = "1";
    r.titulo = "Presupuesto";
    r.a_favor = 2;
    r.aprobada = true;
    m.resultados = {r};
    return m;
}

TEST(Vista, Acta) {
    Modelo m = acta_sintetica();
    View v = vista_de(m);
    const View* resumen = nodo_con_texto(v, "firmaron 3 · el umbral del vastry es 2");
    ASSERT_TRUE(resumen);
    EXPECT_EQ(resumen->fields().text->color, T[9]);
    EXPECT_TRUE(tiene_texto(v, "APROBADA"));
    EXPECT_TRUE(tiene_texto(v, "2 · 0 · 0"));
    EXPECT_TRUE(tiene_texto(v, "✓ ana"));
    EXPECT_TRUE(tiene_texto(v, "· beto"));
    const auto& filas = panel(v).fields().children;
    const auto& barra = filas.at(2).fields().children.at(0).fields().children.at(0);
    EXPECT_EQ(barra.fields().style.size.width, pf::Dimension::percent(1.0f));

    m.umbral = 0;
    View cero = vista_de(m);
    const auto& b0 = panel(cero).fields().children.at(2).fields().children.at(0);
    EXPECT_EQ(b0.fields().children.at(0).fields().style.size.width, pf::Dimension::percent(0.0f));

    // In the book already: no enter button even with an alias; beto may still sign.
    m = acta_sintetica();
    m.acta_asentada = true;
    m.hay_libro = true;
    m.alias_elegido = "beto";
    View asentada = vista_de(m);
    EXPECT_TRUE(tiene_texto(asentada, "ya está en el libro"));
    EXPECT_FALSE(boton(asentada, "asentar en el libro"));
    auto firmar = boton(asentada, "firmar el acta");
    ASSERT_TRUE(firmar);
    EXPECT_EQ(firmar->msg, Msg{msg::Firmar{"beto"}});

    // Valid, alias chosen and already signed, no book: only the spacer.
    m = acta_sintetica();
    m.alias_elegido = "ana";
    View sin_libro = vista_de(m);
    EXPECT_EQ(panel(sin_libro).fields().children.back().fields().children.size(), 1u);
    m.hay_libro = true;
    View con_libro = vista_de(m);
    auto asentar = boton(con_libro, "asentar en el libro");
    ASSERT_TRUE(asentar);
    EXPECT_EQ(asentar->msg, Msg{msg::Asentar{"ana"}});
    m.acta_valida = false;
    EXPECT_TRUE(tiene_texto(vista_de(m), "sin el umbral, el libro no la acepta"));

    Modelo nada;
    nada.pestana = 3;
    EXPECT_EQ(panel(vista_de(nada)).fields().text->content,
              "la asamblea no se ha cerrado todavía: el acta sale del escrutinio.");
}

std::size_t qrs(const View& v) {
    std::size_t n = 0;
    recorrer(v, [&](const View& x) {
        n += x.fields().semantics && x.fields().semantics->role == vista::ROL_QR;
    });
    return n;
}

TEST(Vista, LibroDeLaMuestra) {
    Temporal tmp;
    muestra(tmp.path(), 2);
    Modelo m = modelo::cargar_en(tmp.path(), 4, "ana");
    ASSERT_TRUE(m.hay_libro);
    ASSERT_TRUE(m.libro_verde) << m.veredicto_libro;
    View v = expandir(vista_de(m));
    EXPECT_TRUE(tiene_texto(v, "VERDE"));
    EXPECT_TRUE(tiene_texto(v, "la cadena es íntegra y las delegaciones cierran"));
    EXPECT_TRUE(tiene_texto(v, "LAS ACTAS Y SU CONSTANCIA"));
    EXPECT_TRUE(tiene_texto(v, std::to_string(m.entradas_libro)));
    const auto& ultima = m.actas.back();
    auto entrada = boton(v, "nº " + std::to_string(ultima.seq) + " · " + ultima.titulo);
    ASSERT_TRUE(entrada);
    EXPECT_EQ(entrada->msg, Msg{msg::ElegirEntrada{ultima.seq}});
    EXPECT_EQ(entrada->nodo->fields().text->color, T[15]);
    if (ultima.token) {
        EXPECT_EQ(qrs(v), 1u);
        EXPECT_TRUE(tiene_texto(v,
                                "Cualquiera puede comprobar esta acta con este código, sin cuenta "
                                "y sin permiso de nadie: se lee desde «Verificar»."));
    }
    m.pestana = 3;
    EXPECT_TRUE(tiene_texto(vista_de(m), "ya está en el libro"));
}

Modelo libro_sintetico() {
    Modelo m;
    m.pestana = 4;
    m.hay_libro = true;
    m.libro_verde = true;
    modelo::FilaActa a1, a2;
    a1.seq = 1;
    a1.titulo = "acta";
    a1.token = "AAAA";
    a2.seq = 2;
    a2.titulo = "acta";
    m.actas = {a1, a2};
    m.seleccion = 2;
    return m;
}

TEST(Vista, ConstanciaDeLaEntradaElegida) {
    Modelo m = libro_sintetico();
    View v = expandir(vista_de(m));
    EXPECT_EQ(qrs(v), 0u);
    EXPECT_TRUE(tiene_texto(v,
                            "esta acta todavía no quedó cubierta por una cabeza anclada: hasta que "
                            "se ancle, no hay contra qué probarla y no se puede emitir su "
                            "constancia"));
    EXPECT_EQ(boton(v, "nº 1 · acta")->nodo->fields().text->color, T[9]);
    EXPECT_EQ(*boton(v, "nº 1 · acta")->nodo->fields().background, T[5]);
    EXPECT_EQ(*boton(v, "nº 2 · acta")->nodo->fields().background, T[2]);

    m.seleccion = 1;
    EXPECT_EQ(qrs(vista_de(m)), 1u);
    m.seleccion = 9;  // no such entry: nothing more
    View nada = vista_de(m);
    EXPECT_EQ(qrs(nada), 0u);
    EXPECT_FALSE(tiene_texto(nada, "la constancia no entra en un código; se lleva como texto"));

    m.seleccion = 1;
    m.actas[0].token = std::string(4000, 'x');  // too long for any QR code
    View largo = vista_de(m);
    EXPECT_EQ(qrs(largo), 0u);
    EXPECT_TRUE(tiene_texto(largo, "la constancia no entra en un código; se lleva como texto"));
    EXPECT_FALSE(tiene_texto(largo, *m.actas[0].token));
}

TEST(Vista, LibroRojoYSinLibro) {
    Modelo m = libro_sintetico();
    m.libro_verde = false;
    m.veredicto_libro = "la cadena se corta en 3";
    m.actas.clear();
    View v = vista_de(m);
    const auto& filas = panel(v).fields().children;
    ASSERT_EQ(filas.size(), 4u);
    const View* rojo = nodo_con_texto(v, "ROJO");
    ASSERT_TRUE(rojo);
    EXPECT_EQ(*rojo->fields().semantics->aria_label,
              "el libro verifica rojo: la cadena se corta en 3");
    EXPECT_TRUE(
        tiene_texto(v, "SIN testigos: la cadena es íntegra, pero nadie de afuera la respalda."));
    EXPECT_TRUE(
        tiene_texto(v, "todavía no hay actas asentadas. Se asientan al cerrar una asamblea."));

    Modelo sin;
    sin.pestana = 4;
    EXPECT_EQ(panel(vista_de(sin)).fields().text->content,
              "no hay libro abierto. Se abre una vez, con la gestión del vastry:\n"
              "velmora libro abrir --operador <alias> --firman <a,b>");
}

// A file that is there but cannot be read is shown as such: no tab says that the community
// or the book is missing, nor invites to make them anew.
TEST(Vista, ArchivoIlegibleNoSeDiceAusente) {
    const std::string SIN_LIBRO =
        "no hay libro abierto. Se abre una vez, con la gestión del vastry:\n"
        "velmora libro abrir --operador <alias> --firman <a,b>";
    struct Caso {
        const char* nombre;
        bool hay_constitucion;
        std::string fallo_constitucion, fallo_libro;
        std::uint8_t pestana;
        std::string cuerpo;
        Color color;
    };
    const std::string C = "constitucion corrupto: /v/constitucion.acta está vacío";
    const std::string L = "libro corrupto: /v/libro.estado no se puede decodificar";
    const std::vector<Caso> casos = {
        {"constitución ilegible, vastry", false, C, "", 0, C, T[10]},
        {"constitución ilegible, convocatoria", false, C, "", 1, C, T[10]},
        {"constitución ilegible, sala", false, C, "", 2, C, T[10]},
        {"constitución ilegible, acta", false, C, "", 3, C, T[10]},
        {"constitución ilegible, libro", false, C, "", 4, C, T[10]},
        {"sin constitución", false, "", "", 0, "todavía no hay vastry constituido en este equipo.",
         T[10]},
        {"libro ilegible", true, "", L, 4, L, T[15]},
        {"sin libro", true, "", "", 4, SIN_LIBRO, T[10]},
    };
    for (const auto& c : casos) {
        Modelo m;
        m.hay_constitucion = c.hay_constitucion;
        m.fallo_constitucion = c.fallo_constitucion;
        m.fallo_libro = c.fallo_libro;
        m.pestana = c.pestana;
        const View v = vista_de(m);
        const auto& f = panel(v).fields();
        ASSERT_TRUE(f.text) << c.nombre;
        EXPECT_EQ(f.text->content, c.cuerpo) << c.nombre;
        EXPECT_EQ(f.text->color, c.color) << c.nombre;
        EXPECT_TRUE(f.children.empty()) << c.nombre;
    }
}

}  // namespace
