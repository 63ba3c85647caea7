// The real program's window under a private X server, as the end-to-end tests drive and read
// it: found by its title, captured, clicked and typed into with xdotool, and read back by
// pixels or, through tesseract, as text.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "disposicion.hpp"
#include "programa.hpp"
#include "support/xvfb.hpp"
#include "velmora_app/vista.hpp"

namespace e2e {

using Pantalla = std::vector<std::uint32_t>;

// A fresh directory under the system's temporary one, removed with everything in it when the
// test is done.
struct Raiz {
    std::filesystem::path p;
    explicit Raiz(const std::string& prefijo) {
        std::random_device rd;
        p = std::filesystem::temp_directory_path() /
            (prefijo + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(p);
    }
    ~Raiz() {
        std::error_code ec;
        std::filesystem::remove_all(p, ec);
    }
    Raiz(const Raiz&) = delete;
    Raiz& operator=(const Raiz&) = delete;
};

class Sesion {
  public:
    Sesion(const platform::gpu::test_support::Xvfb& x, const std::filesystem::path& dir, Programa& p)
        : x_(x), dir_(dir), p_(p) {}

    bool encontrar_ventana() {
        using platform::gpu::test_support::salida;
        const auto fin = Clock::now() + platform::gpu::test_support::PLAZO;
        while (Clock::now() < fin && p_.vivo()) {
            std::istringstream geo(
                salida("xdotool search --name 'la asamblea del vastry$' getwindowgeometry "
                       "--shell 2>/dev/null"));
            int w = 0, h = 0;
            for (std::string l; std::getline(geo, l);) {
                if (l.starts_with("X=")) wx_ = std::atoi(l.c_str() + 2);
                if (l.starts_with("Y=")) wy_ = std::atoi(l.c_str() + 2);
                if (l.starts_with("WIDTH=")) w = std::atoi(l.c_str() + 6);
                if (l.starts_with("HEIGHT=")) h = std::atoi(l.c_str() + 7);
            }
            if (w == W && h == H) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    Pantalla captura() const { return x_.capture(wx_, wy_, W, H); }

    // The window once it has changed from `antes` and then held still; empty if it did not.
    Pantalla esperar_cambio(const Pantalla& antes) const {
        const auto fin = Clock::now() + platform::gpu::test_support::PLAZO;
        Pantalla previa;
        bool cambio = false;
        while (Clock::now() < fin && p_.vivo()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
            Pantalla ahora = captura();
            cambio = cambio || ahora != antes;
            if (cambio && ahora == previa) return ahora;
            previa = std::move(ahora);
        }
        return {};
    }

    // What the program shows for the store as it is now, with `estado` on the status line.
    std::unique_ptr<Disposicion> disposicion(std::uint8_t pestana, const std::string& alias,
                                             const std::string& estado = "") {
        auto m = velmora_app_orvane::modelo::cargar_en(dir_, pestana, alias);
        m.estado = estado;
        return disponer(m, ts_);
    }

    // Clicks the middle of `r` and waits for the window to show what followed.
    Pantalla clic(const Rect& r) {
        const Pantalla antes = captura();
        platform::gpu::test_support::salida("xdotool mousemove " + std::to_string(wx_ + r.cx()) + " " +
                                      std::to_string(wy_ + r.cy()) + " click 1");
        return esperar_cambio(antes);
    }

    // Types the keys (xdotool's names, blank-separated) with the pointer over the window, and
    // waits for the window to show what followed.
    Pantalla tecla(const std::string& k) {
        const Pantalla antes = captura();
        platform::gpu::test_support::salida("xdotool mousemove " + std::to_string(wx_ + W / 2) + " " +
                                      std::to_string(wy_ + H - 20) + " key " + k);
        return esperar_cambio(antes);
    }

    // Waits until `cumple` holds, checking it every 50 ms.
    static bool esperar(const std::function<bool()>& cumple) {
        const auto fin = Clock::now() + platform::gpu::test_support::PLAZO;
        while (Clock::now() < fin) {
            if (cumple()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    int wx_ = 0, wy_ = 0;

  private:
    const platform::gpu::test_support::Xvfb& x_;
    std::filesystem::path dir_;
    Programa& p_;
    orvane_text::Typesetter ts_;
};

// The part `r` of the screen as a greyscale PGM, `escala` times larger, dark on light when
// `invertir`.
inline void guardar_pgm(const Pantalla& p, const Rect& r, int escala, bool invertir,
                        const std::filesystem::path& archivo) {
    std::ofstream f(archivo, std::ios::binary);
    f << "P5\n" << r.w * escala << " " << r.h * escala << "\n255\n";
    for (int y = 0; y < r.h * escala; ++y)
        for (int x = 0; x < r.w * escala; ++x) {
            const int px = std::clamp(r.x + x / escala, 0, W - 1);
            const int py = std::clamp(r.y + y / escala, 0, H - 1);
            const std::uint32_t v = p[std::size_t(py) * W + px];
            const int gris =
                (int((v >> 16) & 0xff) * 30 + int((v >> 8) & 0xff) * 59 + int(v & 0xff) * 11) / 100;
            f.put(char(invertir ? 255 - gris : gris));
        }
}

// One line of light text on the dark window, read by tesseract from the part `r` (with a
// margin of 6), scaled three times and inverted; `img` is where the picture goes.
inline std::string leer_linea(const Pantalla& p, const Rect& r, const std::filesystem::path& img) {
    guardar_pgm(p, {r.x - 6, r.y - 6, r.w + 12, r.h + 12}, 3, true, img);
    return platform::gpu::test_support::salida("tesseract " + img.string() +
                                         " stdout --psm 7 2>/dev/null");
}

}  // namespace e2e
