#pragma once
// The small layout vocabulary the tab bodies share: rows, columns, spacers and texts.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "velmora_app/vista.hpp"

namespace velmora_app_orvane::vista::comun {

namespace pf = platform::flex;

template <class... T>
std::vector<View> hijos(T&&... v) {
    std::vector<View> out;
    out.reserve(sizeof...(v));
    (out.push_back(std::forward<T>(v)), ...);
    return out;
}

inline View texto(std::string s, float tam, Color c) {
    return View{}.text(std::move(s), tam, c);
}

inline View espaciador() {
    orvane_compositor::Style s;
    s.flex_grow = 1.0f;
    return View{}.style(s);
}

// A full-width row, children centred on the cross axis; `alto` high when given, padding
// `pad_x` left and right, `gap` between children. A text that wraps makes the row taller
// instead of spilling over the next one: `alto` is the least it takes.
inline View fila(std::optional<float> alto, float pad_x, float gap, std::vector<View> h) {
    orvane_compositor::Style s;
    s.flex_direction = pf::FlexDirection::Row;
    s.align_items = pf::AlignItems::Center;
    s.size.width = pf::Dimension::percent(1.0f);
    if (alto) s.min_size.height = pf::Dimension::points(*alto);
    s.padding.left = s.padding.right = pf::Dimension::points(pad_x);
    s.gap = {pf::Dimension::points(gap), pf::Dimension::points(gap)};
    return View{}.style(s).children(std::move(h));
}

// A full-width column with `gap` between rows.
inline View columna(float gap, std::vector<View> h) {
    orvane_compositor::Style s;
    s.flex_direction = pf::FlexDirection::Column;
    s.size.width = pf::Dimension::percent(1.0f);
    s.gap.height = pf::Dimension::points(gap);
    return View{}.style(s).children(std::move(h));
}

// Why a file that is there could not be used, where a tab would otherwise show it missing.
inline View aviso(std::string s, const orvane_theme::Theme& t) {
    return texto(std::move(s), 15, t[15]);
}

// Pixels a scroller moves for one wheel line (a touchpad's pixels arrive as fractions of one).
inline constexpr float PASO_RUEDA = 48.0f;

// A scroller at `desde` within 0..`maximo` asked to move `pedido` pixels: the message for what
// it takes (`mensaje` of the pixels moved; none when it takes nothing) and the share of the
// request, 0..1, that it leaves to whatever holds it.
template <class F>
std::pair<std::optional<Msg>, float> desplazar(float desde, float maximo, float pedido, F mensaje) {
    const float hasta = std::clamp(desde + pedido, 0.0f, maximo);
    const float movido = hasta - desde;
    if (movido == 0.0f || !std::isfinite(movido)) return {std::nullopt, 1.0f};
    return {mensaje(movido), (pedido - movido) / pedido};
}

// Whether the chosen alias names a member row for which `campo` holds.
template <class F>
bool elegido_cumple(const modelo::Modelo& m, F campo) {
    if (!m.alias_elegido) return false;
    for (const auto& f : m.miembros)
        if (f.nombre == *m.alias_elegido && campo(f)) return true;
    return false;
}

}  // namespace velmora_app_orvane::vista::comun
