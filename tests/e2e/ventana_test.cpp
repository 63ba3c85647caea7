// The program opens its window on a sample community under a private X server and its keys do
// what they are bound to, as the window shows them: "1" to "5" choose the tab, whose name the
// heading then reads; "6" and "0" change nothing; F5 reloads, so that a change made to the store
// from outside shows. The system's request to end closes it cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "disposicion.hpp"
#include "programa.hpp"
#include "sesion.hpp"
#include "support/xvfb.hpp"
#include "velmora_app_orvane/modelo.hpp"
#include "velmora_muestra/muestra.hpp"

namespace {

namespace fs = std::filesystem;
namespace modelo = velmora_app_orvane::modelo;
using e2e::Pantalla;
using e2e::Rect;
using e2e::W;
using platform::gpu::test_support::salida;
using velmora_app_orvane::Msg;

// The window's heading for each tab.
const char* const NOMBRES[] = {"El vastry", "La convocatoria", "La asamblea", "El acta",
                               "El libro"};

TEST(E2e, VentanaSobreLaMuestra) {
    for (const char* h : {"Xvfb", "xdotool", "tesseract"})
        if (salida(std::string("command -v ") + h).empty())
            GTEST_SKIP() << h << " no está instalado (make deps)";
    const e2e::Raiz temporal("velmora-e2e-");
    const fs::path& raiz = temporal.p;
    const fs::path dir = raiz / "vastry";
    ASSERT_TRUE(velmora_muestra::escribir_muestra(dir));

    // The X server picks a display it knows to be free.
    platform::gpu::test_support::Xvfb x;
    ASSERT_TRUE(x.ok());
    e2e::Programa p(dir, raiz / "errores.txt", {});
    ASSERT_GT(p.pid, 0);
    e2e::Sesion s(x, dir, p);
    ASSERT_TRUE(s.encontrar_ventana()) << "la ventana no apareció";
    ASSERT_TRUE(e2e::esperar_muestra(
        dir, [&] { return s.captura(); }, [&] { return p.vivo(); }))
        << "la muestra no cargó";

    // The heading as the window shows it: read where the longest tab name would stand, so
    // that the reading does not depend on the tab the test expects.
    const auto d0 = s.disposicion(modelo::PESTANA_VASTRY, "ana");
    ASSERT_TRUE(d0);
    const auto lugar = d0->texto(NOMBRES[modelo::PESTANA_VASTRY]);
    ASSERT_TRUE(lugar);
    const Rect encabezado{lugar->x, lugar->y, 320, lugar->h};
    auto leer_encabezado = [&](const Pantalla& pant) {
        return e2e::leer_linea(pant, encabezado, raiz / "encabezado.pgm");
    };
    ASSERT_NE(leer_encabezado(s.captura()).find(NOMBRES[modelo::PESTANA_REUNION]),
              std::string::npos)
        << leer_encabezado(s.captura());

    // Each digit key chooses its tab; each changes the window, since the tab changes each time.
    const std::pair<const char*, std::uint8_t> recorrido[] = {
        {"4", modelo::PESTANA_ACTA},    {"1", modelo::PESTANA_VASTRY},
        {"5", modelo::PESTANA_LIBRO},   {"2", modelo::PESTANA_CONVOCATORIA},
        {"3", modelo::PESTANA_REUNION},
    };
    for (const auto& [tecla, pestana] : recorrido) {
        SCOPED_TRACE(std::string("tecla ") + tecla);
        const Pantalla pant = s.tecla(tecla);
        ASSERT_FALSE(pant.empty()) << "la ventana no cambió";
        const std::string leido = leer_encabezado(pant);
        EXPECT_NE(leido.find(NOMBRES[pestana]), std::string::npos) << leido;
    }

    // Ana attends from outside the window: the store holds it, the window cannot know yet (it
    // reloads only after its own actions and on F5), and still shows her attendance button.
    const orvane_theme::Theme t;
    const auto antes = s.disposicion(modelo::PESTANA_REUNION, "ana");
    const auto boton = antes->control(Msg{velmora_app_orvane::msg::Asistir{"ana"}});
    ASSERT_TRUE(boton);
    auto boton_visible = [&](const Pantalla& pant) {
        return e2e::cerca(pant[std::size_t(boton->y + 3) * W + boton->x + boton->w / 2], t[15]);
    };
    ASSERT_TRUE(boton_visible(s.captura()));
    ASSERT_TRUE(modelo::asistir(dir, "ana"));
    const auto despues = s.disposicion(modelo::PESTANA_REUNION, "ana");
    ASSERT_FALSE(despues->control(Msg{velmora_app_orvane::msg::Asistir{"ana"}}));
    const auto firmaste = despues->texto("firmaste tu presencia");
    ASSERT_TRUE(firmaste);

    // "6" and "0" are bound to nothing, F5 reloads. The keys arrive in that order, so once the
    // reload shows, the two before it have been handled: the tab is still the meeting's.
    const Pantalla recargada = s.tecla("6 0 F5");
    ASSERT_FALSE(recargada.empty()) << "F5 no cambió la ventana";
    const std::string leido = leer_encabezado(recargada);
    EXPECT_NE(leido.find(NOMBRES[modelo::PESTANA_REUNION]), std::string::npos) << leido;
    EXPECT_FALSE(boton_visible(recargada)) << "el botón de asistencia sigue tras recargar";
    const std::string presencia = e2e::leer_linea(recargada, *firmaste, raiz / "presencia.pgm");
    EXPECT_NE(presencia.find("firmaste tu presencia"), std::string::npos) << presencia;

    EXPECT_TRUE(p.vivo()) << "el programa terminó tras las teclas";
    // The system's request to end (SIGTERM) closes the program with code 0, at once: nothing
    // else happens in the idle window to wake it, so a program that waited for something would
    // never end. A sanitized build's teardown on a loaded machine takes seconds.
    kill(p.pid, SIGTERM);
    EXPECT_EQ(p.esperar_salida(platform::gpu::test_support::PLAZO), 0)
        << "SIGTERM no terminó el programa con código 0";
}

}  // namespace
