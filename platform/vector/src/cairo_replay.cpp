// The cairo reference's replay of a scene: one pass over the draw tags (detail::replay_tags), in
// the order the scene was recorded, each layer drawn into a surface of its own. In this file,
// in order:
// - cairo's names for our transforms, extends and blend modes, and the box shadow;
// - Ramp, the colour ramp of gradients painted pixel by pixel;
// - Replay: read_path (a path into the context under its transform), apply_style,
//   paint_with_brush (a brush as a cairo source, or painted pixel by pixel by procedural for
//   sweeps and images extended each axis its own way), then the draws: fill, begin_layer,
//   end_layer (composite puts a layer onto its parent through its clip), blur_rect, glyph_run;
// - replay_scene, which runs one Replay, and the box shadow for code that draws with cairo.
#include "cairo_replay.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "blend.hpp"
#include "cursor.hpp"
#include "outline.hpp"
#include "platform_vector/rasteriser.hpp"
#include "shadow.hpp"

namespace platform::vector::reference {

using detail::usable;
using detail::word_f32;
using geom::Affine;

namespace {

// A context cutting curves as finely as the GPU renderer does.
cairo_t* context(cairo_surface_t* surface) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_tolerance(cr, outline::TOLERANCE);
    return cr;
}

cairo_matrix_t to_cairo(const Affine& a) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, a.a, a.b, a.c, a.d, a.e, a.f);
    return m;
}

// Shapes under a transform cairo cannot invert are skipped (detail::usable): a refused matrix
// would leave the cairo context in an error state that stops all later drawing.

cairo_extend_t cairo_extend(Extend e) {
    switch (e) {
        case Extend::Pad:
            return CAIRO_EXTEND_PAD;
        case Extend::Repeat:
            return CAIRO_EXTEND_REPEAT;
        case Extend::Reflect:
            return CAIRO_EXTEND_REFLECT;
    }
    return CAIRO_EXTEND_PAD;
}

// Maps t onto [0, 1] by the extend mode.
double apply_extend(double t, Extend e) {
    switch (e) {
        case Extend::Pad:
            return std::clamp(t, 0.0, 1.0);
        case Extend::Repeat:
            return t - std::floor(t);
        case Extend::Reflect: {
            const double u = t - 2.0 * std::floor(t * 0.5);
            return u <= 1.0 ? u : 2.0 - u;
        }
    }
    return t;
}

// Integer pixel index under an extend mode; -1 when outside (never for these modes).
int extend_index(int i, int n, Extend e) {
    switch (e) {
        case Extend::Pad:
            return std::clamp(i, 0, n - 1);
        case Extend::Repeat: {
            const int m = i % n;
            return m < 0 ? m + n : m;
        }
        case Extend::Reflect: {
            const int period = 2 * n;
            int m = i % period;
            if (m < 0) m += period;
            return m < n ? m : period - 1 - m;
        }
    }
    return 0;
}

cairo_operator_t cairo_compose(Compose c) {
    switch (c) {
        case Compose::Clear:
            return CAIRO_OPERATOR_CLEAR;
        case Compose::Copy:
            return CAIRO_OPERATOR_SOURCE;
        case Compose::Dest:
            return CAIRO_OPERATOR_DEST;
        case Compose::SrcOver:
            return CAIRO_OPERATOR_OVER;
        case Compose::DestOver:
            return CAIRO_OPERATOR_DEST_OVER;
        case Compose::SrcIn:
            return CAIRO_OPERATOR_IN;
        case Compose::DestIn:
            return CAIRO_OPERATOR_DEST_IN;
        case Compose::SrcOut:
            return CAIRO_OPERATOR_OUT;
        case Compose::DestOut:
            return CAIRO_OPERATOR_DEST_OUT;
        case Compose::SrcAtop:
            return CAIRO_OPERATOR_ATOP;
        case Compose::DestAtop:
            return CAIRO_OPERATOR_DEST_ATOP;
        case Compose::Xor:
            return CAIRO_OPERATOR_XOR;
        case Compose::Plus:
        case Compose::PlusLighter:
            return CAIRO_OPERATOR_ADD;
    }
    return CAIRO_OPERATOR_OVER;
}

