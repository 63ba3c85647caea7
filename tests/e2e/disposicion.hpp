// Where the program puts each control in the end-to-end tests' window: the test loads the same
// store, builds the window's view and lays it out with the toolkit at the window's size.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "orvane_theme/theme.hpp"
#include "prueba/disposicion.hpp"
#include "support/xvfb.hpp"
#include "velmora_app/app.hpp"
#include "velmora_app/vista.hpp"

namespace e2e {

using Msg = velmora_app_orvane::Msg;
using App = velmora_app_orvane::app::VelmoraApp;

constexpr int W = 1040, H = 680;

using prueba::Disposicion;
using prueba::Rect;

inline std::unique_ptr<Disposicion> disponer(const velmora_app_orvane::modelo::Modelo& m,
                                             orvane_text::Typesetter& ts) {
    return prueba::disponer(m, ts, W, H);
}

inline bool cerca(std::uint32_t rgb, orvane_theme::Color c, int tol = 12) {
    const int r = int((rgb >> 16) & 0xff), g = int((rgb >> 8) & 0xff), b = int(rgb & 0xff);
    return std::abs(r - int(std::lround(c.r * 255))) <= tol &&
           std::abs(g - int(std::lround(c.g * 255))) <= tol &&
           std::abs(b - int(std::lround(c.b * 255))) <= tol;
}

// Waits until the window (read with `captura`) shows the sample store loaded: ana's meeting tab
// with her attendance button, which the "abriendo el vastry…" picture before it does not have.
inline bool esperar_muestra(const std::filesystem::path& store,
                            const std::function<std::vector<std::uint32_t>()>& captura,
                            const std::function<bool()>& vivo) {
    namespace modelo = velmora_app_orvane::modelo;
    orvane_text::Typesetter ts;
    const auto d = disponer(modelo::cargar_en(store, modelo::PESTANA_REUNION, "ana"), ts);
    if (!d) return false;
    const auto r = d->control(Msg{velmora_app_orvane::msg::Asistir{"ana"}});
    if (!r) return false;
    const orvane_theme::Theme t;
    const auto fin = std::chrono::steady_clock::now() + platform::gpu::test_support::PLAZO;
    while (std::chrono::steady_clock::now() < fin && vivo()) {
        const auto pant = captura();
        if (pant.size() == std::size_t(W) * H &&
            cerca(pant[std::size_t(r->y + 3) * W + r->x + r->w / 2], t[15]))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

}  // namespace e2e
