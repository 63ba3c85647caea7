// The application the runtime's tests drive over the fake window and GPU back ends, with its
// counters and bench; each file of those tests has its own copies.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banco.hpp"

namespace gpu = platform::gpu;
namespace win = platform::window;
using orvane_compositor::View;
using orvane_ui::Handle;

namespace {

// One message type serves every test here: k picks which branch of update runs, v carries the
// amount for Sumar and the value for Resultado, and texto carries the key or dropped-file text for
// Tecla.
struct Msg {
    enum class K { Sumar, Lanzar, Resultado, Tecla } k = K::Sumar;
    int v = 0;
    std::string texto;
};

// cuenta is what view shows as text; resultados and teclas grow by one entry per Resultado or
// Tecla message, in the order update receives them.
struct Modelo {
    int cuenta = 0;
    std::vector<int> resultados;
    std::vector<std::string> teclas;
};

// The -1 defaults mark "not recorded": they stay -1 unless init runs while a fake GPU is
// installed.
struct Contadores {
    int inits = 0, views = 0, updates = 0;
    int superficies_en_init = -1;  // surfaces the GPU had made when init ran
    int modulos_en_init = -1;      // shader modules (the renderer's) by then
    int presentes_en_init = -1;
};
// One global shared by every bench in this file; Banco resets it on construction so each test
// starts from zero counts.
Contadores C;

using prueba::caja;

struct AppPrueba : orvane_ui::AppDefaults<Modelo, Msg> {
    static constexpr std::string_view TITULO = "prueba · orvane";
    static constexpr std::uint32_t ANCHO = 200;
    static constexpr std::uint32_t ALTO = 100;

    // Snapshots the fake GPU's counters at the moment init runs, so a test can check what
    // surfaces, shader modules and presents existed before the application first ran.
    static Modelo init(const Handle<Msg>&) {
        ++C.inits;
        if (auto g = platform::gpu::fake::installed()) {
            C.superficies_en_init = g->surfaces_created;
            C.modulos_en_init = int(g->shader_modules.size());
            C.presentes_en_init = g->presents;
        }
        return {};
    }
    static View<Msg> view(const Modelo& m) {
        ++C.views;
        std::vector<View<Msg>> hijos;
        hijos.push_back(View<Msg>{}
                            .style(caja(100, 50))
                            .background({1, 0, 0, 1})
                            .aria_label("sumar")
                            .on_click(Msg{Msg::K::Sumar, 1, {}}));
        // The count is shown as decimal text, so one click on the first child turns "0" into "1".
        hijos.push_back(
            View<Msg>{}.style(caja(80, 20)).text(std::to_string(m.cuenta), 12, {1, 1, 1, 1}));
        return View<Msg>{}.style(caja(200, 100)).children(std::move(hijos));
    }
    static Modelo update(Modelo m, Msg msg, const Handle<Msg>& h) {
        ++C.updates;
        switch (msg.k) {
            case Msg::K::Sumar:
                m.cuenta += msg.v;
                break;
            // Each spawned task returns Resultado with i * 10, so one Lanzar yields the values 10
            // and 20 as two later messages.
            case Msg::K::Lanzar:
                for (int i = 1; i <= 2; ++i)
                    h.spawn([i] { return Msg{Msg::K::Resultado, i * 10, {}}; });
                break;
            case Msg::K::Resultado:
                m.resultados.push_back(msg.v);
                break;
            case Msg::K::Tecla:
                m.teclas.push_back(msg.texto);
                break;
        }
        return m;
    }
    // Only presses produce a message; for keys without character text it falls back to the name of
    // the named key.
    static std::optional<Msg> on_key(const Modelo&, const orvane_entrada::KeyEvent& k) {
        if (k.state != orvane_entrada::KeyState::Pressed) return std::nullopt;
        if (const auto* t = k.key.character_text()) return Msg{Msg::K::Tecla, 0, *t};
        return Msg{Msg::K::Tecla, 0, std::string(orvane_entrada::key_name(*k.key.named_key()))};
    }
};
// Fails the build if AppPrueba stops satisfying the App concept.
static_assert(orvane_ui::App<AppPrueba>);

// Reuses Tecla so a drop lands in teclas with an "archivo:" prefix, e.g. "x.txt" becomes
// "archivo:x.txt".
struct AppSoltar : AppPrueba {
    static std::optional<Msg> on_file_drop(const Modelo&, std::string path) {
        return Msg{Msg::K::Tecla, 0, "archivo:" + path};
    }
};

template <class A = AppPrueba>
struct Banco : prueba::Banco<A> {
    // Runs after the base bench has built the fake back ends and the runtime, so anything counted
    // during that construction is cleared here.
    Banco() { C = {}; }
    // Reads the model through the runtime's state; valid only while rt holds a runtime.
    const Modelo& modelo() { return *this->rt->state()->model; }
};

}  // namespace