cairo_operator_t cairo_mix(Mix m) {
    switch (m) {
        case Mix::Normal:
            return CAIRO_OPERATOR_OVER;
        case Mix::Multiply:
            return CAIRO_OPERATOR_MULTIPLY;
        case Mix::Screen:
            return CAIRO_OPERATOR_SCREEN;
        case Mix::Overlay:
            return CAIRO_OPERATOR_OVERLAY;
        case Mix::Darken:
            return CAIRO_OPERATOR_DARKEN;
        case Mix::Lighten:
            return CAIRO_OPERATOR_LIGHTEN;
        case Mix::ColorDodge:
            return CAIRO_OPERATOR_COLOR_DODGE;
        case Mix::ColorBurn:
            return CAIRO_OPERATOR_COLOR_BURN;
        case Mix::HardLight:
            return CAIRO_OPERATOR_HARD_LIGHT;
        case Mix::SoftLight:
            return CAIRO_OPERATOR_SOFT_LIGHT;
        case Mix::Difference:
            return CAIRO_OPERATOR_DIFFERENCE;
        case Mix::Exclusion:
            return CAIRO_OPERATOR_EXCLUSION;
        case Mix::Hue:
            return CAIRO_OPERATOR_HSL_HUE;
        case Mix::Saturation:
            return CAIRO_OPERATOR_HSL_SATURATION;
        case Mix::Color:
            return CAIRO_OPERATOR_HSL_COLOR;
        case Mix::Luminosity:
            return CAIRO_OPERATOR_HSL_LUMINOSITY;
    }
    return CAIRO_OPERATOR_OVER;
}

// Draws the shadow through a coverage mask over its device box, clipped to `bounds`.
void draw_shadow(cairo_t* cr, const Affine& ctm, const geom::Rect& rect, const Color& color,
                 double radius, double std_dev, const geom::Rect& bounds) {
    if (!(color.a > 0.0f)) return;
    const auto box = detail::shadow_box(ctm, rect, std_dev, bounds, MAX_SIDE);
    if (!box) return;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, box->w, box->h);
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(mask);
        return;
    }
    detail::shadow_fill(*box, ctm, rect, radius, std_dev, cairo_image_surface_get_data(mask),
                        std::size_t(cairo_image_surface_get_stride(mask)));
    cairo_surface_mark_dirty(mask);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    cairo_mask_surface(cr, mask, box->x0, box->y0);
    cairo_restore(cr);
    cairo_surface_destroy(mask);
}

// A colour ramp of 256 premultiplied ARGB32 words, interpolated straight between stops.
struct Ramp {
    std::array<std::uint32_t, 256> lut{};
    bool empty = true;
    Ramp(const ColorStop* given, std::size_t n) {
        if (n == 0) return;
        empty = false;
        // Stops in offset order, equal offsets kept in the given order (as cairo does).
        std::vector<ColorStop> sorted(given, given + n);
        std::stable_sort(sorted.begin(), sorted.end(), [](const ColorStop& a, const ColorStop& b) {
            return a.offset < b.offset;
        });
        const ColorStop* stops = sorted.data();
        for (int i = 0; i < 256; ++i) {
            const float t = i / 255.0f;
            Color c = stops[0].color;
            if (t >= stops[n - 1].offset) {
                c = stops[n - 1].color;
            } else {
                for (std::size_t s = 1; s < n; ++s) {
                    if (t <= stops[s].offset) {
                        const ColorStop& a = stops[s - 1];
                        const ColorStop& b = stops[s];
                        const float span = b.offset - a.offset;
                        const float f =
                            span > 0.0f ? std::clamp((t - a.offset) / span, 0.0f, 1.0f) : 1.0f;
                        if (t < a.offset) {
                            c = a.color;
                        } else {
                            c = {a.color.r + (b.color.r - a.color.r) * f,
                                 a.color.g + (b.color.g - a.color.g) * f,
                                 a.color.b + (b.color.b - a.color.b) * f,
                                 a.color.a + (b.color.a - a.color.a) * f};
                        }
                        break;
                    }
                }
            }
            lut[static_cast<std::size_t>(i)] = detail::pack({c.r * c.a, c.g * c.a, c.b * c.a, c.a});
        }
    }
    std::uint32_t at(double t) const {
        return lut[static_cast<std::size_t>(std::clamp(t, 0.0, 1.0) * 255.0 + 0.5)];
    }
};

struct LayerState {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    int ox = 0, oy = 0;  // position of the surface in the target
    int w = 0, h = 0;
    std::uint32_t blend = 0;
    float alpha = 1.0f;
    cairo_path_t* clip = nullptr;  // in the parent's surface coordinates
    cairo_fill_rule_t clip_rule = CAIRO_FILL_RULE_WINDING;
    bool empty = false;
};

// One replay of one scene.
class Replay {
  public:
    Replay(Caches& impl, const Encoding& enc) : impl_(impl), enc_(enc), c_(enc) {}

    ~Replay() {
        for (LayerState& l : layers_) free_layer(l);
    }

    bool begin(cairo_surface_t* target, int w, int h) {
        LayerState base;
        base.surface = cairo_surface_reference(target);
        base.cr = context(target);
        base.w = w;
        base.h = h;
        layers_.push_back(base);
        return cairo_status(base.cr) == CAIRO_STATUS_SUCCESS;
    }

