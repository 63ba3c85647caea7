/*
 * These tests drive actualizar, the key handler and the view purely through messages. A Tareas
 * collector takes the launcher's place, so background work is queued and run by hand, and its
 * returned message is fed back into actualizar. prueba fixtures write a sample folder on disk, and
 * modelo functions load or act on it directly. The tests pin what survives a Cargado reload (tab,
 * alias, directory, scroll offsets, error text), which messages start a task, when an error status
 * is kept or cleared, and how both scroll offsets are clamped.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "arbol.hpp"
#include "velmora_app/app.hpp"

namespace {

using namespace velmora_app_orvane;
using modelo::Modelo;
namespace ent = orvane_entrada;

// Collects the tasks instead of starting threads, so that the tests run them when they like.
struct Tareas {
    std::vector<Tarea> lista;
    // The launcher captures `this`, so this Tareas must outlive every model update that receives
    // the launcher.
    Lanzador lanzador() {
        return [this](Tarea t) { lista.push_back(std::move(t)); };
    }
    // Runs the i-th queued task on the calling thread and returns its message. at() throws if
    // fewer tasks were queued, which turns a missing task into a test failure.
    Msg correr(std::size_t i) { return lista.at(i)(); }
};

// Builds a character key event, pressed and not repeating by default, so each table row only
// states what differs.
ent::KeyEvent tecla_car(std::string s, ent::KeyState st = ent::KeyState::Pressed,
                        bool repeat = false) {
    ent::KeyEvent k;
    k.key = ent::Key::character(std::move(s));
    k.state = st;
    k.repeat = repeat;
    return k;
}

// Wraps a model in a shared const pointer inside Cargado, the same shape a finished load task
// hands back.
Msg cargado(Modelo m) {
    return Msg{msg::Cargado{std::make_shared<const Modelo>(std::move(m))}};
}

// Characters 1 to 5 map to tabs 0 to 4, and a repeat still counts. A release, digits outside that
// range, a two-character string and a non-ASCII letter give nothing. F5 pressed reloads, while its
// release and F4 do not. The model passed is empty, so the mapping does not depend on model state.
TEST(Teclas, AtajosDePestanaYRecarga) {
    struct Caso {
        ent::KeyEvent k;
        std::optional<Msg> esperado;
    };
    ent::KeyEvent f5;
    f5.key = ent::Key::named(ent::NamedKey::F5);
    ent::KeyEvent f5_suelta = f5;
    f5_suelta.state = ent::KeyState::Released;
    ent::KeyEvent f4;
    f4.key = ent::Key::named(ent::NamedKey::F4);
    const std::vector<Caso> casos = {
        {tecla_car("1"), Msg{msg::Pestana{0}}},
        {tecla_car("4"), Msg{msg::Pestana{3}}},
        {tecla_car("5"), Msg{msg::Pestana{4}}},
        {tecla_car("2", ent::KeyState::Pressed, true), Msg{msg::Pestana{1}}},
        {tecla_car("1", ent::KeyState::Released), std::nullopt},
        {tecla_car("6"), std::nullopt},
        {tecla_car("0"), std::nullopt},
        {tecla_car("12"), std::nullopt},
        {tecla_car("á"), std::nullopt},
        {f5, Msg{msg::Recargar{}}},
        {f5_suelta, std::nullopt},
        {f4, std::nullopt},
    };
    for (std::size_t i = 0; i < casos.size(); ++i)
        EXPECT_EQ(app::VelmoraApp::on_key(Modelo{}, casos[i].k), casos[i].esperado) << i;
}

TEST(Actualizar, PestanaElegidaDuranteLaCargaSobrevive) {
    prueba::Temporal tmp;
    prueba::muestra(tmp.path());
    Tareas tareas;
    // Startup queues exactly one task, the load, and returns a model that only carries the status
    // text, the meeting tab and the directory.
    Modelo m = arranque_con(tmp.path(), tareas.lanzador());
    EXPECT_EQ(m.estado, "abriendo el vastry…");
    EXPECT_EQ(m.pestana, modelo::PESTANA_REUNION);
    EXPECT_EQ(m.dir, modelo::Directorio(tmp.path()));
    ASSERT_EQ(tareas.lista.size(), 1u);

    // tecla yields an optional message; "4" must map to a tab here, and the dereference relies on
    // that.
    m = actualizar(std::move(m), *tecla(tecla_car("4")), tareas.lanzador());
    EXPECT_EQ(m.pestana, 3);
    EXPECT_EQ(tareas.lista.size(), 1u);  // choosing a tab starts nothing

    Msg llegado = tareas.correr(0);
    ASSERT_TRUE(std::holds_alternative<msg::Cargado>(llegado.v));
    m = actualizar(std::move(m), llegado, tareas.lanzador());
    EXPECT_EQ(m.pestana, 3);
    EXPECT_TRUE(m.hay_constitucion);
    EXPECT_EQ(m.estado, "");
    EXPECT_EQ(tareas.lista.size(), 1u);  // a loaded model starts nothing
}

// Merge rules: the old tab and the old alias win; the old directory wins unless the new model has
// its own; status, selection and threshold come from the loaded model.
TEST(Actualizar, CargadoConservaAliasYDirectorio) {
    Tareas tareas;
    Modelo viejo;
    viejo.pestana = 0;
    viejo.alias_elegido = "beto";
    viejo.dir = std::filesystem::path("/tmp/uno");
    viejo.seleccion = 1;
    Modelo nuevo;
    nuevo.pestana = 4;
    nuevo.alias_elegido = "ana";
    nuevo.estado = "nuevo";
    nuevo.seleccion = 7;
    nuevo.umbral = 3;
    Modelo r = actualizar(viejo, cargado(nuevo), tareas.lanzador());
    EXPECT_EQ(r.pestana, 0);
    EXPECT_EQ(r.alias_elegido, std::optional<std::string>("beto"));
    EXPECT_EQ(r.dir, viejo.dir);
    EXPECT_EQ(r.estado, "nuevo");
    EXPECT_EQ(r.seleccion, std::optional<std::uint64_t>(7));
    EXPECT_EQ(r.umbral, 3u);

    // Without an old alias the new one stays; a new directory wins over the old.
    viejo.alias_elegido.reset();
    nuevo.dir = std::filesystem::path("/tmp/dos");
    r = actualizar(viejo, cargado(nuevo), tareas.lanzador());
    EXPECT_EQ(r.alias_elegido, std::optional<std::string>("ana"));
    EXPECT_EQ(r.dir, nuevo.dir);
    EXPECT_TRUE(tareas.lista.empty());
}

// Comparing the whole Modelo proves that each message touches only its own field and starts no
// task.
TEST(Actualizar, ElegirAliasYEntradaSoloCambianSuCampo) {
    Tareas tareas;
    Modelo m;
    m.estado = "algo";
    m.umbral = 2;
    Modelo r = actualizar(m, Msg{msg::ElegirAlias{"caro"}}, tareas.lanzador());
    Modelo esperado = m;
    esperado.alias_elegido = "caro";
    EXPECT_EQ(r, esperado);
    r = actualizar(r, Msg{msg::ElegirEntrada{5}}, tareas.lanzador());
    esperado.seleccion = 5;
    EXPECT_EQ(r, esperado);
    EXPECT_TRUE(tareas.lista.empty());
}

// What depends on the member follows the member chosen, at once and through later reloads.
TEST(Actualizar, ElegirOtroMiembroRecalculaSuEstado) {
    prueba::Temporal tmp;
    prueba::muestra(tmp.path());
    // Both are present. beto votes openly on point 1 and by envelope on point 2, while ana votes
    // on nothing, so the two members show different controls.
    for (const char* a : {"ana", "beto"}) ASSERT_TRUE(modelo::asistir(tmp.path(), a));
    ASSERT_TRUE(modelo::votar(tmp.path(), "beto", "1", 0));  // open
    ASSERT_TRUE(modelo::votar(tmp.path(), "beto", "2", 1));  // envelope
    Tareas tareas;
    struct Paso {
        const char* alias;
        bool votado;  // on both points
        std::vector<std::string> controles_punto_2;
    };
    const std::vector<Paso> pasos = {
        {"beto", true, {"abrir mi sobre"}},
        {"ana", false, {"a favor", "en contra", "me abstengo"}},
        {"beto", true, {"abrir mi sobre"}},
        {"caro", false, {}},  // not present: no ballot controls
    };
    // The steps run twice: once by direct choice, and once with a stale reload loaded for "ana"
    // arriving after each choice. The same expectations in both passes require the reload's
    // member-dependent fields to be recomputed for the alias now chosen.
    for (const bool con_recarga : {false, true}) {
        Modelo m = modelo::cargar_en(tmp.path(), modelo::PESTANA_REUNION, "ana");
        for (const auto& p : pasos) {
            SCOPED_TRACE(std::string(p.alias) + (con_recarga ? " con recarga" : ""));
            m = actualizar(std::move(m), Msg{msg::ElegirAlias{p.alias}}, tareas.lanzador());
            if (con_recarga) {
                // A reload started for another member arrives after the choice.
                Modelo vieja = modelo::cargar_en(tmp.path(), modelo::PESTANA_REUNION, "ana");
                m = actualizar(std::move(m), cargado(std::move(vieja)), tareas.lanzador());
            }
            ASSERT_EQ(m.puntos.size(), 3u);
            EXPECT_EQ(m.puntos[0].ya_vote, p.votado);
            EXPECT_EQ(m.puntos[1].ya_vote, p.votado);
            std::vector<std::string> controles;
            // Keeps only the labels of buttons whose message targets point "2" and the current
            // alias; caro is not present, so nothing matches.
            for (const auto& b : prueba::botones(prueba::expandir(ver_propia(m)))) {
                const auto* v = std::get_if<msg::Votar>(&b.msg.v);
                const auto* s = std::get_if<msg::AbrirSobre>(&b.msg.v);
                if ((v && v->clave == "2" && v->alias == p.alias) ||
                    (s && s->clave == "2" && s->alias == p.alias))
                    controles.push_back(b.etiqueta);
            }
            EXPECT_EQ(controles, p.controles_punto_2);
        }
    }
    EXPECT_TRUE(tareas.lista.empty());
}

TEST(Actualizar, AccionFallidaMuestraSuTextoYLaRecargaLoBorra) {
    prueba::Temporal tmp;
    prueba::muestra(tmp.path());
    Tareas tareas;
    Modelo m = modelo::cargar_en(tmp.path(), 2, "ana");
    // There is no such agenda point: the vote is refused.
    m = actualizar(std::move(m), Msg{msg::Votar{"ana", "no-existe", 0}}, tareas.lanzador());
    // The vote starts exactly one task, and its Hecho carries a non-empty error for the unknown
    // point.
    ASSERT_EQ(tareas.lista.size(), 1u);
    Msg h = tareas.correr(0);
    const auto* hecho = std::get_if<msg::Hecho>(&h.v);
    ASSERT_TRUE(hecho);
    ASSERT_TRUE(hecho->error.has_value());
    EXPECT_FALSE(hecho->error->empty());

    // An error result sets the status to the error text and also queues a reload.
    m = actualizar(std::move(m), h, tareas.lanzador());
    EXPECT_EQ(m.estado, *hecho->error);
    ASSERT_EQ(tareas.lista.size(), 2u);  // the reload
    // The reload does not wipe the error: it stays until the member does something else.
    m = actualizar(std::move(m), tareas.correr(1), tareas.lanzador());
    EXPECT_EQ(m.estado, *hecho->error);
    EXPECT_EQ(m.alias_elegido, std::optional<std::string>("ana"));

    // The table covers which later messages clear the kept error: navigation and new actions clear
    // it, while selections and further reloads keep it and keep estado_es_error set.
    struct Caso {
        const char* nombre;
        Msg mensaje;
        bool borra;
    };
    const std::vector<Caso> casos = {
        {"otra pestaña", Msg{msg::Pestana{4}}, true},
        {"tecla de recarga", Msg{msg::Recargar{}}, true},
        {"otra acción", Msg{msg::Asistir{"ana"}}, true},
        {"elegir entrada", Msg{msg::ElegirEntrada{0}}, false},
        {"elegir miembro", Msg{msg::ElegirAlias{"beto"}}, false},
        {"otra recarga que llega", cargado(modelo::cargar_en(tmp.path(), 2, "ana")), false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        // Each case starts from the same m, so one case's effect never leaks into the next.
        Modelo r = actualizar(m, c.mensaje, tareas.lanzador());
        EXPECT_EQ(r.estado, c.borra ? "" : *hecho->error);
        EXPECT_EQ(r.estado_es_error, !c.borra);
    }
}

// A model made with vacio(SIN_VASTRY) carries that text as its status. The error masks it across a
// reload, and once a tab change clears the error, the loaded status shows again.
TEST(Actualizar, AlBorrarElErrorVuelveLoQueDijoLaCarga) {
    Tareas tareas;
    Modelo m = Modelo::vacio(modelo::SIN_VASTRY);
    m = actualizar(std::move(m), Msg{msg::Hecho{"falló"}}, tareas.lanzador());
    EXPECT_EQ(m.estado, "falló");
    m = actualizar(std::move(m), cargado(Modelo::vacio(modelo::SIN_VASTRY)), tareas.lanzador());
    EXPECT_EQ(m.estado, "falló");
    m = actualizar(std::move(m), Msg{msg::Pestana{0}}, tareas.lanzador());
    EXPECT_EQ(m.estado, modelo::SIN_VASTRY);
}

TEST(Actualizar, AccionLogradaBorraElEstadoYRecarga) {
    prueba::Temporal tmp;
    prueba::muestra(tmp.path());
    Tareas tareas;
    // Loads with no alias, so the presence must come from the chosen member and not from the load.
    Modelo m = modelo::cargar_en(tmp.path(), 2, std::nullopt);
    m = actualizar(std::move(m), Msg{msg::ElegirAlias{"ana"}}, tareas.lanzador());
    m.estado = "un error de antes";
    m = actualizar(std::move(m), Msg{msg::Asistir{"ana"}}, tareas.lanzador());
    // A success message without error clears the status and queues the reload that makes the
    // presence visible.
    EXPECT_EQ(m.estado, "un error de antes");  // unchanged until the result arrives
    ASSERT_EQ(tareas.lista.size(), 1u);
    Msg h = tareas.correr(0);
    EXPECT_EQ(h, Msg{msg::Hecho{}});
    m = actualizar(std::move(m), h, tareas.lanzador());
    EXPECT_EQ(m.estado, "");
    ASSERT_EQ(tareas.lista.size(), 2u);
    m = actualizar(std::move(m), tareas.correr(1), tareas.lanzador());
    EXPECT_TRUE(m.yo_presente());
    EXPECT_EQ(m.presentes, 1u);
}

// An empty folder makes every one of the six actions fail. The test checks that each message
// queues its own task, that each result carries an error, and that nothing is written to disk.
TEST(Actualizar, CadaAccionLlamaASuTarea) {
    // On an empty folder every action fails with its own text and writes nothing.
    prueba::Temporal tmp;
    Tareas tareas;
    Modelo m;
    m.dir = tmp.path();
    const std::vector<Msg> acciones = {
        Msg{msg::Asistir{"ana"}}, Msg{msg::Votar{"ana", "1", 0}}, Msg{msg::AbrirSobre{"ana", "1"}},
        Msg{msg::Cerrar{}},       Msg{msg::Firmar{"ana"}},        Msg{msg::Asentar{"ana"}}};
    for (const auto& a : acciones) m = actualizar(std::move(m), a, tareas.lanzador());
    ASSERT_EQ(tareas.lista.size(), acciones.size());
    for (std::size_t i = 0; i < acciones.size(); ++i) {
        Msg h = tareas.correr(i);
        const auto* hecho = std::get_if<msg::Hecho>(&h.v);
        ASSERT_TRUE(hecho) << i;
        EXPECT_TRUE(hecho->error.has_value()) << i;
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(Actualizar, RecargarVuelveALaEntradaMasNueva) {
    prueba::Temporal tmp;
    // The sample is built with two entries, so there is an older and a newer minutes sequence to
    // choose between.
    prueba::muestra(tmp.path(), 2);
    Tareas tareas;
    Modelo m = modelo::cargar_en(tmp.path(), 4, std::nullopt);
    ASSERT_GE(m.actas.size(), 2u);
    const std::uint64_t nueva = m.actas.back().seq;
    const std::uint64_t vieja = m.actas.front().seq;
    m = actualizar(std::move(m), Msg{msg::ElegirEntrada{vieja}}, tareas.lanzador());
    EXPECT_EQ(m.seleccion, std::optional<std::uint64_t>(vieja));
    m = actualizar(std::move(m), Msg{msg::Recargar{}}, tareas.lanzador());
    ASSERT_EQ(tareas.lista.size(), 1u);
    m = actualizar(std::move(m), tareas.correr(0), tareas.lanzador());
    // After Recargar, the selection returns to the newest sequence even though an older one was
    // chosen, and the tab stays on 4.
    EXPECT_EQ(m.seleccion, std::optional<std::uint64_t>(nueva));
    EXPECT_EQ(m.pestana, 4);
}

// The message fields are start, delta and maximum. The move starts from the start field only when
// the row was put in view, otherwise from the model offset clamped to the maximum, then adds delta
// and clamps to [0, max]. A negative max counts as 0, and a non-finite delta leaves the offset
// unchanged. For example, model 2000 with max 800 and delta -48 gives 752.
TEST(Actualizar, DesplazarLaFilaDelLibro) {
    constexpr float INF = std::numeric_limits<float>::infinity();
    struct Caso {
        const char* nombre;
        float desplazamiento;
        bool a_la_vista;
        msg::DesplazarLibro d;
        float esperado;
    };
    const Caso casos[] = {
        // The view had moved the row to bring the selection into sight: the move starts there.
        {"desde donde la vista la mostraba", 0, true, {300, -48, 1000}, 252},
        {"sigue desde el modelo", 500, false, {999, 100, 1000}, 600},
        {"no pasa del final", 950, false, {950, 100, 1000}, 1000},
        {"no pasa del principio", 20, false, {20, -100, 1000}, 0},
        {"la ventana se ensanchó", 2000, false, {800, -48, 800}, 752},
        {"fila más corta que la vista", 30, false, {0, 48, -5}, 0},
        {"movimiento no finito", 400, false, {400, INF, 1000}, 400},
        {"movimiento NaN", 400, false, {400, std::nanf(""), 1000}, 400},
    };
    for (const auto& c : casos) {
        Tareas tareas;
        Modelo m;
        m.desplazamiento_libro = c.desplazamiento;
        m.libro_a_la_vista = c.a_la_vista;
        Modelo r = actualizar(m, Msg{c.d}, tareas.lanzador());
        EXPECT_FLOAT_EQ(r.desplazamiento_libro, c.esperado) << c.nombre;
        EXPECT_FALSE(r.libro_a_la_vista) << c.nombre;
        Modelo esperado = m;
        esperado.desplazamiento_libro = r.desplazamiento_libro;
        esperado.libro_a_la_vista = false;
        // Apart from the offset and the cleared in-view flag, the model must be unchanged.
        EXPECT_EQ(r, esperado) << c.nombre;
        EXPECT_TRUE(tareas.lista.empty());
    }
}

// Unlike the book row, the body always moves from the offset the view reports: model 900 with
// start 300 and delta 48 gives 348. The clamping to [0, max] and the non-finite cases match the
// book row.
TEST(Actualizar, DesplazarElCuerpo) {
    constexpr float INF = std::numeric_limits<float>::infinity();
    struct Caso {
        const char* nombre;
        float desplazamiento;
        msg::DesplazarCuerpo d;
        float esperado;
    };
    const Caso casos[] = {
        {"baja desde donde la vista lo mostraba", 900, {300, 48, 1000}, 348},
        {"no pasa del final", 950, {950, 100, 1000}, 1000},
        {"no pasa del principio", 20, {20, -100, 1000}, 0},
        {"cuerpo que ya cabe", 30, {0, 48, -5}, 0},
        {"movimiento no finito", 400, {400, INF, 1000}, 400},
        {"movimiento NaN", 400, {400, std::nanf(""), 1000}, 400},
    };
    for (const auto& c : casos) {
        Tareas tareas;
        Modelo m;
        m.desplazamiento_cuerpo = c.desplazamiento;
        Modelo r = actualizar(m, Msg{c.d}, tareas.lanzador());
        EXPECT_FLOAT_EQ(r.desplazamiento_cuerpo, c.esperado) << c.nombre;
        Modelo esperado = m;
        esperado.desplazamiento_cuerpo = r.desplazamiento_cuerpo;
        EXPECT_EQ(r, esperado) << c.nombre;
        EXPECT_TRUE(tareas.lista.empty());
    }
    // A reload keeps the place; another tab starts at its top, the same tab stays.
    Tareas tareas;
    Modelo m;
    m = actualizar(std::move(m), Msg{msg::DesplazarCuerpo{0, 250, 1000}}, tareas.lanzador());
    // A default Modelo carries offset 0, yet 250 survives, so the body offset comes from the old
    // model across a reload.
    m = actualizar(std::move(m), cargado(Modelo{}), tareas.lanzador());
    EXPECT_EQ(m.desplazamiento_cuerpo, 250);
    m = actualizar(std::move(m), Msg{msg::Pestana{m.pestana}}, tareas.lanzador());
    EXPECT_EQ(m.desplazamiento_cuerpo, 250);
    m = actualizar(std::move(m), Msg{msg::Pestana{modelo::PESTANA_LIBRO}}, tareas.lanzador());
    EXPECT_EQ(m.desplazamiento_cuerpo, 0);
}

// Choosing an entry, and each reload (which selects the newest), bring the selection into
// sight from where the row was.
TEST(Actualizar, ElegirYRecargarTraenLaEntradaALaVista) {
    Tareas tareas;
    Modelo m;
    m.pestana = modelo::PESTANA_LIBRO;
    m = actualizar(std::move(m), Msg{msg::DesplazarLibro{0, 700, 5000}}, tareas.lanzador());
    ASSERT_FALSE(m.libro_a_la_vista);
    m = actualizar(std::move(m), Msg{msg::ElegirEntrada{3}}, tareas.lanzador());
    EXPECT_TRUE(m.libro_a_la_vista);
    EXPECT_EQ(m.desplazamiento_libro, 700);
    m = actualizar(std::move(m), Msg{msg::DesplazarLibro{650, 10, 5000}}, tareas.lanzador());
    EXPECT_EQ(m.desplazamiento_libro, 660);
    Modelo nuevo;
    nuevo.seleccion = 9;
    m = actualizar(std::move(m), cargado(nuevo), tareas.lanzador());
    EXPECT_EQ(m.seleccion, std::optional<std::uint64_t>(9));
    EXPECT_EQ(m.desplazamiento_libro, 660);
    EXPECT_TRUE(m.libro_a_la_vista);
    EXPECT_TRUE(tareas.lista.empty());
}

TEST(Actualizar, LaAplicacionLanzaPorElHandle) {
    // A lifted handle hands the task's message to a callback on the task's thread.
    prueba::Temporal tmp;
    prueba::muestra(tmp.path());
    std::mutex mu;
    std::condition_variable cv;
    std::optional<Msg> llegado;
    // The callback runs on the task's thread, so the arrived message is written under the mutex
    // and the test waits on the condition variable, up to 60 seconds.
    auto h = orvane_ui::Handle<Msg>::lifted([&](Msg m) {
        std::lock_guard l(mu);
        llegado = std::move(m);
        cv.notify_one();
    });
    Modelo m = arranque_en(tmp.path(), h);
    EXPECT_EQ(m.estado, "abriendo el vastry…");
    std::unique_lock l(mu);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(60), [&] { return llegado.has_value(); }));
    const auto* c = std::get_if<msg::Cargado>(&llegado->v);
    ASSERT_TRUE(c && c->modelo);
    EXPECT_TRUE(c->modelo->hay_constitucion);
    EXPECT_EQ(c->modelo->pestana, modelo::PESTANA_REUNION);
}

}  // namespace
