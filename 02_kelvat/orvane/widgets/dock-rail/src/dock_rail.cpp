#include "orvane_widget_dock_rail/dock_rail.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane_widget_dock_rail {

namespace pg = platform::geom;
namespace pf = platform::flex;
using orvane_compositor::LayoutRect;

Color glyph_color(const DockRailItem& item, const DockRailStyle& style) {
    if (item.active) return style.accent;
    if (!item.marked) return style.foreground;
    const Color& f = style.foreground;
    const Color& a = style.accent;
    const float k = 0.42f;
    return Color{f.r + (a.r - f.r) * k, f.g + (a.g - f.g) * k, f.b + (a.b - f.b) * k, f.a};
}

std::optional<Color> strip_color(const DockRailItem& item, const DockRailStyle& style) {
    if (item.active) return style.accent;
    if (item.marked) return style.accent.multiply_alpha(0.42f);
    return std::nullopt;
}

std::array<double, 4> button_corners(bool side) {
    if (side) return {8.0, 0.0, 0.0, 8.0};
    return {0.0, 8.0, 8.0, 0.0};
}

namespace {

double limit_radius(double r, double w, double h) {
    return std::min(std::abs(r), std::min(std::abs(w), std::abs(h)) * 0.5);
}

pg::RoundedRect rounded(double x, double y, double w, double h, std::array<double, 4> radii) {
    return pg::RoundedRect{
        pg::Rect{x, y, x + w, y + h},
        pg::RoundedRectRadii{limit_radius(radii[0], w, h), limit_radius(radii[1], w, h),
                             limit_radius(radii[2], w, h), limit_radius(radii[3], w, h)}};
}

}  // namespace

void barra_del_borde(platform::vector::Scene& scene, const LayoutRect& rect, float fraction,
                     Color color) {
    const double x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    if (!(w > 0.0) || !(h > 0.0)) return;
    const double r = std::abs(w) / 2.0;
    const std::array<double, 4> radii{r, r, r, r};
    const pg::Affine id;
    scene.fill(pg::FillRule::NonZero, id, color.multiply_alpha(0.16f), std::nullopt,
               rounded(x, y, w, h, radii));
    const double f = std::min(h, std::max(2.0, double(std::clamp(fraction, 0.0f, 1.0f)) * h));
    scene.fill(pg::FillRule::NonZero, id, color, std::nullopt, rounded(x, y + h - f, w, f, radii));
}

void paint_brillo(platform::vector::Scene& scene, const LayoutRect& rect, double time,
                  std::array<double, 4> radii) {
    const double x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    if (!(w > 0.0) || !(h > 0.0)) return;
    double phase = std::fmod(time, 6.0);
    if (phase < 0.0) phase += 6.0;
    const double u = phase / 0.9;
    if (!(u < 1.0)) return;
    const int byte = int(70.0 * std::clamp(std::sin(std::numbers::pi * u), 0.0, 1.0));
    if (byte == 0) return;
    const float a = float(byte) / 255.0f;
    const double l = 0.55 * (w + h);
    const double dx = w + 2.0 * l, dy = h + 2.0 * l;
    const double mx = x - l + u * dx, my = y - l + u * dy;
    const double len = std::max(std::hypot(dx, dy), 1.0);
    const double nx = dx / len, ny = dy / len;
    const Color white{1.0f, 1.0f, 1.0f, 0.0f};
    auto g = platform::vector::Gradient::linear(
        pg::Point{mx - l / 2.0 * nx, my - l / 2.0 * ny},
        pg::Point{mx + l / 2.0 * nx, my + l / 2.0 * ny},
        {{0.0f, white}, {0.5f, white.with_alpha(a)}, {1.0f, white}});
    scene.fill(pg::FillRule::NonZero, pg::Affine{}, g, std::nullopt, rounded(x, y, w, h, radii));
}

void paint_chevron(platform::vector::Scene& scene, const LayoutRect& rect, bool open,
                   const platform::vector::Brush& brush) {
    const double w = rect.width, h = rect.height;
    if (!(w > 0.0) || !(h > 0.0)) return;
    const double cx = rect.x + w / 2.0, cy = rect.y + h / 2.0;
    pg::BezPath p;
    if (open) {
        p.move_to({cx - 3.4, cy - 1.87});
        p.line_to({cx + 3.4, cy - 1.87});
        p.line_to({cx, cy + 2.89});
    } else {
        p.move_to({cx - 1.87, cy - 3.4});
        p.line_to({cx + 2.89, cy});
        p.line_to({cx - 1.87, cy + 3.4});
    }
    p.close_path();
    scene.fill(pg::FillRule::NonZero, pg::Affine{}, brush, std::nullopt, p);
}

std::vector<std::uint64_t> mover_grupo(std::vector<std::uint64_t> ids, std::uint64_t moved,
                                       std::uint64_t target) {
    if (moved == target) return ids;
    const auto i = std::find(ids.begin(), ids.end(), moved);
    const auto j = std::find(ids.begin(), ids.end(), target);
    if (i == ids.end() || j == ids.end()) return ids;
    const auto pi = std::size_t(i - ids.begin());
    const auto pj = std::size_t(j - ids.begin());
    ids.erase(ids.begin() + std::ptrdiff_t(pi));
    ids.insert(ids.begin() + std::ptrdiff_t(pj), moved);
    return ids;
}

namespace detail {

orvane_compositor::Style rail_style(float width) {
    orvane_compositor::Style s;
    s.size = {pf::Dimension::points(width), pf::Dimension::automatic()};
    s.flex_shrink = 0.0f;
    s.flex_direction = pf::FlexDirection::Column;
    return s;
}

orvane_compositor::Style button_style() {
    orvane_compositor::Style s;
    s.size = {pf::Dimension::percent(1.0f), pf::Dimension::points(42.0f)};
    s.flex_shrink = 0.0f;
    s.flex_direction = pf::FlexDirection::Row;
    s.align_items = pf::AlignItems::Center;
    return s;
}

orvane_compositor::Style strip_style() {
    orvane_compositor::Style s;
    s.size = {pf::Dimension::points(3.0f), pf::Dimension::points(40.0f)};
    s.flex_shrink = 0.0f;
    return s;
}

orvane_compositor::Style body_style() {
    orvane_compositor::Style s;
    s.size = {pf::Dimension::percent(0.0f), pf::Dimension::points(42.0f)};
    s.flex_grow = 1.0f;
    s.align_items = pf::AlignItems::Center;
    s.justify_content = pf::AlignContent::Center;
    return s;
}

orvane_compositor::Style glyph_style() {
    orvane_compositor::Style s;
    s.size = {pf::Dimension::points(20.0f), pf::Dimension::points(20.0f)};
    s.align_items = pf::AlignItems::Center;
    s.justify_content = pf::AlignContent::Center;
    return s;
}

}  // namespace detail

}  // namespace orvane_widget_dock_rail