    void run() {
        detail::replay_tags(enc_, c_, *this, [] { return false; });
    }
    void close_open_layers() {
        while (layers_.size() > 1) end_layer();
    }
    template <class R, class Stop>
    friend void detail::replay_tags(const Encoding&, detail::StreamCursor&, R&, Stop);

    bool font_failed() const { return font_failed_; }
    bool image_failed() const { return image_failed_; }
    bool failed() const { return c_.failed; }
    cairo_status_t status() const {
        const cairo_status_t base = cairo_status(layers_.front().cr);
        return base != CAIRO_STATUS_SUCCESS ? base : layer_status_;
    }

  private:
    LayerState& top() { return layers_.back(); }

    // The layer's surface coordinates: the target's minus the layer's position.
    Affine to_layer(const Affine& a) const {
        const LayerState& l = layers_.back();
        return a.then_translate(-l.ox, -l.oy);
    }

    // Reads the next path into cr under its transform (set as cr's matrix). False when the
    // path cannot be drawn (singular transform, non-finite points); the path is consumed.
    bool read_path(cairo_t* cr) {
        cairo_new_path(cr);
        if (!c_.read_path(path_)) return false;
        const Affine m = to_layer(c_.transform);
        if (!usable(m)) return false;
        const cairo_matrix_t cm = to_cairo(m);
        cairo_set_matrix(cr, &cm);
        std::size_t pi = 0;
        const auto& p = path_.points;
        for (geom::PathVerb v : path_.verbs) {
            switch (v) {
                case geom::PathVerb::MoveTo:
                    cairo_move_to(cr, p[pi].x, p[pi].y);
                    break;
                case geom::PathVerb::LineTo:
                    cairo_line_to(cr, p[pi].x, p[pi].y);
                    break;
                case geom::PathVerb::QuadTo: {
                    double x0, y0;
                    if (cairo_has_current_point(cr))
                        cairo_get_current_point(cr, &x0, &y0);
                    else
                        x0 = p[pi].x, y0 = p[pi].y;
                    const geom::Point c = p[pi], e = p[pi + 1];
                    cairo_curve_to(cr, x0 + 2.0 / 3.0 * (c.x - x0), y0 + 2.0 / 3.0 * (c.y - y0),
                                   e.x + 2.0 / 3.0 * (c.x - e.x), e.y + 2.0 / 3.0 * (c.y - e.y),
                                   e.x, e.y);
                    break;
                }
                case geom::PathVerb::CubicTo:
                    cairo_curve_to(cr, p[pi].x, p[pi].y, p[pi + 1].x, p[pi + 1].y, p[pi + 2].x,
                                   p[pi + 2].y);
                    break;
                case geom::PathVerb::Close:
                    cairo_close_path(cr);
                    break;
            }
            pi += std::size_t(geom::verb_point_count(v));
        }
        return true;
    }

    void apply_style(cairo_t* cr, const Style& s) {
        if (s.is_stroke()) {
            const StrokeStyle st = s.stroke_style();
            cairo_set_line_width(cr, st.width);
            cairo_set_line_join(cr, st.join == Join::Miter   ? CAIRO_LINE_JOIN_MITER
                                    : st.join == Join::Bevel ? CAIRO_LINE_JOIN_BEVEL
                                                             : CAIRO_LINE_JOIN_ROUND);
            cairo_set_line_cap(cr, st.cap == Cap::Butt     ? CAIRO_LINE_CAP_BUTT
                                   : st.cap == Cap::Square ? CAIRO_LINE_CAP_SQUARE
                                                           : CAIRO_LINE_CAP_ROUND);
            cairo_set_miter_limit(cr, std::max(1.0, st.miter_limit));
        } else {
            cairo_set_fill_rule(cr, s.fill_rule() == geom::FillRule::EvenOdd
                                        ? CAIRO_FILL_RULE_EVEN_ODD
                                        : CAIRO_FILL_RULE_WINDING);
        }
    }

