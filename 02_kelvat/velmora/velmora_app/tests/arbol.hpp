#pragma once
// Walking a built view tree in the tests, and a sample community store in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "velmora_app/vista.hpp"
#include "velmora_muestra/muestra.hpp"

namespace prueba {

using velmora_app_orvane::Msg;
using velmora_app_orvane::vista::View;

inline void recorrer(const View& v, const std::function<void(const View&)>& f) {
    f(v);
    for (const auto& c : v.fields().children) recorrer(c, f);
}

// The width the book's row of entries gets in the 1040-wide window (its padding included).
inline constexpr float ANCHO_FILA = 1040.0f - 66.0f - 16.0f;

// The view with every layout builder's content built as layout would, at `ancho` for each.
inline View expandir(View v, float ancho = ANCHO_FILA) {
    auto& f = v.fields();
    if (f.rare && f.rare->layout_builder) {
        auto b = std::move(f.rare->layout_builder);
        f.children.clear();
        f.children.push_back((*b)(ancho, 34.0f));
        return v;
    }
    for (auto& c : f.children) c = expandir(std::move(c), ancho);
    return v;
}

inline std::vector<std::string> textos(const View& v) {
    std::vector<std::string> out;
    recorrer(v, [&](const View& n) {
        if (n.fields().text) out.push_back(n.fields().text->content);
    });
    return out;
}

inline bool tiene_texto(const View& v, const std::string& s) {
    for (const auto& t : textos(v))
        if (t == s) return true;
    return false;
}

// The node whose text is exactly `s`, or none.
inline const View* nodo_con_texto(const View& v, const std::string& s) {
    const View* hallado = nullptr;
    recorrer(v, [&](const View& n) {
        if (!hallado && n.fields().text && n.fields().text->content == s) hallado = &n;
    });
    return hallado;
}

struct Boton {
    std::string etiqueta;
    Msg msg;
    const View* nodo;
};

// Every button (role 0 with a click message), in tree order.
inline std::vector<Boton> botones(const View& v) {
    std::vector<Boton> out;
    recorrer(v, [&](const View& n) {
        const auto& f = n.fields();
        if (f.semantics && f.semantics->role == 0 && f.on_click && f.text)
            out.push_back(Boton{f.text->content, *f.on_click, &n});
    });
    return out;
}

inline std::optional<Boton> boton(const View& v, const std::string& etiqueta) {
    for (auto& b : botones(v))
        if (b.etiqueta == etiqueta) return b;
    return std::nullopt;
}

class Temporal {
  public:
    Temporal() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("velmora-app-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~Temporal() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A sample community in `dir`; with `asientos` its minutes are closed, signed and entered.
inline void muestra(const std::filesystem::path& dir, std::uint64_t asientos = 0) {
    auto r = velmora_muestra::escribir_muestra(dir, asientos);
    ASSERT_TRUE(r) << r.error();
}

}  // namespace prueba
