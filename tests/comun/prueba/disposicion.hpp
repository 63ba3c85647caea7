// Where the program puts each control: the window's view for a model, laid out with the toolkit
// at the window's size as the runtime lays out a frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "orvane_compositor/mount.hpp"
#include "orvane_compositor/text_measure.hpp"
#include "orvane_ui/runtime_state.hpp"
#include "velmora_app/app.hpp"

namespace prueba {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int cx() const { return x + w / 2; }
    int cy() const { return y + h / 2; }
    int bottom() const { return y + h; }
};

// The window as the program lays it out for a model.
struct Disposicion {
    using Msg = velmora_app_orvane::Msg;
    using Nodo = orvane_compositor::MountedNode<Msg>;
    orvane_layout::LayoutTree arbol;
    orvane_compositor::Mounted<Msg> montado;
    orvane_layout::ComputedLayout tabla;

    std::optional<Rect> caja(const Nodo& n) const {
        const auto r = tabla.get(n.layout_node);
        if (!r) return std::nullopt;
        return Rect{int(r->x), int(r->y), int(r->width), int(r->height)};
    }
    // The first node for which `es` holds.
    std::optional<Rect> donde(const std::function<bool(const Nodo&)>& es) const {
        for (const auto& n : montado.nodes)
            if (es(n)) return caja(n);
        return std::nullopt;
    }
    std::optional<Rect> control(const Msg& m) const {
        return donde([&](const auto& n) { return n.on_click == m; });
    }
    std::optional<Rect> texto(const std::string& t) const {
        return donde([&](const auto& n) { return n.text && n.text->content == t; });
    }
    std::optional<Rect> rol(std::uint8_t r) const {
        return donde([&](const auto& n) { return n.semantics && n.semantics->role == r; });
    }
};

inline std::unique_ptr<Disposicion> disponer(const velmora_app_orvane::modelo::Modelo& m,
                                             orvane_text::Typesetter& ts, int w = 1040,
                                             int h = 680) {
    using App = velmora_app_orvane::app::VelmoraApp;
    auto d = std::make_unique<Disposicion>();
    auto vista =
        orvane_ui::eventloop::helpers::resolve_layout_builders<App>(m, float(w), float(h), ts);
    d->montado = orvane_compositor::render::montaje::mount(d->arbol, std::move(vista));
    auto tabla = orvane_compositor::render::medicion::compute_with_text(
        d->arbol, d->montado.root, float(w), float(h), d->montado.measures, ts);
    if (!tabla) return nullptr;
    d->tabla = std::move(*tabla);
    return d;
}

}  // namespace prueba