    // Paints the current path of cr (or glyphs, through `paint`) with a brush read from the
    // draw data. `user` is cr's user space (scene space of the path, before the layer offset);
    // `brush_xf` is brush space to scene space.
    template <class PaintFn>
    void paint_with_brush(cairo_t* cr, const Affine& user, const Affine& brush_xf,
                          PaintFn&& paint) {
        const std::uint32_t head = c_.dd(0);
        const std::uint32_t kind = head & brush_kind::KIND_MASK;
        const auto extend = static_cast<Extend>((head >> brush_kind::EXTEND_SHIFT) & 3u);
        // cairo's pattern matrix maps user space to pattern (brush) space.
        auto pattern_matrix = [&](cairo_pattern_t* pat) {
            const auto inv = brush_xf.inverse();
            if (!inv) return false;
            const cairo_matrix_t m = to_cairo(*inv * user);
            cairo_pattern_set_matrix(pat, &m);
            return true;
        };
        switch (kind) {
            case brush_kind::SOLID: {
                const float r = word_f32(c_.dd(1)), g = word_f32(c_.dd(2)), b = word_f32(c_.dd(3)),
                            a = word_f32(c_.dd(4));
                if (c_.failed) return;
                c_.advance(5);
                cairo_set_source_rgba(cr, r, g, b, a);
                paint(cr);
                return;
            }
            case brush_kind::LINEAR:
            case brush_kind::RADIAL:
            case brush_kind::SWEEP: {
                const std::size_t n = kind == brush_kind::RADIAL ? 7 : 5;
                float v[6];
                for (std::size_t k = 1; k < n; ++k) v[k - 1] = word_f32(c_.dd(k));
                const Patch* patch = c_.next_patch();
                if (c_.failed || !patch) return;
                c_.advance(n);
                if (patch->first + static_cast<std::size_t>(patch->count) >
                    enc_.resources.color_stops.size()) {
                    c_.failed = true;
                    return;
                }
                const ColorStop* stops = enc_.resources.color_stops.data() + patch->first;
                if (patch->count == 0) return;  // no stops: transparent
                if (kind == brush_kind::SWEEP) {
                    sweep(cr, user, brush_xf, v, extend, Ramp(stops, patch->count), paint);
                    return;
                }
                cairo_pattern_t* pat =
                    kind == brush_kind::LINEAR
                        ? cairo_pattern_create_linear(v[0], v[1], v[2], v[3])
                        : cairo_pattern_create_radial(v[0], v[1], v[2], v[3], v[4], v[5]);
                for (std::uint32_t s = 0; s < patch->count; ++s) {
                    const ColorStop& st = stops[s];
                    cairo_pattern_add_color_stop_rgba(pat, std::clamp(st.offset, 0.0f, 1.0f),
                                                      st.color.r, st.color.g, st.color.b,
                                                      st.color.a);
                }
                cairo_pattern_set_extend(pat, cairo_extend(extend));
                if (pattern_matrix(pat)) {
                    cairo_set_source(cr, pat);
                    paint(cr);
                }
                cairo_pattern_destroy(pat);
                return;
            }
            case brush_kind::IMAGE: {
                const Patch* patch = c_.next_patch();
                if (c_.failed || !patch) return;
                c_.advance(1);
                if (patch->first >= enc_.resources.images.size()) {
                    c_.failed = true;
                    return;
                }
                const Image& img = enc_.resources.images[patch->first];
                cairo_surface_t* surf = impl_.image_surface(img);
                if (!surf) {
                    image_failed_ = true;
                    return;
                }
                if (!(img.alpha > 0.0f)) return;
                if (img.x_extend != img.y_extend) {
                    image_mixed_extend(cr, user, brush_xf, img, surf, paint);
                    return;
                }
                cairo_pattern_t* pat = cairo_pattern_create_for_surface(surf);
                cairo_pattern_set_extend(pat, cairo_extend(img.x_extend));
                cairo_pattern_set_filter(
                    pat, img.quality == ImageQuality::Low      ? CAIRO_FILTER_NEAREST
                         : img.quality == ImageQuality::Medium ? CAIRO_FILTER_BILINEAR
                                                               : CAIRO_FILTER_GOOD);
                if (pattern_matrix(pat)) {
                    cairo_set_source(cr, pat);
                    paint_alpha(cr, img.alpha, paint);
                }
                cairo_pattern_destroy(pat);
                return;
            }
            default:
                c_.failed = true;
        }
    }

    // Paints with the current source at an extra alpha.
    template <class PaintFn>
    void paint_alpha(cairo_t* cr, float alpha, PaintFn& paint) {
        if (alpha >= 1.0f) {
            paint(cr);
            return;
        }
        cairo_push_group(cr);
        cairo_pattern_t* src = cairo_get_source(cr);
        cairo_pattern_reference(src);
        cairo_set_source(cr, src);
        paint(cr);
        cairo_pattern_destroy(src);
        cairo_pop_group_to_source(cr);
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_paint_with_alpha(cr, alpha);
        cairo_restore(cr);
    }

