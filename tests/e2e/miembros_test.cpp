// Two members hold an assembly in the real window, on a fresh sample community under a
// private X server, driven only by xdotool clicks and keys: both attend, vote openly and by
// envelope, open their envelopes, close, sign and enter the minutes in the book. After each
// step the store on disk shows it. A failed action's text is read off the screen and stays
// through the reload that follows. The book tab's QR code, cut from the screen, reads as the
// receipt token the book gives for the entry, and that token verifies.
//
// Where each control is comes from the application itself: the test loads the same store,
// builds the window's view and lays it out with the toolkit at the window's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dastrel_core/verify.hpp"
#include "dastrel_mesa/qr.hpp"
#include "disposicion.hpp"
#include "programa.hpp"
#include "sesion.hpp"
#include "support/xvfb.hpp"
#include "velmora_app/app.hpp"
#include "velmora_app/vista.hpp"
#include "velmora_libro/libro.hpp"
#include "velmora_muestra/muestra.hpp"
#include "velmora_store/almacen.hpp"

namespace {

namespace fs = std::filesystem;
namespace modelo = velmora_app_orvane::modelo;
namespace msg = velmora_app_orvane::msg;
using App = velmora_app_orvane::app::VelmoraApp;
using velmora_app_orvane::Msg;
using Clock = std::chrono::steady_clock;
using e2e::cerca;
using e2e::disponer;
using e2e::Disposicion;
using e2e::H;
using e2e::Rect;
using e2e::W;
using platform::gpu::test_support::salida;

// What the store on disk holds, read with the store library.
struct Huella {
    std::size_t asistentes = 0, sufragios = 0, compromisos = 0, aperturas = 0;
    bool acta = false;
    std::size_t firmas = 0, entradas = 0, cabezas = 0;
    bool operator==(const Huella&) const = default;
};

Huella huella(const fs::path& dir) {
    velmora_store::Almacen a{dir};
    Huella h;
    const auto id = a.actual();
    if (!id) return h;
    if (auto asamblea = a.asamblea(*id)) {
        h.asistentes = asamblea->asistencia.sigs.size();
        for (const auto& d : asamblea->deliberaciones) {
            if (const auto* ab = d.votacion.abierta()) h.sufragios += ab->sufragios.size();
            if (const auto* s = d.votacion.secreta()) {
                h.compromisos += s->compromisos.size();
                h.aperturas += s->aperturas.size();
            }
        }
    }
    if (auto acta = a.acta(*id)) {
        h.acta = true;
        h.firmas = acta->firmas.sigs.size();
    }
    if (auto libro = a.libro()) h.entradas = libro->longitud();
    h.cabezas = modelo::cabezas(a).size();
    return h;
}

using e2e::Programa;

using e2e::guardar_pgm;
using e2e::Pantalla;
using e2e::Sesion;

TEST(E2eMiembros, DosMiembrosCelebranLaAsambleaEnLaVentana) {
    for (const char* h : {"Xvfb", "xdotool", "zbarimg"})
        if (salida(std::string("command -v ") + h).empty())
            GTEST_SKIP() << h << " no está instalado (make deps)";
    const e2e::Raiz temporal("velmora-e2e-miembros-");
    const fs::path& raiz = temporal.p;
    const fs::path dir = raiz / "vastry";
    ASSERT_TRUE(velmora_muestra::escribir_muestra(dir));

    platform::gpu::test_support::Xvfb x;
    ASSERT_TRUE(x.ok());
    Programa p(dir, raiz / "errores.txt", {});
    ASSERT_GT(p.pid, 0);
    Sesion s(x, dir, p);
    ASSERT_TRUE(s.encontrar_ventana()) << "la ventana no apareció";
    const orvane_theme::Theme t;

    // The first load shows ana's meeting tab with her attendance button.
    ASSERT_TRUE(e2e::esperar_muestra(
        dir, [&] { return s.captura(); }, [&] { return p.vivo(); }))
        << "la muestra no cargó";

    // One step: click the control carrying `m` in the window as laid out for `alias`, then
    // wait until the store shows `cumple`.
    Huella antes = huella(dir);
    // The status line the window shows: a failed action's text stays until the next action.
    std::string estado;
    auto paso = [&](const char* nombre, std::uint8_t pestana, const std::string& alias,
                    const Msg& m, const std::function<bool(const Huella&, const Huella&)>& cumple) {
        SCOPED_TRACE(nombre);
        auto d = s.disposicion(pestana, alias, estado);
        estado.clear();
        const auto r = d->control(m);
        ASSERT_TRUE(r) << "no está el control";
        ASSERT_FALSE(s.clic(*r).empty()) << "la ventana no cambió";
        const Huella previa = antes;
        ASSERT_TRUE(Sesion::esperar([&] { return cumple(previa, huella(dir)); }))
            << "el almacén no lo muestra";
        antes = huella(dir);
    };
    auto elegir = [&](const std::string& de, const std::string& a, std::uint8_t pestana) {
        SCOPED_TRACE("elegir " + a);
        auto d = s.disposicion(pestana, de, estado);
        const auto r = d->control(Msg{msg::ElegirAlias{a}});
        ASSERT_TRUE(r);
        ASSERT_FALSE(s.clic(*r).empty());
    };
    constexpr std::uint8_t SALA = modelo::PESTANA_REUNION;

    paso("ana asiste", SALA, "ana", Msg{msg::Asistir{"ana"}},
         [](const Huella& a, const Huella& h) { return h.asistentes == a.asistentes + 1; });
    elegir("ana", "beto", SALA);
    paso("beto asiste", SALA, "beto", Msg{msg::Asistir{"beto"}},
         [](const Huella& a, const Huella& h) { return h.asistentes == a.asistentes + 1; });
    paso("beto vota a mano alzada", SALA, "beto", Msg{msg::Votar{"beto", "1", 0}},
         [](const Huella& a, const Huella& h) { return h.sufragios == a.sufragios + 1; });
    paso("beto vota en sobre", SALA, "beto", Msg{msg::Votar{"beto", "2", 1}},
         [](const Huella& a, const Huella& h) { return h.compromisos == a.compromisos + 1; });
    elegir("beto", "ana", SALA);
    paso("ana vota a mano alzada", SALA, "ana", Msg{msg::Votar{"ana", "1", 0}},
         [](const Huella& a, const Huella& h) { return h.sufragios == a.sufragios + 1; });
    paso("ana vota en sobre", SALA, "ana", Msg{msg::Votar{"ana", "2", 0}},
         [](const Huella& a, const Huella& h) { return h.compromisos == a.compromisos + 1; });
    if (HasFatalFailure()) return;

    // beto's envelope is not on this machine: opening it fails, and the window says so on
    // its status line, through the reload that follows.
    const auto id = *velmora_store::Almacen{dir}.actual();
    const fs::path sobre = dir / "secretos" / modelo::nombre_sobre(id, "2", "beto");
    ASSERT_TRUE(fs::exists(sobre));
    fs::rename(sobre, raiz / "sobre-aparte");
    elegir("ana", "beto", SALA);
    {
        const std::string error = "no tengo el sobre de «beto» en este equipo";
        auto d = s.disposicion(SALA, "beto");
        const auto r = d->control(Msg{msg::AbrirSobre{"beto", "2"}});
        ASSERT_TRUE(r);
        const Pantalla antes_del_error = s.captura();
        s.clic(*r);
        auto con_error = s.disposicion(SALA, "beto", error);
        const auto linea = con_error->texto(error);
        ASSERT_TRUE(linea);
        estado = error;
        // Text in the status line's colour where the line is: many pixels of it now, few
        // before, when the meeting's controls were there.
        auto tinta = [&](const Pantalla& pant) {
            std::size_t n = 0;
            for (int y = linea->y; y < linea->y + linea->h; ++y)
                for (int x2 = linea->x; x2 < linea->x + linea->w; ++x2)
                    n += cerca(pant[std::size_t(y) * W + x2], t[15], 40);
            return n;
        };
        const std::size_t sin_error = tinta(antes_del_error);
        auto leer = [&](const Pantalla& pant) {
            EXPECT_GT(tinta(pant), sin_error + 200) << "la línea de estado no tiene texto";
            if (salida("command -v tesseract").empty()) return;
            const std::string leido = e2e::leer_linea(pant, *linea, raiz / "estado.pgm");
            EXPECT_NE(leido.find("no tengo el sobre"), std::string::npos) << leido;
            EXPECT_NE(leido.find("beto"), std::string::npos) << leido;
        };
        // Read it once it shows, then watch it stay through the reload the failure started.
        Pantalla pant = s.captura();
        const auto fin = Clock::now() + platform::gpu::test_support::PLAZO;
        while (tinta(pant) <= sin_error + 200 && Clock::now() < fin && p.vivo()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            pant = s.captura();
        }
        leer(pant);
        const auto desde = Clock::now();
        while (Clock::now() - desde < std::chrono::milliseconds(1500)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            pant = s.captura();
            ASSERT_GT(tinta(pant), sin_error + 200) << "el texto se fue de la línea de estado";
        }
        leer(pant);
        EXPECT_EQ(huella(dir), antes) << "una acción fallida escribió";
    }
    fs::rename(raiz / "sobre-aparte", sobre);
    paso("beto abre su sobre", SALA, "beto", Msg{msg::AbrirSobre{"beto", "2"}},
         [](const Huella& a, const Huella& h) { return h.aperturas == a.aperturas + 1; });
    elegir("beto", "ana", SALA);
    paso("ana abre su sobre", SALA, "ana", Msg{msg::AbrirSobre{"ana", "2"}},
         [](const Huella& a, const Huella& h) { return h.aperturas == a.aperturas + 1; });
    paso("se cierra la asamblea", SALA, "ana", Msg{msg::Cerrar{}},
         [](const Huella&, const Huella& h) { return h.acta && h.firmas == 0; });
    if (HasFatalFailure()) return;

    constexpr std::uint8_t ACTA = modelo::PESTANA_ACTA;
    ASSERT_FALSE(s.tecla("4").empty());
    paso("ana firma", ACTA, "ana", Msg{msg::Firmar{"ana"}},
         [](const Huella&, const Huella& h) { return h.firmas == 1; });
    elegir("ana", "beto", ACTA);
    paso("beto firma", ACTA, "beto", Msg{msg::Firmar{"beto"}},
         [](const Huella&, const Huella& h) { return h.firmas == 2; });
    paso("beto la asienta", ACTA, "beto", Msg{msg::Asentar{"beto"}},
         [](const Huella& a, const Huella& h) {
             return h.entradas == a.entradas + 1 && h.cabezas == a.cabezas + 1;
         });
    if (HasFatalFailure()) return;

    // The book tab's QR code reads as the receipt the book gives for the newest entry.
    const Pantalla libro = s.tecla("5");
    ASSERT_FALSE(libro.empty());
    auto d = s.disposicion(modelo::PESTANA_LIBRO, "beto");
    const auto qr = d->rol(velmora_app_orvane::vista::ROL_QR);
    ASSERT_TRUE(qr) << "la pestaña no muestra un código";
    const fs::path img = raiz / "qr.pgm";
    guardar_pgm(libro, {qr->x - 8, qr->y - 8, qr->w + 16, qr->h + 16}, 2, false, img);
    std::string leido = salida("zbarimg --raw -q " + img.string() + " 2>/dev/null");
    while (!leido.empty() && (leido.back() == '\n' || leido.back() == '\r')) leido.pop_back();

    velmora_store::Almacen a{dir};
    auto registro = a.libro();
    ASSERT_TRUE(registro);
    const auto heads = modelo::cabezas(a);
    ASSERT_FALSE(heads.empty());
    const std::uint64_t seq = registro->longitud() - 1;
    auto constancia = velmora_libro::constancia_de_acta(*registro, seq, heads.back());
    ASSERT_TRUE(constancia);
    auto token = dastrel_mesa::qr::constancia_token(*constancia);
    ASSERT_TRUE(token);
    EXPECT_EQ(leido, *token);
    auto de_vuelta = dastrel_mesa::qr::desde_token(leido);
    ASSERT_TRUE(de_vuelta) << leido;
    const auto veredicto =
        dastrel_core::verify::verificar_constancia(*de_vuelta, registro->log().autor, heads);
    EXPECT_TRUE(veredicto.verde);
    EXPECT_EQ(veredicto.seq, seq);
}

}  // namespace
