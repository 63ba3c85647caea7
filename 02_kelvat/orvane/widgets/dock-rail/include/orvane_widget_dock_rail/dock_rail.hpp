#pragma once
// A narrow vertical strip of buttons, one per item: a glyph, an accent strip on one edge for
// the current item, an optional level gauge in that strip, and clicks, right-clicks, double
// taps, hovering and drag and drop reported as messages. The glyphs and messages are the
// caller's, handed in as hooks.
//
// Builders chain on temporaries; on a named view they are called as std::move(v).attr(...)
// statements, which set the attribute in place.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orvane_compositor/view.hpp"
#include "platform_vector/scene.hpp"

namespace orvane_widget_dock_rail {

using Color = platform::vector::Color;

// Role code of a rail item.
inline constexpr std::uint8_t ROLE_RAIL_ITEM = 7;

struct Gauge {
    float fraction = 0.0f;
    Color color;
    bool operator==(const Gauge&) const = default;
};

struct DockRailItem {
    std::optional<std::uint64_t> payload;  // carried when dragged; the id when absent
    std::optional<std::string> label;      // accessible label
    std::optional<Gauge> gauge;            // drawn in the edge strip
    std::uint64_t id = 0;
    bool active = false;
    bool marked = false;  // weaker than active
    bool operator==(const DockRailItem&) const = default;
};

struct DockRailStyle {
    bool shine = false;
    double time = 0.0;  // seconds; drives the shine
    Color rail_background;
    Color active_background;
    Color hover_fill;
    Color accent;
    Color foreground;
    std::optional<Color> idle_background;
    float blur = 0.0f;  // above 0: blurred backdrop under the active button, clear rail
};

// What every button needs: its glyph, its select message and its drag handler.
template <class Msg>
struct DockRailHooks {
    std::function<std::string(std::uint64_t id)> glyph;
    std::function<Msg(std::uint64_t id)> select;
    // (id, delta x, delta y, press x, press y)
    std::function<std::optional<Msg>(std::uint64_t, float, float, float, float)> drag;
};

// The optional shared hooks.
template <class Msg>
struct DockRailExtras {
    std::function<Msg(std::uint64_t id, float screen_x, float screen_y)> right_click;
    std::function<std::optional<Msg>(std::uint64_t id)> double_tap;
    std::function<std::optional<Msg>(std::uint64_t id, bool entering)> hover;
    std::function<Msg(std::uint64_t payload, std::uint64_t target)> drop;
};

// The glyph colour of an item: the accent when active, the foreground moved 42 % towards the
// accent when marked, else the foreground.
Color glyph_color(const DockRailItem& item, const DockRailStyle& style);
// The edge strip's background: the accent (active), the accent at 0.42 alpha (marked), none.
std::optional<Color> strip_color(const DockRailItem& item, const DockRailStyle& style);
// Corner radii (tl, tr, br, bl) of a filled button: rounded on the side away from the strip.
std::array<double, 4> button_corners(bool side);

// The gauge in the edge strip: a faint track and the level growing from the bottom, never
// thinner than 2.
void barra_del_borde(platform::vector::Scene& scene, const orvane_compositor::LayoutRect& rect,
                     float fraction, Color color);
// The shine sweep: runs along the diagonal during the first 0.9 s of every 6 s.
void paint_brillo(platform::vector::Scene& scene, const orvane_compositor::LayoutRect& rect,
                  double time, std::array<double, 4> radii);
// A small disclosure triangle, pointing down when open, right when closed.
void paint_chevron(platform::vector::Scene& scene, const orvane_compositor::LayoutRect& rect,
                   bool open, const platform::vector::Brush& brush);
// The identifiers after dragging `moved` onto `target`: down lands after the target, up
// before it; unchanged when either is missing or both are the same.
std::vector<std::uint64_t> mover_grupo(std::vector<std::uint64_t> ids, std::uint64_t moved,
                                       std::uint64_t target);

namespace detail {
orvane_compositor::Style rail_style(float width);
orvane_compositor::Style button_style();
orvane_compositor::Style strip_style();
orvane_compositor::Style body_style();
orvane_compositor::Style glyph_style();
}  // namespace detail

template <class Msg>
orvane_compositor::View<Msg> dock_rail_view_core_at(const std::vector<DockRailItem>& items,
                                                    float width, bool side,
                                                    const DockRailStyle& style,
                                                    const DockRailHooks<Msg>& hooks,
                                                    const DockRailExtras<Msg>& extras = {}) {
    using V = orvane_compositor::View<Msg>;
    using OptMsg = std::optional<Msg>;
    std::vector<V> buttons;
    buttons.reserve(items.size());
    for (const auto& item : items) {
        const std::uint64_t id = item.id;
        const std::uint64_t payload = item.payload.value_or(id);

        V strip = V{}.style(detail::strip_style()).radius(2.0);
        if (auto c = strip_color(item, style)) std::move(strip).background(*c);
        if (item.gauge) {
            const Gauge g = *item.gauge;
            std::move(strip).paint_with([g](platform::vector::Scene& scene,
                                            orvane_text::Typesetter&,
                                            orvane_compositor::LayoutRect r) {
                barra_del_borde(scene, r, g.fraction, g.color);
            });
        }
        V spacer = V{}.style(detail::strip_style());
        V glyph = V{}.style(detail::glyph_style())
                      .text(hooks.glyph ? hooks.glyph(id) : std::string(), 16.0f,
                            glyph_color(item, style));
        std::vector<V> body_children;
        body_children.push_back(std::move(glyph));
        V body = V{}.style(detail::body_style()).children(std::move(body_children));

        std::vector<V> row;
        if (side) {
            row.push_back(std::move(spacer));
            row.push_back(std::move(body));
            row.push_back(std::move(strip));
        } else {
            row.push_back(std::move(strip));
            row.push_back(std::move(body));
            row.push_back(std::move(spacer));
        }

        V b = V{}.style(detail::button_style())
                  .children(std::move(row))
                  .role(ROLE_RAIL_ITEM)
                  .aria_pressed(item.active)
                  .hover_background(style.hover_fill);
        if (item.label) std::move(b).aria_label(*item.label);
        if (hooks.select) {
            Msg m = hooks.select(id);
            std::move(b).on_click_at([m](float, float, float, float) -> OptMsg { return m; });
        }
        if (extras.right_click) {
            auto f = extras.right_click;
            std::move(b).on_right_click_screen(
                [f, id](float x, float y, float, float) -> OptMsg { return f(id, x, y); });
        }
        if (extras.double_tap) {
            if (OptMsg m = extras.double_tap(id))
                std::move(b).on_double_tap(std::move(*m)).double_tap_exclusive();
        }
        if (extras.hover) {
            if (OptMsg m = extras.hover(id, true)) std::move(b).on_pointer_enter(std::move(*m));
            if (OptMsg m = extras.hover(id, false)) std::move(b).on_pointer_leave(std::move(*m));
        }
        {
            auto f = hooks.drag;
            std::move(b)
                .draggable_at([f, id](float dx, float dy, float px, float py) -> OptMsg {
                    if (!f) return std::nullopt;
                    return f(id, dx, dy, px, py);
                })
                .drag_payload(payload);
        }
        if (extras.drop) {
            auto f = extras.drop;
            std::move(b)
                .on_drop(
                    [f, payload](std::uint64_t dropped) -> OptMsg { return f(dropped, payload); })
                .drop_hover_fill(style.hover_fill);
        }
        const auto corners = button_corners(side);
        if (item.active) {
            std::move(b).radius_corners(corners[0], corners[1], corners[2], corners[3]);
            if (style.blur > 0.0f) {
                std::move(b)
                    .background(style.active_background.multiply_alpha(0.55f))
                    .backdrop_blur(style.blur);
            } else {
                std::move(b).background(style.active_background);
            }
            if (style.shine) {
                const double t = style.time;
                std::move(b).paint_with([t, corners](platform::vector::Scene& scene,
                                                     orvane_text::Typesetter&,
                                                     orvane_compositor::LayoutRect r) {
                    paint_brillo(scene, r, t, corners);
                });
            }
        } else if (style.idle_background) {
            std::move(b)
                .background(*style.idle_background)
                .radius_corners(corners[0], corners[1], corners[2], corners[3]);
        }
        buttons.push_back(std::move(b));
    }
    Color rail_fill = style.rail_background;
    if (style.blur > 0.0f) rail_fill.a = 0.0f;
    return V{}
        .style(detail::rail_style(width))
        .radius(5.0)
        .background(rail_fill)
        .on_drop([](std::uint64_t) -> std::optional<Msg> { return std::nullopt; })
        .drop_hover_fill(style.hover_fill)
        .children(std::move(buttons));
}

// The core with its build-time hooks made from three callbacks: the glyph of an id, the
// message selecting an id, and the message of a drag (id, delta x, delta y) if any.
template <class Msg>
orvane_compositor::View<Msg> dock_rail_view_side(
    const std::vector<DockRailItem>& items, float width, bool side, const DockRailStyle& style,
    std::function<std::string(std::uint64_t)> glyph, std::function<Msg(std::uint64_t)> select,
    std::function<std::optional<Msg>(std::uint64_t, float, float)> drag = {}) {
    DockRailHooks<Msg> hooks;
    hooks.glyph = std::move(glyph);
    hooks.select = std::move(select);
    if (drag)
        hooks.drag = [drag](std::uint64_t id, float dx, float dy, float, float) {
            return drag(id, dx, dy);
        };
    return dock_rail_view_core_at<Msg>(items, width, side, style, hooks);
}

}  // namespace orvane_widget_dock_rail