    // Device box (layer surface pixels) that `paint` may touch: the path's extents for fills
    // and strokes, the whole layer otherwise; clipped to the layer.
    bool device_box(cairo_t* cr, int& x0, int& y0, int& w, int& h) {
        double ux0, uy0, ux1, uy1;
        if (cairo_has_current_point(cr)) {
            cairo_save(cr);
            cairo_identity_matrix(cr);
            cairo_path_extents(cr, &ux0, &uy0, &ux1, &uy1);
            cairo_restore(cr);
            // Strokes reach past the path by up to the line width (and miters).
            const double pad = paint_style_.is_stroke()
                                   ? (paint_style_.line_width * 0.5 *
                                          std::max(1.0, paint_style_.stroke_style().miter_limit) *
                                          std::sqrt(std::fabs(c_.transform.determinant())) +
                                      2.0)
                                   : 1.0;
            ux0 -= pad, uy0 -= pad, ux1 += pad, uy1 += pad;
        } else if (glyph_box_) {
            ux0 = glyph_box_->x0, uy0 = glyph_box_->y0, ux1 = glyph_box_->x1, uy1 = glyph_box_->y1;
        } else {
            ux0 = 0, uy0 = 0, ux1 = top().w, uy1 = top().h;
        }
        x0 = std::max(0, static_cast<int>(std::floor(ux0)));
        y0 = std::max(0, static_cast<int>(std::floor(uy0)));
        const int x1 = std::min(top().w, static_cast<int>(std::ceil(ux1)));
        const int y1 = std::min(top().h, static_cast<int>(std::ceil(uy1)));
        w = x1 - x0;
        h = y1 - y0;
        return w > 0 && h > 0;
    }

