/*
 * Reads an encoded scene's separate streams (path tags, path data, draw data, transforms, styles
 * and patches) through one cursor that keeps an index per stream, so each draw takes the next
 * items of each stream in order. Every read checks its index against the stream's size; on overrun
 * it sets `failed` and returns a neutral value instead of reading, and callers test `failed`
 * afterwards. The path reader also picks up the transform and style tags met before a path ends.
 * Free helpers turn raw words into floats and a glyph run's settings into a font matrix plus an
 * offset.
 */
#include "cursor.hpp"

#include <bit>
#include <cmath>

namespace platform::vector::detail {

float word_f32(std::uint32_t w) {
    // The word carries the float's bits and is reinterpreted, not converted: 0x3F800000 gives
    // 1.0f.
    return std::bit_cast<float>(w);
}

bool usable(const geom::Affine& a) {
    // A zero determinant means no inverse; the determinant is checked for being finite too, since
    // finite entries can still multiply out to infinity.
    const double det = a.determinant();
    return std::isfinite(a.a) && std::isfinite(a.b) && std::isfinite(a.c) && std::isfinite(a.d) &&
           std::isfinite(a.e) && std::isfinite(a.f) && det != 0.0 && std::isfinite(det);
}

std::uint32_t StreamCursor::dd(std::size_t k) {
    // Reads relative to the current draw's start without moving it; on overrun it returns 0, so a
    // caller may read several words and test `failed` once.
    if (dd_ + k >= enc_.draw_data.size()) {
        failed = true;
        return 0;
    }
    return enc_.draw_data[dd_ + k];
}

const Patch* StreamCursor::next_patch() {
    if (patch_ >= enc_.resources.patches.size()) {
        failed = true;
        return nullptr;
    }
    return &enc_.resources.patches[patch_++];
}

geom::Affine StreamCursor::next_transform() {
    if (xf_ >= enc_.transforms.size()) {
        failed = true;
        return {};
    }
    return enc_.transforms[xf_++].to_affine();
}

bool StreamCursor::read_brush_head(std::uint32_t& head, geom::Affine& brush_xf) {
    head = dd(0);
    if (failed) return false;
    // Without HAS_TRANSFORM the brush shares the path's space; the head word itself is not
    // consumed here.
    brush_xf = transform;
    if (head & brush_kind::HAS_TRANSFORM) brush_xf = next_transform();
    return !failed;
}

bool StreamCursor::read_layer_head(std::uint32_t& blend, float& alpha) {
    blend = dd(0);
    alpha = word_f32(dd(1));
    if (failed) return false;
    // The draw data moves only once both words were read.
    advance(2);
    return true;
}

bool StreamCursor::read_path(geom::BezPath& path) {
    path.clear();
    const auto& tags = enc_.path_tags;
    const auto& data = enc_.path_data;
    bool ok = true;
    // A missing point sets `failed`, while a non-finite one only marks the path undrawable, so the
    // remaining tags are still consumed and the streams stay in step.
    auto point = [&]() {
        if (pd_ + 2 > data.size()) {
            failed = true;
            return geom::Point{};
        }
        const geom::Point p{word_f32(data[pd_]), word_f32(data[pd_ + 1])};
        pd_ += 2;
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) ok = false;
        return p;
    };
    while (pt_ < tags.size()) {
        switch (tags[pt_++]) {
            case path_tag::TRANSFORM:
                transform = next_transform();
                break;
            case path_tag::STYLE:
                if (style_ < enc_.styles.size())
                    style = enc_.styles[style_++];
                else
                    failed = true;
                break;
            case path_tag::MOVE_TO:
                path.move_to(point());
                break;
            case path_tag::LINE_TO:
                path.line_to(point());
                break;
            case path_tag::QUAD_TO: {
                const geom::Point a = point();
                path.quad_to(a, point());
                break;
            }
            case path_tag::CUBIC_TO: {
                const geom::Point a = point();
                const geom::Point b = point();
                path.curve_to(a, b, point());
                break;
            }
            case path_tag::CLOSE:
                path.close_path();
                break;
            case path_tag::PATH:
                // Returning false here leaves `failed` unset, so the replay goes on with the next
                // draw.
                return ok && !failed && usable(transform);
            default:
                // Each tag's data length is unknown, so the path data can no longer be followed.
                failed = true;
                return false;
        }
        if (failed) return false;
    }
    failed = true;
    return false;
}

const GlyphRunRecord* StreamCursor::next_glyph_run() {
    const Patch* patch = next_patch();
    if (failed || !patch) return nullptr;
    const auto& res = enc_.resources;
    // The patch's `first` indexes the glyph runs, and the run's glyph and coordinate ranges are
    // checked here so callers can index with them directly.
    if (patch->first >= res.glyph_runs.size()) {
        failed = true;
        return nullptr;
    }
    const GlyphRunRecord& run = res.glyph_runs[patch->first];
    if (run.glyphs_end > res.glyphs.size() || run.glyphs_begin > run.glyphs_end ||
        run.coords_end > res.normalized_coords.size() || run.coords_begin > run.coords_end) {
        failed = true;
        return nullptr;
    }
    return &run;
}

void StreamCursor::skip_brush(std::uint32_t head) {
    // Each kind spans a fixed number of draw-data words; gradients and images also own one patch,
    // which is taken here so later patches still line up.
    switch (head & brush_kind::KIND_MASK) {
        case brush_kind::SOLID:
            dd_ += 5;
            break;
        case brush_kind::LINEAR:
        case brush_kind::SWEEP:
            dd_ += 5;
            next_patch();
            break;
        case brush_kind::RADIAL:
            dd_ += 7;
            next_patch();
            break;
        case brush_kind::IMAGE:
            dd_ += 1;
            next_patch();
            break;
        default:
            failed = true;
    }
}

GlyphPlacement glyph_placement(const GlyphRunRecord& run) {
    // Example: font size 12 and a glyph transform that only translates by (3, 4) give a font
    // matrix scaling by 12, with dx = 3 and dy = 4.
    GlyphPlacement out{geom::Affine::scale(run.font_size)};
    if (run.glyph_transform) {
        const geom::Affine g = run.glyph_transform->to_affine();
        out.font_matrix = geom::Affine{g.a, g.b, g.c, g.d, 0.0, 0.0} * out.font_matrix;
        out.dx = g.e;
        out.dy = g.f;
    }
    return out;
}

}  // namespace platform::vector::detail
