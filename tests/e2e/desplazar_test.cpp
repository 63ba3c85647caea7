// A meeting taller than the window, in the real program under a private X server: the wheel
// over the tab body brings the closing button into the window, the header does not move, and
// a click on the button closes the assembly. Where the button is comes from the application
// itself (the same store laid out at the window's size), and is checked on the screen.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "disposicion.hpp"
#include "programa.hpp"
#include "sesion.hpp"
#include "support/xvfb.hpp"
#include "velmora_app/app.hpp"
#include "velmora_muestra/muestra.hpp"
#include "velmora_store/almacen.hpp"

namespace {

namespace fs = std::filesystem;
namespace modelo = velmora_app_orvane::modelo;
namespace msg = velmora_app_orvane::msg;
using velmora_app_orvane::Msg;
using Clock = std::chrono::steady_clock;
using Pantalla = std::vector<std::uint32_t>;
using platform::gpu::test_support::PLAZO;
using platform::gpu::test_support::salida;
using prueba::Rect;

struct Geometria {
    std::string id;
    int x = 0, y = 0, w = 0, h = 0;
};

Geometria geometria() {
    Geometria g;
    std::istringstream ids(salida("xdotool search --name 'la asamblea del vastry$' 2>/dev/null"));
    std::getline(ids, g.id);
    if (g.id.empty()) return g;
    std::istringstream geo(salida("xdotool getwindowgeometry --shell " + g.id + " 2>/dev/null"));
    for (std::string l; std::getline(geo, l);) {
        if (l.starts_with("X=")) g.x = std::atoi(l.c_str() + 2);
        if (l.starts_with("Y=")) g.y = std::atoi(l.c_str() + 2);
        if (l.starts_with("WIDTH=")) g.w = std::atoi(l.c_str() + 6);
        if (l.starts_with("HEIGHT=")) g.h = std::atoi(l.c_str() + 7);
    }
    return g;
}

// Waits until `cumple` holds for the screen, reading it every 100 ms.
bool esperar(const std::function<bool()>& cumple, e2e::Programa& p) {
    const auto fin = Clock::now() + PLAZO;
    while (Clock::now() < fin && p.vivo()) {
        if (cumple()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The sample with an agenda of `votados` voted points and ana and beto present, in a window
// of `w` × `h`.
void al_cierre_con_la_rueda(int w, int h, std::uint64_t votados) {
    for (const char* c : {"Xvfb", "xdotool"})
        if (salida(std::string("command -v ") + c).empty())
            GTEST_SKIP() << c << " no está instalado (make deps)";
    const e2e::Raiz carpeta("velmora-e2e-desplazar-");
    const fs::path& raiz = carpeta.p;
    const fs::path dir = raiz / "vastry";
    ASSERT_TRUE(velmora_muestra::escribir_muestra(dir, 0, votados));
    for (const char* a : {"ana", "beto"}) ASSERT_TRUE(modelo::asistir(dir, a));

    platform::gpu::test_support::Xvfb x;
    ASSERT_TRUE(x.ok());
    e2e::Programa p(dir, raiz / "errores.txt", {});
    ASSERT_GT(p.pid, 0);
    Geometria g;
    ASSERT_TRUE(esperar(
        [&] {
            g = geometria();
            return g.w == e2e::W && g.h == e2e::H;
        },
        p))
        << "la ventana no apareció";
    if (h != e2e::H)
        salida("xdotool windowsize " + g.id + " " + std::to_string(w) + " " + std::to_string(h) +
               " 2>/dev/null");
    ASSERT_TRUE(esperar(
        [&] {
            g = geometria();
            return g.w == w && g.h == h;
        },
        p))
        << "la ventana no tomó el tamaño " << w << "×" << h;
    auto captura = [&] { return x.capture(g.x, g.y, w, h); };
    const orvane_theme::Theme t;
    auto pixel = [&](const Pantalla& s, int px, int py) {
        return s.at(std::size_t(py) * std::size_t(w) + std::size_t(px));
    };

    orvane_text::Typesetter ts;
    modelo::Modelo m = modelo::cargar_en(dir, modelo::PESTANA_REUNION, "ana");
    const auto antes = prueba::disponer(m, ts, w, h);
    ASSERT_TRUE(antes);
    const auto chip = antes->control(Msg{msg::ElegirAlias{"ana"}});
    const auto cabecera = antes->caja(antes->montado.nodes.at(2));
    const auto oculto = antes->control(Msg{msg::Cerrar{}});
    ASSERT_TRUE(chip && cabecera && oculto);
    ASSERT_GT(oculto->bottom(), h) << "el botón ya se ve: la prueba no prueba nada";
    // Loaded: ana's chip is the chosen one.
    ASSERT_TRUE(
        esperar([&] { return e2e::cerca(pixel(captura(), chip->x + 6, chip->cy()), t[15]); }, p))
        << "la muestra no cargó";
    auto franja_cabecera = [&](const Pantalla& s) {
        return Pantalla(s.begin(), s.begin() + std::ptrdiff_t(cabecera->bottom()) * w);
    };
    const Pantalla cab_antes = franja_cabecera(captura());

    // The wheel over the first point card, well past the end.
    salida("xdotool mousemove " + std::to_string(g.x + w / 2) + " " +
           std::to_string(g.y + cabecera->bottom() + 120) + " click --repeat 30 --delay 40 5");

    // Scrolled to the end, the window shows the button where its own layout puts it.
    m.desplazamiento_cuerpo = 1e6f;
    const auto despues = prueba::disponer(m, ts, w, h);
    ASSERT_TRUE(despues);
    const auto boton = despues->control(Msg{msg::Cerrar{}});
    ASSERT_TRUE(boton);
    ASSERT_LE(boton->bottom(), h);
    ASSERT_GE(boton->y, cabecera->bottom());
    Pantalla s;
    EXPECT_TRUE(esperar(
        [&] {
            s = captura();
            return e2e::cerca(pixel(s, boton->x + 6, boton->cy()), t[15]) &&
                   e2e::cerca(pixel(s, boton->x + boton->w - 6, boton->cy()), t[15]);
        },
        p))
        << "el botón de cerrar no apareció donde lo pone la vista";
    EXPECT_EQ(franja_cabecera(s), cab_antes) << "la cabecera se movió";

    // A click on it closes the assembly.
    salida("xdotool mousemove " + std::to_string(g.x + boton->cx()) + " " +
           std::to_string(g.y + boton->cy()) + " click 1");
    velmora_store::Almacen almacen{dir};
    const auto id = almacen.actual();
    ASSERT_TRUE(id);
    EXPECT_TRUE(esperar([&] { return almacen.acta(*id).has_value(); }, p))
        << "la asamblea no se cerró";
}

TEST(E2eDesplazar, VentanaBajaLlegaAlCierre) {
    al_cierre_con_la_rueda(1040, 430, 2);
}

TEST(E2eDesplazar, CincoPuntosVotadosLlegaAlCierre) {
    al_cierre_con_la_rueda(1040, 680, 5);
}

}  // namespace
