#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "orvane_compositor/census.hpp"
#include "orvane_compositor/mask.hpp"
#include "orvane_compositor/paint.hpp"
#include "orvane_compositor/text_measure.hpp"
#include "orvane_text/draw.hpp"
#include "platform_geom/svg_path.hpp"

namespace orvane_compositor::render {

namespace pv = platform::vector;
namespace pg = platform::geom;

namespace geometria {

pg::RoundedRect node_rrect(double x0, double y0, double x1, double y1, double radius,
                           const std::optional<std::array<double, 4>>& radius_corners,
                           double inset) {
    // Written as comparisons so that a NaN radius passes through unchanged.
    auto floor0 = [](double v) { return v < 0.0 ? 0.0 : v; };
    std::array<double, 4> r;
    if (radius_corners) {
        for (std::size_t k = 0; k < 4; ++k) r[k] = floor0((*radius_corners)[k] - inset);
    } else {
        r.fill(floor0(radius - inset));
    }
    double ax = x0 + inset, ay = y0 + inset, bx = x1 - inset, by = y1 - inset;
    if (bx < ax) std::swap(ax, bx);
    if (by < ay) std::swap(ay, by);
    const double limit = std::min(bx - ax, by - ay) * 0.5;
    for (double& v : r)
        if (v > limit) v = limit;
    return {{ax, ay, bx, by}, {r[0], r[1], r[2], r[3]}};
}

}  // namespace geometria

namespace pintado {

std::optional<Affine> resolve_node_transform(
    const std::optional<Affine>& transform,
    const std::optional<std::pair<double, double>>& translate_pct,
    const std::optional<TransformOrigin>& origin, const LayoutRect& rect) {
    if (!transform && !translate_pct) return std::nullopt;
    Affine l = transform.value_or(Affine{});
    if (translate_pct) {
        l.e += translate_pct->first * rect.width;
        l.f += translate_pct->second * rect.height;
    }
    const TransformOrigin o = origin.value_or(TransformOrigin{});
    const double px = rect.x + o.offset_x + o.frac_x * rect.width;
    const double py = rect.y + o.offset_y + o.frac_y * rect.height;
    return Affine::translate(px, py) * l * Affine::translate(-px, -py);
}

std::pair<double, double> sticky_offset(const std::array<std::optional<float>, 4>& insets,
                                        const LayoutRect& n,
                                        const std::optional<LayoutRect>& clip) {
    constexpr float BIG = std::numeric_limits<float>::max();
    const LayoutRect c = clip.value_or(LayoutRect{0.0f, 0.0f, BIG, BIG});
    const auto& [top, right, bottom, left] = insets;
    double dy = 0.0, dx = 0.0;
    if (top && c.y + *top > n.y) {
        dy = double(c.y + *top) - n.y;
    } else if (bottom && n.y + n.height > c.y + c.height - *bottom) {
        dy = double(c.y + c.height - *bottom) - double(n.y + n.height);
    }
    if (left && c.x + *left > n.x) {
        dx = double(c.x + *left) - n.x;
    } else if (right && n.x + n.width > c.x + c.width - *right) {
        dx = double(c.x + c.width - *right) - double(n.x + n.width);
    }
    return {dx, dy};
}

pg::Affine image_fit_transform(std::uint8_t fit, double w, double h, double iw, double ih) {
    const double sx = w / iw, sy = h / ih;
    switch (fit) {
        case 1: {
            const double s = std::max(sx, sy);
            return {s, 0.0, 0.0, s, (w - s * iw) * 0.5, (h - s * ih) * 0.5};
        }
        case 2:
            return {sx, 0.0, 0.0, sy, 0.0, 0.0};
        case 3:
            return {1.0, 0.0, 0.0, 1.0, (w - iw) * 0.5, (h - ih) * 0.5};
        default: {
            const double s = std::min(sx, sy);
            return {s, 0.0, 0.0, s, (w - s * iw) * 0.5, (h - s * ih) * 0.5};
        }
    }
}

namespace {

pg::FillRule rule_of(std::uint8_t code) {
    return code == 1 ? pg::FillRule::EvenOdd : pg::FillRule::NonZero;
}

// The radius's kind truncated toward zero, saturating; NaN counts as 0.
long long ellipse_kind(float kind) {
    if (std::isnan(kind)) return 0;
    constexpr double LIM = 9.2e18;
    return static_cast<long long>(std::clamp(double(kind), -LIM, LIM));
}

// One radius of the ellipse clip, from the centre (cx, cy) inside a box of w × h; `horizontal`
// tells the radius's own axis.
double ellipse_radius(const EllipseRadius& r, bool horizontal, double w, double h, double cx,
                      double cy) {
    switch (ellipse_kind(r.kind)) {
        case 0:
            return r.px + r.pct_width / 100.0 * w + r.pct_height / 100.0 * h +
                   r.pct_diagonal / 100.0 * std::sqrt(w * w + h * h) / std::sqrt(2.0);
        case 1:
            return std::min({cx, w - cx, cy, h - cy});
        case 2:
            return std::max({cx, w - cx, cy, h - cy});
        case 3:
            return horizontal ? std::min(cx, w - cx) : std::min(cy, h - cy);
        default:
            return horizontal ? std::max(cx, w - cx) : std::max(cy, h - cy);
    }
}

}  // namespace

std::optional<std::pair<pg::BezPath, pg::FillRule>> clip_shape(const MountedBase& n,
                                                               const LayoutRect& r) {
    double bx = r.x, by = r.y, bw = r.width, bh = r.height;
    if (n.clip_box_inset) {
        const auto& [t, rt, b, l] = *n.clip_box_inset;
        bx += l;
        by += t;
        bw = std::max(0.0, double(r.width) - l - rt);
        bh = std::max(0.0, double(r.height) - t - b);
    }
    pg::BezPath path;
    if (n.clip_svg) {
        auto parsed = pg::parse_svg_path(n.clip_svg->path);
        if (!parsed) return std::nullopt;
        path = std::move(*parsed);
        path.apply(pg::Affine::translate(bx, by));
        return std::pair{std::move(path), rule_of(n.clip_svg->fill_rule)};
    }
    if (n.clip_polygon) {
        bool first = true;
        for (const ClipPoint& p : n.clip_polygon->points) {
            const pg::Point q{bx + p.x_px + p.x_pct / 100.0 * bw,
                              by + p.y_px + p.y_pct / 100.0 * bh};
            if (first) {
                path.move_to(q);
                first = false;
            } else {
                path.line_to(q);
            }
        }
        if (!first) path.close_path();
        return std::pair{std::move(path), rule_of(n.clip_polygon->fill_rule)};
    }
    if (n.clip_ellipse) {
        const ClipEllipse& e = *n.clip_ellipse;
        const double cx = e.cx_px + e.cx_pct / 100.0 * bw;
        const double cy = e.cy_px + e.cy_pct / 100.0 * bh;
        const double rx = ellipse_radius(e.rx, true, bw, bh, cx, cy);
        const double ry = ellipse_radius(e.ry, false, bw, bh, cx, cy);
        pg::append_ellipse(path, pg::Ellipse{{bx + cx, by + cy}, std::abs(rx), std::abs(ry)});
        return std::pair{std::move(path), pg::FillRule::NonZero};
    }
    pg::Rect box{bx, by, bx + bw, by + bh};
    if (n.clip_inset) {
        const auto& [t, rt, b, l] = *n.clip_inset;
        box = {box.x0 + l, box.y0 + t, box.x1 - rt, box.y1 - b};
    }
    pg::append_rect(path, box);
    return std::pair{std::move(path), pg::FillRule::NonZero};
}

}  // namespace pintado

namespace rango {

namespace {

constexpr pv::BlendMode PLAIN{};
constexpr std::size_t MAX_CLIP_DEPTH = 3;

struct LayerEntry {
    std::size_t end = 0;
    std::optional<pintado::MaskRecord> mask;
    bool clip = false;
};

std::optional<Color> chosen_fill(const MountedBase& n, std::size_t i,
                                 std::optional<std::size_t> hover,
                                 std::optional<std::size_t> drop_target) {
    if (drop_target == i) {
        if (n.drop_hover_fill) return n.drop_hover_fill;
        if (n.hover_background) return n.hover_background;
        return n.background;
    }
    if (hover == i) return n.hover_background ? n.hover_background : n.background;
    return std::nullopt;
}

void draw_shadow(pv::Scene& scene, const pg::Affine& m, double x, double y, double x1, double y1,
                 double radius, const Color& color, double blur, double ox, double oy,
                 double spread) {
    const pg::Rect r{x + ox - spread, y + oy - spread, x1 + ox + spread, y1 + oy + spread};
    scene.draw_blurred_rounded_rect(m, r, color, std::max(0.0, spread + radius), blur);
}

void draw_text(pv::Scene& scene, orvane_text::Typesetter& ts, const TextSpec& t,
               const pg::Affine& m, const LayoutRect& r) {
    std::optional<std::string_view> family;
    if (t.family) family = *t.family;
    const auto align = static_cast<orvane_text::TextAlign>(std::min<std::uint8_t>(t.align, 3));
    const double x = r.x, y = r.y;
    auto centre_offset = [&](const orvane_text::Layout& l) {
        return t.align == 1 ? std::max(0.0, (double(r.height) - l.height) * 0.5) : 0.0;
    };
    if (t.spans && !t.spans->empty()) {
        const orvane_text::Layout l =
            ts.layout_spans(t.content, t.size, t.color, t.weight, t.line_height, t.italic, family,
                            t.underline, t.strikethrough, *t.spans, r.width + 1.0f, align);
        orvane_text::draw_layout_runs_xf(scene, l,
                                         m * pg::Affine::translate(x, y + centre_offset(l)));
        return;
    }
    if (t.runs) {
        std::vector<orvane_text::ColoredRun> runs;
        runs.reserve(t.runs->size());
        for (const ColoredRun& c : *t.runs) runs.push_back({c.start, c.end, c.color});
        const orvane_text::Layout l =
            ts.layout_runs(t.content, t.size, t.color, runs, align, t.line_height, t.weight,
                           t.underline, t.strikethrough, family);
        orvane_text::draw_layout_runs_xf(scene, l, m * pg::Affine::translate(x, y));
        return;
    }
    std::optional<float> max_width;
    if (!t.nowrap) max_width = r.width + 1.0f;
    const orvane_text::Layout l = medicion::layout_plain_text(ts, t, max_width);
    orvane_text::draw_layout_xf(scene, l, t.color,
                                m * pg::Affine::translate(x, y + centre_offset(l)));
}

// The walk itself; paint_range adds the census report.
RangeCensus paint_nodes(pv::Scene& scene, NodeSeq nodes,
                        const orvane_layout::ComputedLayout& layout, orvane_text::Typesetter& ts,
                        std::optional<std::size_t> hover, std::optional<std::size_t> drop_target,
                        std::size_t start, std::size_t end, pg::Affine& cur) {
    std::vector<LayerEntry> layers;
    std::vector<std::pair<std::size_t, pg::Affine>> transforms;
    std::vector<std::pair<std::size_t, LayoutRect>> clip_rects;
    std::size_t clip_depth = 0;
    std::uint64_t deepest = 0, images_drawn = 0, image_nodes = 0;

    auto close_top = [&] {
        LayerEntry e = std::move(layers.back());
        layers.pop_back();
        if (e.mask)
            pintado::paint_mask_close(scene, e.mask->primary, e.mask->further, e.mask->rect,
                                      e.mask->transform, e.mask->placement);
        scene.pop_layer();
        if (e.clip && clip_depth > 0) --clip_depth;
    };

    const bool range_is_over = start < end && nodes[start].over_layer;
    for (std::size_t i = start; i < end;) {
        while (!layers.empty() && layers.back().end <= i) close_top();
        while (!transforms.empty() && transforms.back().first <= i) {
            cur = transforms.back().second;
            transforms.pop_back();
        }
        while (!clip_rects.empty() && clip_rects.back().first <= i) clip_rects.pop_back();

        const MountedBase& n = nodes[i];
        // Over-layers are painted by their own pass, unless this range is that pass.
        if (n.over_layer && i != start && !range_is_over) {
            i = std::max(i + 1, n.subtree_end);
            continue;
        }
        const auto lr = layout.get(n.layout_node);
        if (!lr) {
            ++i;
            continue;
        }
        const LayoutRect r = *lr;
        const double x = r.x, y = r.y, w = r.width, h = r.height;
        const double x1 = double(r.x + r.width), y1 = double(r.y + r.height);
        const pg::Rect box{x, y, x1, y1};

        if (n.underlay) scene.append(*n.underlay, cur);

        if (n.sticky) {
            std::optional<LayoutRect> c;
            if (!clip_rects.empty()) c = clip_rects.back().second;
            const auto [dx, dy] = pintado::sticky_offset(*n.sticky, r, c);
            if (dx != 0.0 || dy != 0.0) {
                transforms.emplace_back(n.subtree_end, cur);
                cur = cur * pg::Affine::translate(dx, dy);
            }
        }
        if (n.clip) clip_rects.emplace_back(n.subtree_end, r);

        if (auto t = pintado::resolve_node_transform(n.transform, n.translate_pct,
                                                     n.transform_origin, r)) {
            transforms.emplace_back(n.subtree_end, cur);
            cur = cur * *t;
        }
        if (n.blend) {
            scene.push_layer(*n.blend, 1.0f, cur, box);
            layers.push_back({n.subtree_end, std::nullopt, false});
        }
        if (n.opacity) {
            scene.push_layer(PLAIN, std::clamp(*n.opacity, 0.0f, 1.0f), cur, box);
            layers.push_back({n.subtree_end, std::nullopt, false});
        }
        if (n.mask_image) {
            scene.push_layer(PLAIN, 1.0f, cur, box);
            layers.push_back(
                {n.subtree_end,
                 pintado::MaskRecord{*n.mask_image, n.masks, box, cur, n.mask_placement}, false});
        }

        const bool has_area = w > 0.0 && h > 0.0;
        if (n.shadow && n.shadow->color.a > 0.0f && has_area) {
            const Shadow& s = *n.shadow;
            draw_shadow(scene, cur, x, y, x1, y1, n.radius, s.color, s.blur, s.offset_x, s.offset_y,
                        s.spread);
        }
        for (auto it = n.shadows.rbegin(); it != n.shadows.rend(); ++it) {
            if (it->kind != 2 || !(it->color.a > 0.0f) || !has_area) continue;
            draw_shadow(scene, cur, x, y, x1, y1, n.radius, it->color, it->blur, it->offset_x,
                        it->offset_y, it->spread);
        }

        const pg::RoundedRect rr =
            geometria::node_rrect(x, y, x1, y1, n.radius, n.radius_corners, 0.0);
        if (auto c = chosen_fill(n, i, hover, drop_target)) {
            scene.fill(pg::FillRule::NonZero, cur, *c, std::nullopt, rr);
        } else if (n.gradient) {
            const pg::Affine unit = pg::Affine::translate(x, y) * pg::Affine::scale(w, h);
            scene.fill(pg::FillRule::NonZero, cur, *n.gradient, unit, rr);
        } else if (n.background) {
            scene.fill(pg::FillRule::NonZero, cur, *n.background, std::nullopt, rr);
        }

        if (n.border && n.border->width > 0.0 && has_area && n.border->color.a > 0.0f) {
            const double bw = n.border->width;
            const pg::RoundedRect br =
                geometria::node_rrect(x, y, x1, y1, n.radius, n.radius_corners, bw * 0.5);
            const pv::StrokeStyle st{bw, pv::Join::Round, pv::Cap::Round, 4.0};
            scene.stroke(st, cur, n.border->color, std::nullopt, br);
        }

        if (n.image) {
            ++image_nodes;
            const pv::Image& img = *n.image;
            if (img.width != 0 && img.height != 0 && has_area) {
                const pg::Affine place =
                    pintado::image_fit_transform(n.image_fit, w, h, img.width, img.height);
                const bool clipped = clip_depth < MAX_CLIP_DEPTH;
                if (clipped) scene.push_layer(PLAIN, 1.0f, cur, rr);
                deepest = std::max<std::uint64_t>(deepest, layers.size() + (clipped ? 1 : 0));
                scene.fill(pg::FillRule::NonZero, cur * pg::Affine::translate(x, y) * place, img,
                           std::nullopt, pg::Rect{0.0, 0.0, double(img.width), double(img.height)});
                if (clipped) scene.pop_layer();
                ++images_drawn;
            }
        }

        // Custom paint draws in layout coordinates: transforms do not reach it.
        if (n.paint_with) (*n.paint_with)(scene, ts, r);

        if (n.text) draw_text(scene, ts, *n.text, cur, r);

        if (n.clip && clip_depth < MAX_CLIP_DEPTH) {
            if (auto shape = pintado::clip_shape(n, r)) {
                scene.push_layer(PLAIN, 1.0f, cur, shape->first, shape->second);
                layers.push_back({n.subtree_end, std::nullopt, true});
                ++clip_depth;
                deepest = std::max<std::uint64_t>(deepest, layers.size());
            }
        }
        ++i;
    }
    while (!layers.empty()) close_top();
    return {deepest, images_drawn, image_nodes, end > start ? end - start : 0};
}

}  // namespace

RangeCensus paint_range(pv::Scene& scene, NodeSeq nodes,
                        const orvane_layout::ComputedLayout& layout, orvane_text::Typesetter& ts,
                        std::optional<std::size_t> hover, std::optional<std::size_t> drop_target,
                        std::size_t start, std::size_t end, pg::Affine& cur) {
    const RangeCensus c =
        paint_nodes(scene, nodes, layout, ts, hover, drop_target, start, end, cur);
    if (medicion::sonda_capas_activa())
        medicion::reportar_capas(c.depth, c.images, c.image_nodes, c.nodes);
    return c;
}

}  // namespace rango

}  // namespace orvane_compositor::render