    // Paints through a surface filled pixel by pixel by `color_at(brush-space point)`.
    template <class ColorAt, class PaintFn>
    void procedural(cairo_t* cr, const Affine& user, const Affine& brush_xf, ColorAt&& color_at,
                    PaintFn& paint, float alpha = 1.0f) {
        int x0, y0, w, h;
        // Glyph runs keep no path: the box is then the whole layer.
        if (!device_box(cr, x0, y0, w, h)) return;
        const auto inv = (to_layer(brush_xf)).inverse();
        if (!inv) return;
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(s);
            return;
        }
        unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int j = 0; j < h; ++j) {
            auto* row =
                reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(j) * stride);
            for (int i = 0; i < w; ++i) row[i] = color_at(inv->apply({x0 + i + 0.5, y0 + j + 0.5}));
        }
        cairo_surface_mark_dirty(s);
        cairo_pattern_t* pat = cairo_pattern_create_for_surface(s);
        // User space -> layer pixels -> this surface.
        const cairo_matrix_t m = to_cairo(to_layer(user).then_translate(-x0, -y0));
        cairo_pattern_set_matrix(pat, &m);
        cairo_set_source(cr, pat);
        paint_alpha(cr, alpha, paint);
        cairo_pattern_destroy(pat);
        cairo_surface_destroy(s);
    }

    template <class PaintFn>
    void sweep(cairo_t* cr, const Affine& user, const Affine& brush_xf, const float* v,
               Extend extend, const Ramp& ramp, PaintFn& paint) {
        const double cx = v[0], cy = v[1], start = v[2], end = v[3];
        const double span = end - start;
        auto color_at = [&](geom::Point p) {
            double a = std::atan2(p.y - cy, p.x - cx);
            if (a < 0.0) a += 2.0 * std::numbers::pi;
            const double t = span != 0.0 ? (a - start) / span : 0.0;
            return ramp.at(apply_extend(t, extend));
        };
        procedural(cr, user, brush_xf, color_at, paint);
    }

    template <class PaintFn>
    void image_mixed_extend(cairo_t* cr, const Affine& user, const Affine& brush_xf,
                            const Image& img, cairo_surface_t* surf, PaintFn& paint) {
        cairo_surface_flush(surf);
        const unsigned char* data = cairo_image_surface_get_data(surf);
        const int stride = cairo_image_surface_get_stride(surf);
        const int iw = static_cast<int>(img.width), ih = static_cast<int>(img.height);
        auto texel = [&](int x, int y) {
            x = extend_index(x, iw, img.x_extend);
            y = extend_index(y, ih, img.y_extend);
            return *reinterpret_cast<const std::uint32_t*>(
                data + static_cast<std::ptrdiff_t>(y) * stride + 4 * x);
        };
        const bool nearest = img.quality == ImageQuality::Low;
        auto bilinear = [&](geom::Point p) {
            const double fx = p.x - 0.5, fy = p.y - 0.5;
            const int x = static_cast<int>(std::floor(fx)), y = static_cast<int>(std::floor(fy));
            const float tx = static_cast<float>(fx - x), ty = static_cast<float>(fy - y);
            const detail::Px a = detail::unpack(texel(x, y)), b = detail::unpack(texel(x + 1, y)),
                             c = detail::unpack(texel(x, y + 1)),
                             d = detail::unpack(texel(x + 1, y + 1));
            auto lerp2 = [&](float pa, float pb, float pc, float pd) {
                return (pa * (1 - tx) + pb * tx) * (1 - ty) + (pc * (1 - tx) + pd * tx) * ty;
            };
            return detail::Px{lerp2(a.r, b.r, c.r, d.r), lerp2(a.g, b.g, c.g, d.g),
                              lerp2(a.b, b.b, c.b, d.b), lerp2(a.a, b.a, c.a, d.a)};
        };
        // High quality averages a shrunk image over each pixel as the device renderer does:
        // bilinear samples spread evenly over the pixel, one for each texel it spans along each
        // axis (at most 16), once it spans more than a third of a texel beyond one.
        int nx = 1, ny = 1;
        geom::Point ex{0, 0}, ey{0, 0};  // a pixel step along x and y, in image space
        if (img.quality == ImageQuality::High) {
            if (const auto inv = to_layer(brush_xf).inverse()) {
                ex = {inv->a, inv->b};
                ey = {inv->c, inv->d};
                const double sx = std::hypot(ex.x, ex.y), sy = std::hypot(ey.x, ey.y);
                if (sx >= 4.0 / 3.0) nx = static_cast<int>(std::min(std::ceil(sx), 16.0));
                if (sy >= 4.0 / 3.0) ny = static_cast<int>(std::min(std::ceil(sy), 16.0));
            }
        }
        auto color_at = [&](geom::Point p) -> std::uint32_t {
            if (nearest)
                return texel(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
            if (nx * ny == 1) return detail::pack(bilinear(p));
            detail::Px sum{0, 0, 0, 0};
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i) {
                    const double ox = (i + 0.5) / nx - 0.5, oy = (j + 0.5) / ny - 0.5;
                    const detail::Px c =
                        bilinear({p.x + ex.x * ox + ey.x * oy, p.y + ex.y * ox + ey.y * oy});
                    sum = {sum.r + c.r, sum.g + c.g, sum.b + c.b, sum.a + c.a};
                }
            const float n = static_cast<float>(nx * ny);
            return detail::pack({sum.r / n, sum.g / n, sum.b / n, sum.a / n});
        };
        procedural(cr, user, brush_xf, color_at, paint, img.alpha);
    }

    void fill() {
        LayerState& l = top();
        cairo_t* cr = l.cr;
        const bool ok = read_path(cr);
        if (c_.failed) return;
        const Affine user = c_.transform;
        std::uint32_t head = 0;
        Affine brush_xf;
        if (!c_.read_brush_head(head, brush_xf)) return;
        if (!ok || l.empty) {
            c_.skip_brush(head);
            cairo_new_path(cr);
            return;
        }
        apply_style(cr, c_.style);
        paint_style_ = c_.style;
        const bool stroke = c_.style.is_stroke();
        auto paint = [stroke](cairo_t* c) {
            if (stroke)
                cairo_stroke_preserve(c);
            else
                cairo_fill_preserve(c);
        };
        paint_with_brush(cr, user, brush_xf, paint);
        cairo_new_path(cr);
    }

    void begin_layer() {
        LayerState& parent = top();
        const bool ok = read_path(parent.cr);
        std::uint32_t blend = 0;
        float alpha = 0.0f;
        if (!c_.read_layer_head(blend, alpha)) return;
        LayerState layer;
        layer.blend = blend;
        layer.alpha = alpha;
        layer.clip_rule = c_.style.fill_rule() == geom::FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD
                                                                          : CAIRO_FILL_RULE_WINDING;
        cairo_t* pcr = parent.cr;
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (ok && !parent.empty) {
            cairo_identity_matrix(pcr);
            layer.clip = cairo_copy_path(pcr);
            cairo_path_extents(pcr, &x0, &y0, &x1, &y1);
        }
        cairo_new_path(pcr);
        const int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
        const int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
        const int ix1 = std::min(parent.w, static_cast<int>(std::ceil(x1)));
        const int iy1 = std::min(parent.h, static_cast<int>(std::ceil(y1)));
        layer.empty = !ok || parent.empty || ix1 <= ix0 || iy1 <= iy0;
        layer.ox = parent.ox + (layer.empty ? 0 : ix0);
        layer.oy = parent.oy + (layer.empty ? 0 : iy0);
        layer.w = layer.empty ? 1 : ix1 - ix0;
        layer.h = layer.empty ? 1 : iy1 - iy0;
        layer.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, layer.w, layer.h);
        layer.cr = context(layer.surface);
        if (cairo_status(layer.cr) != CAIRO_STATUS_SUCCESS) layer.empty = true;
        layers_.push_back(layer);
    }

    void end_layer() {
        if (layers_.size() <= 1) return;
        LayerState layer = layers_.back();
        layers_.pop_back();
        LayerState& parent = top();
        if (cairo_status(layer.cr) != CAIRO_STATUS_SUCCESS && layer_status_ == CAIRO_STATUS_SUCCESS)
            layer_status_ = cairo_status(layer.cr);
        if (!layer.empty) composite(layer, parent);
        free_layer(layer);
    }

    void composite(LayerState& layer, LayerState& parent) {
        cairo_surface_flush(layer.surface);
        const BlendMode mode{static_cast<Mix>((layer.blend >> 8) & 0xff),
                             static_cast<Compose>(layer.blend & 0xff)};
        const bool own = layer.blend == LUMINANCE_MASK ||
                         (mode.mix != Mix::Normal && mode.compose != Compose::SrcOver) ||
                         mode.compose > Compose::PlusLighter || mode.mix > Mix::Luminosity;
        cairo_t* pcr = parent.cr;
        if (!own) {
            cairo_save(pcr);
            cairo_identity_matrix(pcr);
            cairo_new_path(pcr);
            cairo_append_path(pcr, layer.clip);
            cairo_set_fill_rule(pcr, layer.clip_rule);
            cairo_clip(pcr);
            cairo_set_operator(
                pcr, mode.mix == Mix::Normal ? cairo_compose(mode.compose) : cairo_mix(mode.mix));
            cairo_set_source_surface(pcr, layer.surface, layer.ox - parent.ox,
                                     layer.oy - parent.oy);
            cairo_paint_with_alpha(pcr, layer.alpha);
            cairo_restore(pcr);
            return;
        }
        // Our own blend: coverage of the clip, then pixel by pixel over the layer's box.
        cairo_surface_t* cov = cairo_image_surface_create(CAIRO_FORMAT_A8, layer.w, layer.h);
        cairo_t* ccr = context(cov);
        cairo_translate(ccr, -(layer.ox - parent.ox), -(layer.oy - parent.oy));
        cairo_append_path(ccr, layer.clip);
        cairo_set_fill_rule(ccr, layer.clip_rule);
        cairo_fill(ccr);
        cairo_destroy(ccr);
        cairo_surface_flush(cov);
        cairo_surface_flush(parent.surface);
        const unsigned char* cdata = cairo_image_surface_get_data(cov);
        const int cstride = cairo_image_surface_get_stride(cov);
        const unsigned char* sdata = cairo_image_surface_get_data(layer.surface);
        const int sstride = cairo_image_surface_get_stride(layer.surface);
        unsigned char* ddata = cairo_image_surface_get_data(parent.surface);
        const int dstride = cairo_image_surface_get_stride(parent.surface);
        const int dx = layer.ox - parent.ox, dy = layer.oy - parent.oy;
        const bool luminance = layer.blend == LUMINANCE_MASK;
        for (int j = 0; j < layer.h; ++j) {
            const int py = dy + j;
            if (py < 0 || py >= parent.h) continue;
            const auto* srow = reinterpret_cast<const std::uint32_t*>(
                sdata + static_cast<std::ptrdiff_t>(j) * sstride);
            auto* drow =
                reinterpret_cast<std::uint32_t*>(ddata + static_cast<std::ptrdiff_t>(py) * dstride);
            const unsigned char* crow = cdata + static_cast<std::ptrdiff_t>(j) * cstride;
            for (int i = 0; i < layer.w; ++i) {
                const int px = dx + i;
                if (px < 0 || px >= parent.w || crow[i] == 0) continue;
                const float c = crow[i] / 255.0f;
                const detail::Px d = detail::unpack(drow[px]);
                detail::Px s = detail::unpack(srow[i]);
                detail::Px res;
                if (luminance) {
                    const float lum = std::clamp(
                        (0.2125f * s.r + 0.7154f * s.g + 0.0721f * s.b) * layer.alpha, 0.0f, 1.0f);
                    res = {d.r * lum, d.g * lum, d.b * lum, d.a * lum};
                } else {
                    s = {s.r * layer.alpha, s.g * layer.alpha, s.b * layer.alpha,
                         s.a * layer.alpha};
                    res = detail::blend_pixel(s, d, mode);
                }
                drow[px] = detail::pack({d.r + (res.r - d.r) * c, d.g + (res.g - d.g) * c,
                                         d.b + (res.b - d.b) * c, d.a + (res.a - d.a) * c});
            }
        }
        cairo_surface_mark_dirty(parent.surface);
        cairo_surface_destroy(cov);
    }

    static void free_layer(LayerState& l) {
        if (l.cr) cairo_destroy(l.cr);
        if (l.surface) cairo_surface_destroy(l.surface);
        if (l.clip) cairo_path_destroy(l.clip);
        l = LayerState{};
    }

    void blur_rect() {
        LayerState& l = top();
        const bool ok = read_path(l.cr);
        cairo_new_path(l.cr);
        float v[10];
        for (std::size_t k = 0; k < 10; ++k) v[k] = word_f32(c_.dd(k));
        if (c_.failed) return;
        c_.advance(10);
        if (!ok || l.empty) return;
        draw_shadow(l.cr, to_layer(c_.transform), geom::Rect{v[4], v[5], v[6], v[7]},
                    Color{v[0], v[1], v[2], v[3]}, v[8], v[9],
                    geom::Rect{0, 0, double(l.w), double(l.h)});
    }

    void glyph_run() {
        const GlyphRunRecord* found = c_.next_glyph_run();
        if (!found) return;
        const GlyphRunRecord& run = *found;
        const auto& res = enc_.resources;
        LayerState& l = top();
        cairo_t* cr = l.cr;
        const std::uint32_t head = c_.dd(0);
        if (c_.failed) return;
        const Affine user = run.transform.to_affine();
        const Affine brush_xf =
            run.brush_transform ? user * run.brush_transform->to_affine() : user;
        cairo_font_face_t* face =
            impl_.font_face(run.font, res.normalized_coords.data() + run.coords_begin,
                            run.coords_end - run.coords_begin);
        const Affine m = to_layer(user);
        if (!face) font_failed_ = true;
        if (!face || l.empty || !usable(m) || !(std::isfinite(run.font_size)) ||
            run.font_size <= 0.0f) {
            c_.skip_brush(head);
            return;
        }
        const cairo_matrix_t cm = to_cairo(m);
        cairo_set_matrix(cr, &cm);
        cairo_new_path(cr);
        cairo_set_font_face(cr, face);
        const detail::GlyphPlacement placement = detail::glyph_placement(run);
        const Affine& fm = placement.font_matrix;
        const double gx = placement.dx, gy = placement.dy;
        if (!usable(fm)) {
            c_.skip_brush(head);
            return;
        }
        const cairo_matrix_t fcm = to_cairo(fm);
        cairo_set_font_matrix(cr, &fcm);
        cairo_set_font_options(cr, run.hint ? impl_.hinted : impl_.unhinted);
        auto& buf = impl_.glyph_buf;
        buf.clear();
        for (std::uint32_t i = run.glyphs_begin; i < run.glyphs_end; ++i) {
            const Glyph& g = res.glyphs[i];
            buf.push_back({g.id, g.x + gx, g.y + gy});
        }
        const bool stroke = run.style.is_stroke();
        const auto* glyphs = buf.data();
        const int count = static_cast<int>(buf.size());
        paint_style_ = run.style;
        if (stroke) {
            apply_style(cr, run.style);
            cairo_glyph_path(cr, glyphs, count);
        } else {
            // Bounds for brushes we paint pixel by pixel: the ink box in layer pixels.
            cairo_text_extents_t ext;
            cairo_glyph_extents(cr, glyphs, count, &ext);
            geom::Rect box{ext.x_bearing, ext.y_bearing, ext.x_bearing + ext.width,
                           ext.y_bearing + ext.height};
            const geom::Point c[4] = {m.apply({box.x0, box.y0}), m.apply({box.x1, box.y0}),
                                      m.apply({box.x1, box.y1}), m.apply({box.x0, box.y1})};
            box = {c[0].x, c[0].y, c[0].x, c[0].y};
            for (const auto& p : c) box = box.union_with({p.x, p.y, p.x, p.y});
            glyph_box_ = box.inflate(1.0, 1.0);
        }
        auto paint = [stroke, glyphs, count](cairo_t* c) {
            if (stroke)
                cairo_stroke_preserve(c);
            else
                cairo_show_glyphs(c, glyphs, count);
        };
        paint_with_brush(cr, user, brush_xf, paint);
        glyph_box_.reset();
        cairo_new_path(cr);
    }

    Caches& impl_;
    const Encoding& enc_;
    std::vector<LayerState> layers_;
    detail::StreamCursor c_;
    geom::BezPath path_;
    bool font_failed_ = false;
    bool image_failed_ = false;
    cairo_status_t layer_status_ = CAIRO_STATUS_SUCCESS;
    // Style of what is being painted (a path's, or a glyph run's own).
    Style paint_style_;
    std::optional<geom::Rect> glyph_box_;
};

}  // namespace

ReplayOutcome replay_scene(Caches& caches, const Encoding& enc, cairo_surface_t* target, int w,
                           int h, const Color& base) {
    ReplayOutcome out;
    Replay replay(caches, enc);
    if (!replay.begin(target, w, h)) return out;
    out.began = true;
    {
        cairo_t* cr = cairo_create(target);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, base.r, base.g, base.b, base.a);
        cairo_paint(cr);
        cairo_destroy(cr);
    }
    replay.run();
    out.malformed = replay.failed();
    out.font_failed = replay.font_failed();
    out.image_failed = replay.image_failed();
    out.status = replay.status();
    return out;
}

}  // namespace platform::vector::reference

namespace platform::vector {

void cairo_blurred_rounded_rect(cairo_t* cr, const geom::Affine& transform, const geom::Rect& rect,
                                const Color& color, double radius, double std_dev) {
    double x0, y0, x1, y1;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    cairo_restore(cr);
    reference::draw_shadow(cr, transform, rect, color, radius, std_dev, geom::Rect{x0, y0, x1, y1});
}

}  // namespace platform::vector
