#include "glyph_masks.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::vector::glyph_masks {

struct Rasteriser::Impl {
    FT_Library lib = nullptr;
    struct Face {
        FaceKey key;
        Blob keep;
        FT_Face face = nullptr;
    };
    std::vector<Face> faces;

    Impl() { FT_Init_FreeType(&lib); }
    ~Impl() {
        for (auto& f : faces)
            if (f.face) FT_Done_Face(f.face);
        if (lib) FT_Done_FreeType(lib);
    }

    FT_Face face(const Font& font, std::span<const std::int16_t> coords) {
        FaceKey key{font.data.id(), font.index, {coords.begin(), coords.end()}};
        for (auto& f : faces)
            if (f.key == key) return f.face;
        Face f{std::move(key), font.data, nullptr};
        if (lib && !font.data.empty()) {
            if (FT_New_Memory_Face(lib, font.data.data(), static_cast<FT_Long>(font.data.size()),
                                   static_cast<FT_Long>(font.index), &f.face) != 0)
                f.face = nullptr;
            if (f.face && !coords.empty() && FT_HAS_MULTIPLE_MASTERS(f.face)) {
                std::vector<FT_Fixed> fixed(coords.size());
                // F2Dot14 to 16.16.
                for (std::size_t i = 0; i < coords.size(); ++i)
                    fixed[i] = static_cast<FT_Fixed>(coords[i]) * 4;
                FT_Set_Var_Blend_Coordinates(f.face, static_cast<FT_UInt>(fixed.size()),
                                             fixed.data());
            }
        }
        faces.push_back(std::move(f));
        return faces.back().face;
    }
};

Rasteriser::Rasteriser() : impl_(std::make_unique<Impl>()) {}
Rasteriser::~Rasteriser() = default;

std::optional<Mask> Rasteriser::mask(const Font& font, std::span<const std::int16_t> coords,
                                     std::uint32_t glyph, const double m[4], bool hint) {
    FT_Face face = impl_->face(font, coords);
    if (!face) return std::nullopt;
    // The scale splits into x and y sizes (the first basis vector's length, and the area over
    // it) and a shape matrix that FreeType applies to the outline, as cairo splits it.
    const double det = m[0] * m[3] - m[1] * m[2];
    double xs = std::hypot(m[0], m[1]);
    double ys = xs > 0.0 ? std::fabs(det) / xs : 0.0;
    if (!(xs > 0.0) || !(ys > 0.0) || !std::isfinite(xs) || !std::isfinite(ys)) return Mask{};
    xs = std::max(xs, 1.0);
    ys = std::max(ys, 1.0);
    auto fixed = [](double v) { return static_cast<FT_Fixed>(v * 65536.0); };
    FT_Matrix shape;
    shape.xx = fixed(m[0] / xs);
    shape.yx = -fixed(m[1] / xs);
    shape.xy = -fixed(m[2] / ys);
    shape.yy = fixed(m[3] / ys);
    FT_Set_Transform(face, &shape, nullptr);
    if (FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(xs * 64.0 + 0.5),
                         static_cast<FT_F26Dot6>(ys * 64.0 + 0.5), 0, 0) != 0)
        return Mask{};
    const FT_Int32 flags = hint ? FT_LOAD_TARGET_LIGHT : FT_LOAD_NO_HINTING;
    if (FT_Load_Glyph(face, glyph, flags | FT_LOAD_NO_BITMAP) != 0) return Mask{};
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return Mask{};
    FT_Outline* outline = &slot->outline;
    FT_BBox box;
    FT_Outline_Get_CBox(outline, &box);
    box.xMin &= -64;
    box.yMin &= -64;
    box.xMax = (box.xMax + 63) & -64;
    box.yMax = (box.yMax + 63) & -64;
    Mask out;
    out.w = static_cast<int>((box.xMax - box.xMin) >> 6);
    out.h = static_cast<int>((box.yMax - box.yMin) >> 6);
    out.left = static_cast<int>(box.xMin >> 6);
    out.top = -static_cast<int>(box.yMax >> 6);
    if (out.w <= 0 || out.h <= 0 || out.w > 4096 || out.h > 4096) return Mask{};
    out.pixels.assign(std::size_t(out.w) * out.h, 0);
    FT_Bitmap bitmap;
    std::memset(&bitmap, 0, sizeof bitmap);
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    bitmap.num_grays = 256;
    bitmap.width = static_cast<unsigned>(out.w);
    bitmap.rows = static_cast<unsigned>(out.h);
    bitmap.pitch = out.w;
    bitmap.buffer = out.pixels.data();
    FT_Outline_Translate(outline, -box.xMin, -box.yMin);
    if (FT_Outline_Get_Bitmap(impl_->lib, outline, &bitmap) != 0) return Mask{};
    return out;
}

namespace {
struct OutlineCtx {
    geom::BezPath* path;
    double k;
    bool open = false;
};
geom::Point pt(const FT_Vector* v, const OutlineCtx* c) {
    return geom::Point{double(v->x) * c->k, -double(v->y) * c->k};
}
}  // namespace

std::optional<geom::BezPath> Rasteriser::outline(const Font& font,
                                                 std::span<const std::int16_t> coords,
                                                 std::uint32_t glyph, double font_size) {
    FT_Face face = impl_->face(font, coords);
    if (!face) return std::nullopt;
    FT_Set_Transform(face, nullptr, nullptr);
    const FT_UShort upem = face->units_per_EM ? face->units_per_EM : 1000;
    geom::BezPath path;
    if (FT_Set_Char_Size(face, FT_F26Dot6(upem) * 64, FT_F26Dot6(upem) * 64, 72, 72) != 0 ||
        FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return path;
    // 26.6 font units to the run's units, y flipped.
    using Ctx = OutlineCtx;
    Ctx ctx{&path, font_size / upem / 64.0};
    FT_Outline_Funcs funcs{};
    funcs.move_to = [](const FT_Vector* to, void* u) {
        auto* c = static_cast<Ctx*>(u);
        if (c->open) c->path->close_path();
        c->path->move_to(pt(to, c));
        c->open = true;
        return 0;
    };
    funcs.line_to = [](const FT_Vector* to, void* u) {
        auto* c = static_cast<Ctx*>(u);
        c->path->line_to(pt(to, c));
        return 0;
    };
    funcs.conic_to = [](const FT_Vector* ctl, const FT_Vector* to, void* u) {
        auto* c = static_cast<Ctx*>(u);
        c->path->quad_to(pt(ctl, c), pt(to, c));
        return 0;
    };
    funcs.cubic_to = [](const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
        auto* c = static_cast<Ctx*>(u);
        c->path->curve_to(pt(c1, c), pt(c2, c), pt(to, c));
        return 0;
    };
    FT_Outline_Decompose(&face->glyph->outline, &funcs, &ctx);
    if (ctx.open) path.close_path();
    return path;
}

}  // namespace platform::vector::glyph_masks
