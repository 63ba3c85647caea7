// The GPU renderer against the cairo reference on the same scenes, and against exact
// coverage: away from edges every channel within 2/255, at edges within 1/16.
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>

#include "gpu_support.hpp"
#include "platform_vector/rasteriser.hpp"

// The leak check at exit must not follow the dynamic TLS of the loaded GL and Vulkan drivers:
// walking it there crashes the checker's own thread.
extern "C" const char* __asan_default_options() {
    // The sanitiser calls this before main and parses the returned string as its default options;
    // options set in the environment are applied on top of these.
    return "intercept_tls_get_addr=0";
}

namespace platform::vector {
namespace {

using geom::Affine;
using geom::BezPath;
using geom::FillRule;
using geom::Rect;

const Affine I = Affine::identity();
// All four channels zero: a fully transparent base, so results show coverage and alpha with
// nothing under them.
const Color CLEAR{0, 0, 0, 0};

// Renders the scene with the CPU Rasteriser into a tightly packed RGBA buffer (stride w * 4). On
// failure only a non-fatal expectation fails and the zero-filled buffer is still returned, so the
// comparison goes on and reports its differences as well.
std::vector<std::uint8_t> reference(const Scene& s, int w, int h, const Color& base) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    Rasteriser r;
    auto res = r.render(
        s, {px.data(), std::uint32_t(w), std::uint32_t(h), std::size_t(w) * 4, PixelOrder::Rgba},
        base);
    // error() is only read when there is no value; on success the message part is empty.
    EXPECT_TRUE(res.has_value()) << (res ? "" : res.error().message());
    return px;
}

// A pixel is at an edge when the reference changes by more than 8 in some channel towards a
// neighbour; there coverage may differ by 1/16 (16 of 255 at full contrast).
::testing::AssertionResult matches_reference(const Scene& s, int w, int h,
                                             const Color& base = CLEAR) {
    const auto want = reference(s, w, h, base);
    const auto got = testing_gpu::render(s, w, h, base);
    // Pixels are interleaved RGBA in rows of w pixels, so channel c of (x, y) lies at (y * w + x)
    // * 4 + c.
    auto at = [&](const std::vector<std::uint8_t>& v, int x, int y, int c) {
        return int(v[(std::size_t(y) * w + x) * 4 + c]);
    };
    // The worst difference is kept apart for edge and inside pixels; wx, wy follow whichever of
    // the two grew last, so the message may point at an edge pixel even when the inside limit is
    // the one exceeded.
    int worst_inside = 0, worst_edge = 0, wx = 0, wy = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Only the reference decides what is an edge, by the 3 × 3 neighbourhood of the pixel;
            // neighbours past the image border are skipped, and comparing the pixel with itself
            // adds nothing.
            bool edge = false;
            for (int dy = -1; dy <= 1 && !edge; ++dy)
                for (int dx = -1; dx <= 1 && !edge; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    for (int c = 0; c < 4; ++c)
                        if (std::abs(at(want, nx, ny, c) - at(want, x, y, c)) > 8) edge = true;
                }
            for (int c = 0; c < 4; ++c) {
                const int d = std::abs(at(want, x, y, c) - at(got, x, y, c));
                // A reference to one of the two counters, so the update below serves both kinds of
                // pixel.
                int& worst = edge ? worst_edge : worst_inside;
                if (d > worst) {
                    worst = d;
                    wx = x;
                    wy = y;
                }
            }
        }
    // 16 is 1/16 of full scale rounded: 255 / 16 is about 15.9.
    if (worst_inside <= 2 && worst_edge <= 16) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "worst difference inside " << worst_inside << ", at edges " << worst_edge
           << " (last worst at " << wx << "," << wy << ": want " << at(want, wx, wy, 0) << ","
           << at(want, wx, wy, 1) << "," << at(want, wx, wy, 2) << "," << at(want, wx, wy, 3)
           << " got " << at(got, wx, wy, 0) << "," << at(got, wx, wy, 1) << ","
           << at(got, wx, wy, 2) << "," << at(got, wx, wy, 3) << ")";
}

// The middle stop has alpha 0.5, so every gradient drawn with these stops also changes alpha
// between its opaque ends.
std::vector<ColorStop> stops3() {
    return {{0.0f, Color{1, 0, 0, 1}}, {0.5f, Color{0, 1, 0, 0.5f}}, {1.0f, Color{0, 0, 1, 1}}};
}

// Five points on a circle of radius r, each 4π/5 (144°) on from the last, starting at (cx, cy -
// r): the outline visits every second corner of a pentagon and crosses itself, so its central
// pentagon has winding 2, filled under non-zero and left empty under even-odd.
BezPath star(double cx, double cy, double r) {
    BezPath p;
    for (int i = 0; i < 5; ++i) {
        const double a = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
        const geom::Point q{cx + r * std::cos(a), cy + r * std::sin(a)};
        if (i == 0)
            p.move_to(q);
        else
            p.line_to(q);
    }
    p.close_path();
    return p;
}

// Reads the whole font file through istreambuf_iterator into one byte vector and makes a Font of
// face 0 from it.
Font dejavu() {
    std::ifstream f("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                                    std::istreambuf_iterator<char>());
    return Font{Blob::from_vector(std::move(bytes)), 0};
}

std::vector<Glyph> text(const Font& font, const char* s, float size) {
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    FT_New_Memory_Face(lib, font.data.data(), FT_Long(font.data.size()), 0, &face);
    FT_Set_Char_Size(face, 0, FT_F26Dot6(size * 64), 72, 72);
    std::vector<Glyph> out;
    float x = 0;
    for (const char* c = s; *c; ++c) {
        const std::uint32_t id = FT_Get_Char_Index(face, FT_ULong(*c));
        FT_Load_Glyph(face, id, FT_LOAD_NO_HINTING);
        out.push_back({id, x, 0});
        // Advances are read after loading without hinting, so they are the unhinted widths at this
        // size.
        x += float(face->glyph->advance.x) / 64.0f;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return out;
}

// A w × h RGBA image: red ramps from 0 to 255 across x and green across y, blue alternates 200 and
// 30 as a checkerboard, and alpha is 128 where x * y is a multiple of 3, else 255. For pattern(5,
// 4) the pixel (4, 3) is 255, 255, 200 (4 + 3 is odd), 128 (12 is a multiple of 3). w and h must
// be at least 2, since they divide by w - 1 and h - 1.
Image pattern(int w, int h) {
    std::vector<std::uint8_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px.insert(px.end(), {std::uint8_t(x * 255 / (w - 1)), std::uint8_t(y * 255 / (h - 1)),
                                 std::uint8_t((x + y) % 2 ? 200 : 30),
                                 std::uint8_t((x * y) % 3 ? 255 : 128)});
    Image img;
    img.data = Blob::from_vector(std::move(px));
    img.width = std::uint32_t(w);
    img.height = std::uint32_t(h);
    return img;
}

// name becomes the suffix of the parameterised test's name; draw adds the case's content to an
// empty scene.
struct Case {
    const char* name;
    std::function<void(Scene&)> draw;
};

// Each case draws within a 160 × 90 canvas, the size OnTheDevice renders.
const Case CASES[] = {
    {"fills",
     [](Scene& s) {
         const Affine rot = Affine::translate(60, 40) * Affine::rotate(0.3);
         // The same rotated frame holds both stars; the first, filled non-zero, covers its centre,
         // while the second, filled even-odd and translucent, leaves its centre empty and shows
         // what lies under it.
         s.fill(FillRule::NonZero, rot, Color{0.9f, 0.2f, 0.1f, 1}, std::nullopt, star(-20, 0, 28));
         s.fill(FillRule::EvenOdd, rot, Color{0.1f, 0.3f, 0.9f, 0.7f}, std::nullopt,
                star(25, 5, 26));
         s.fill(FillRule::NonZero, Affine::translate(40, 60) * Affine::rotate(0.4),
                Color{0, 0.6f, 0.2f, 0.5f}, std::nullopt, geom::Ellipse{{0, 0}, 30.3, 11.7});
         // A rounded rectangle with fractional sides, so every side cuts through pixels.
         s.fill(FillRule::NonZero, I, Color{0.5f, 0.5f, 0, 1}, std::nullopt,
                geom::RoundedRect::from_rect({70.25, 50.5, 118.6, 76.1}, 9));
         BezPath blob;
         blob.move_to({5, 5});
         blob.curve_to({40, -10}, {10, 40}, {30, 30});
         blob.quad_to({0, 40}, {5, 5});
         s.fill(FillRule::NonZero, I, Color{0.3f, 0, 0.3f, 0.8f}, std::nullopt, blob);
     }},
    {"strokes",
     [](Scene& s) {
         BezPath zig;
         zig.move_to({8, 30});
         zig.line_to({20, 8});
         zig.line_to({32, 30});
         zig.line_to({38, 12});
         zig.line_to({60, 14});
         // Joins and caps are paired by index, each zigzag moved by (40, 22) from the one before,
         // so all three pairings are drawn apart.
         const Join joins[] = {Join::Miter, Join::Bevel, Join::Round};
         const Cap caps[] = {Cap::Butt, Cap::Square, Cap::Round};
         for (int i = 0; i < 3; ++i) {
             StrokeStyle st;
             st.width = 5.5;
             st.join = joins[i];
             st.cap = caps[i];
             st.miter_limit = i == 0 ? 10.0 : 4.0;
             s.stroke(st, Affine::translate(i * 40.0, i * 22.0), Color{0.1f, 0.2f, 0.8f, 0.8f},
                      std::nullopt, zig);
         }
         StrokeStyle thin;
         thin.width = 1.0;
         // A 1-pixel line centred on half-pixel coordinates covers whole pixels: the left side
         // runs from x = 100 to 101 exactly.
         s.stroke(thin, I, Color{1, 0, 0, 1}, std::nullopt, Rect{100.5, 4.5, 150.5, 30.5});
         StrokeStyle oval;
         oval.width = 3;
         // A circle of radius 12 scaled by 2 and 0.8 becomes an ellipse 48 wide and 19.2 tall
         // around (120, 70).
         s.stroke(oval, Affine::translate(120, 70) * Affine::scale(2.0, 0.8), Color{0, 0.5f, 0, 1},
                  std::nullopt, geom::Ellipse::circle({0, 0}, 12));
         StrokeStyle miter;
         miter.width = 4;
         miter.join = Join::Miter;
         // The turn at (150, 46) meets its arms at about 33.4° (each is atan(6/20) ≈ 16.7° off the
         // horizontal), so the miter reaches 1 / sin(16.7°) ≈ 3.5 times the half-width, past the
         // limit of 2.
         miter.miter_limit = 2.0;  // the sharp turn falls back to a bevel
         BezPath sharp;
         sharp.move_to({130, 40});
         sharp.line_to({150, 46});
         sharp.line_to({130, 52});
         s.stroke(miter, I, Color{0.6f, 0.3f, 0, 1}, std::nullopt, sharp);
     }},
    {"gradients",
     [](Scene& s) {
         // One row per extend mode, each 30 pixels below the last, with a linear, a two-point
         // radial and a sweep gradient side by side.
         const Extend ext[] = {Extend::Pad, Extend::Repeat, Extend::Reflect};
         for (int i = 0; i < 3; ++i) {
             // The gradient spans only (10, 0) to (30, 10), so most of the 50 × 28 box lies past
             // its ends, where the extend mode decides the colour.
             Gradient lin = Gradient::linear({10, 0}, {30, 10}, stops3());
             lin.extend = ext[i];
             s.fill(FillRule::NonZero, Affine::translate(0, i * 30.0), lin, std::nullopt,
                    Rect{0, 0, 50, 28});
             Gradient rad = Gradient::two_point_radial({10, 10}, 2, {14, 12}, 12, stops3());
             rad.extend = ext[i];
             s.fill(FillRule::NonZero, Affine::translate(55, i * 30.0), rad, std::nullopt,
                    Rect{0, 0, 28, 28});
             Gradient sw = Gradient::sweep({14, 14}, 0.5f, 4.0f, stops3());
             sw.extend = ext[i];
             s.fill(FillRule::NonZero, Affine::translate(90, i * 30.0), sw, std::nullopt,
                    geom::Ellipse::circle({14, 14}, 13));
         }
         // A gradient on the unit square mapped onto a box.
         s.fill(FillRule::NonZero, I, Gradient::linear({0, 0}, {1, 1}, stops3()),
                Affine::translate(125, 5) * Affine::scale(30, 80), Rect{125, 5, 155, 85});
     }},
    {"images",
     [](Scene& s) {
         // Five by four texels at 4 pixels each cover 20 × 16 pixels from (4, 4), while the box is
         // 36 × 26, so part of it falls past the image.
         Image img = pattern(5, 4);
         img.quality = ImageQuality::Low;
         s.fill(FillRule::NonZero, I, img, Affine::translate(4, 4) * Affine::scale(4),
                Rect{4, 4, 40, 30});
         img.quality = ImageQuality::Medium;
         s.fill(FillRule::NonZero, I, img, Affine::translate(50, 4) * Affine::scale(5.5, 4.5),
                Rect{50, 4, 90, 30});
         img.x_extend = Extend::Repeat;
         img.y_extend = Extend::Reflect;
         // At scale 3 the image covers 15 × 12 pixels, so the 56 × 56 box holds several copies,
         // repeated across and mirrored down.
         s.fill(FillRule::NonZero, I, img, Affine::translate(100, 4) * Affine::scale(3),
                Rect{100, 4, 156, 60});
         Image faded = pattern(6, 6);
         faded.alpha = 0.6f;
         faded.quality = ImageQuality::Low;
         // Six texels at 6 pixels each span (10, 40) to (46, 76), exactly the circle's bounding
         // box around (28, 58) with radius 18.
         s.fill(FillRule::NonZero, I, faded, Affine::translate(10, 40) * Affine::scale(6),
                geom::Ellipse::circle({28, 58}, 18));
     }},
    {"images_high_quality",
     [](Scene& s) {
         // Fine stripes shrunk four and three times are averaged, not picked at points;
         // enlarged they are blended between texels as bilinear is.
         std::vector<std::uint8_t> px;
         for (int y = 0; y < 48; ++y)
             for (int x = 0; x < 64; ++x) {
                 // A texel is on when x + y / 2 is even: on and off alternate along each row, and
                 // the pattern shifts by one every two rows.
                 const bool on = (x + y / 2) % 2 == 0;
                 px.insert(px.end(), {std::uint8_t(on ? 240 : 20), std::uint8_t(on ? 40 : 200),
                                      std::uint8_t(x * 4), 255});
             }
         Image img;
         img.data = Blob::from_vector(std::move(px));
         img.width = 64;
         img.height = 48;
         img.quality = ImageQuality::High;
         // Scale 0.25 turns 64 × 48 texels into 16 × 12 pixels, exactly the box from (4, 4) to
         // (20, 16), four texels per pixel each way.
         s.fill(FillRule::NonZero, I, img, Affine::translate(4, 4) * Affine::scale(0.25),
                Rect{4, 4, 20, 16});
         s.fill(FillRule::NonZero, I, img, Affine::translate(30, 4) * Affine::scale(1.0 / 3),
                Rect{30, 4, 51, 20});
         // At 2.5 the image would be 160 × 120 pixels; the 90 × 76 box shows only its top left
         // part.
         s.fill(FillRule::NonZero, I, img, Affine::translate(60, 4) * Affine::scale(2.5),
                Rect{60, 4, 150, 80});
         // Each axis extended its own way, shrunk: averaged the same.
         img.x_extend = Extend::Repeat;
         img.y_extend = Extend::Pad;
         // A third of 64 × 48 is about 21.3 × 16 pixels, so in the 54 × 36 box the image repeats
         // across and its last row is padded downward.
         s.fill(FillRule::NonZero, I, img, Affine::translate(4, 40) * Affine::scale(1.0 / 3),
                Rect{4, 40, 58, 76});
     }},
    {"layers",
     [](Scene& s) {
         // A gradient under the whole canvas gives each layer below a backdrop that changes colour
         // along x.
         s.fill(FillRule::NonZero, I, Gradient::linear({0, 0}, {160, 0}, stops3()), std::nullopt,
                Rect{0, 0, 160, 90});
         // A translucent layer clipped to a rounded rectangle whose sides lie on half pixels; the
         // two shapes inside overlap and reach past the clip.
         s.push_layer({}, 0.6f, I, geom::RoundedRect::from_rect({5.5, 5.5, 60.5, 40.5}, 8));
         s.fill(FillRule::NonZero, I, Color{1, 1, 0, 1}, std::nullopt, Rect{0, 0, 50, 30});
         s.fill(FillRule::NonZero, I, Color{0, 0, 0, 0.5f}, std::nullopt,
                geom::Ellipse::circle({40, 30}, 14));
         s.pop_layer();
         s.push_layer({Mix::Multiply, Compose::SrcOver}, 1.0f, I, Rect{65, 5, 110, 45});
         s.fill(FillRule::NonZero, I, Color{0.2f, 0.8f, 0.9f, 0.9f}, std::nullopt,
                geom::Ellipse::circle({85, 25}, 18));
         s.pop_layer();
         // DestOut keeps the backdrop only where the layer's content is absent: the black square
         // erases what lies under it, within the circle and at the layer's 0.8 opacity.
         s.push_layer({Mix::Normal, Compose::DestOut}, 0.8f, I,
                      geom::Ellipse::circle({135, 25}, 20));
         s.fill(FillRule::NonZero, I, Color{0, 0, 0, 1}, std::nullopt, Rect{120, 10, 150, 40});
         s.pop_layer();
         // A luminance mask inside a content layer, the way image masks are drawn.
         s.push_layer({}, 1.0f, I, Rect{5, 50, 155, 88});
         s.fill(FillRule::NonZero, I, Color{0.9f, 0.1f, 0.5f, 1}, std::nullopt,
                Rect{5, 50, 155, 88});
         s.push_luminance_mask_layer(1.0f, I, Rect{5, 50, 155, 88});
         s.fill(FillRule::NonZero, I, Gradient::linear({5, 0}, {155, 0}, stops3()), std::nullopt,
                Rect{5, 50, 155, 88});
         s.pop_layer();
         // A hue-mixed layer clipped to a circle filled even-odd; its fill covers the whole
         // canvas, so the clip alone decides where it shows.
         s.push_layer({Mix::Hue, Compose::SrcAtop}, 0.9f, I, geom::Ellipse::circle({80, 69}, 16),
                      FillRule::EvenOdd);
         s.fill(FillRule::NonZero, I, Color{0, 0.7f, 0.2f, 1}, std::nullopt, Rect{0, 0, 160, 90});
         s.pop_layer();
         s.pop_layer();
     }},
    {"glyphs",
     [](Scene& s) {
         // Static, so the font file is read once for every use of this case.
         static const Font font = dejavu();
         GlyphRun run;
         run.font = font;
         run.font_size = 13.0f;
         run.transform = Affine::translate(4.3, 16.6);
         run.brush = Color{0.1f, 0.1f, 0.1f, 1};
         const auto a = text(font, "Asamblea del vastry 2026", 13.0f);
         s.draw_glyphs(run, a);
         run.font_size = 22.0f;
         run.transform = Affine::translate(4, 44);
         run.brush = Gradient::linear({0, -20}, {200, 0}, stops3());
         s.draw_glyphs(run, text(font, "Votación", 22.0f));
         run.font_size = 15.0f;
         run.transform = Affine::translate(100, 60) * Affine::rotate(-0.25);
         run.brush = Color{0.7f, 0, 0, 0.8f};
         s.draw_glyphs(run, text(font, "acta", 15.0f));
         run.font_size = 28.0f;
         run.transform = Affine::translate(8, 84);
         run.brush = Color{0, 0.3f, 0.8f, 1};
         StrokeStyle outline;
         outline.width = 1.2;
         // With a stroke style set, the last run's glyph outlines are stroked 1.2 wide rather than
         // filled.
         run.style.stroke = outline;
         s.draw_glyphs(run, text(font, "QR", 28.0f));
     }},
    {"sibling_layers",
     [](Scene& s) {
         // Rows of a list as layers with alpha, sharing a pixel row with their neighbours, one
         // with a blending layer inside; then siblings stacked over each other, more of them
         // than the renderer keeps textures for.
         s.fill(FillRule::NonZero, I, Gradient::linear({0, 0}, {160, 90}, stops3()), std::nullopt,
                Rect{0, 0, 160, 90});
         // Clip rows are 9.6 tall, so neighbours share pixel rows: row 0 spans y = 2 to 11.6 and
         // row 1 starts at 11.6, inside pixel row 11. Each rounded rectangle reaches 2 above and
         // 11 below its row's top, past its clip.
         for (int r = 0; r < 6; ++r) {
             const double y = 2 + r * 9.6;
             s.push_layer({}, 0.7f + 0.05f * r, I, Rect{0, y, 100, y + 9.6});
             s.fill(FillRule::NonZero, I, Color{0.1f * r, 0.5f, 0.9f - 0.1f * r, 1}, std::nullopt,
                    geom::RoundedRect::from_rect({4 + r * 3.0, y - 2, 60 + r * 5.0, y + 11}, 3));
             if (r == 3) {
                 s.push_layer({Mix::Multiply, Compose::SrcOver}, 0.9f, I,
                              geom::Ellipse::circle({50, y + 5}, 12));
                 s.fill(FillRule::NonZero, I, Color{1, 0.8f, 0.2f, 1}, std::nullopt,
                        Rect{30, y - 4, 80, y + 14});
                 s.pop_layer();
             }
             s.pop_layer();
         }
         // Five overlapping sibling layers, each moved by (4, 8) at its top left corner, stacked
         // over one another.
         for (int k = 0; k < 5; ++k) {
             s.push_layer({}, 0.6f, I,
                          Rect{104.0 + k * 4, 10.0 + k * 8, 150.0 + k * 2, 60.0 + k * 5});
             s.fill(FillRule::NonZero, I, Color{0.9f, 0.2f * k, 0.3f, 0.8f}, std::nullopt,
                    geom::Ellipse::circle({125.0 + k * 3, 35.0 + k * 6}, 18));
             s.pop_layer();
         }
     }},
    {"shadows",
     [](Scene& s) {
         s.draw_blurred_rounded_rect(I, Rect{10, 10, 60, 40}, Color{0, 0, 0, 0.6f}, 6, 4);
         s.draw_blurred_rounded_rect(I, Rect{80, 8, 110, 70}, Color{0.2f, 0, 0.6f, 0.8f}, 12, 2);
         // The rotation by 0.5 about the rectangle's centre, then the move to (130, 50), makes its
         // blurred edges run slanted across pixels.
         s.draw_blurred_rounded_rect(Affine::translate(130, 50) * Affine::rotate(0.5),
                                     Rect{-12, -8, 12, 8}, Color{0, 0.3f, 0, 1}, 3, 5);
         s.draw_blurred_rounded_rect(I, Rect{20, 60, 60, 80}, Color{1, 0.5f, 0, 1}, 0, 1.5);
     }},
};

class MatchesReference : public ::testing::TestWithParam<Case> {};

// Every case is checked twice: over the transparent base and over an opaque warm one, so results
// are compared both with and without something under them.
TEST_P(MatchesReference, OnTheDevice) {
    Scene s;
    GetParam().draw(s);
    EXPECT_TRUE(matches_reference(s, 160, 90));
    EXPECT_TRUE(matches_reference(s, 160, 90, Color{0.95f, 0.93f, 0.9f, 1}));
}

// Test names take the case names, which hold only letters and underscores.
INSTANTIATE_TEST_SUITE_P(Features, MatchesReference, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& i) {
                             return std::string(i.param.name);
                         });

// Exact area of a polygon inside the unit pixel at (px, py) (Sutherland-Hodgman).
double pixel_area(std::vector<geom::Point> poly, int px, int py) {
    // One Sutherland-Hodgman pass against one half-plane: for each edge a to b, b is kept when
    // inside, with the crossing first when the edge enters; a leaving edge adds only its crossing.
    // Four passes, one per pixel side, leave the polygon's part within the pixel.
    auto clip = [](const std::vector<geom::Point>& in, auto inside, auto cross) {
        std::vector<geom::Point> out;
        for (std::size_t i = 0; i < in.size(); ++i) {
            const geom::Point a = in[i], b = in[(i + 1) % in.size()];
            if (inside(b)) {
                if (!inside(a)) out.push_back(cross(a, b));
                out.push_back(b);
            } else if (inside(a)) {
                out.push_back(cross(a, b));
            }
        }
        return out;
    };
    // The crossing with the vertical line at x; it is only needed when a and b lie on different
    // sides, so b.x differs from a.x there.
    auto at_x = [](double x) {
        return [x](geom::Point a, geom::Point b) {
            return geom::Point{x, a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y)};
        };
    };
    auto at_y = [](double y) {
        return [y](geom::Point a, geom::Point b) {
            return geom::Point{a.x + (y - a.y) / (b.y - a.y) * (b.x - a.x), y};
        };
    };
    poly = clip(
        poly, [&](geom::Point p) { return p.x >= px; }, at_x(px));
    poly = clip(
        poly, [&](geom::Point p) { return p.x <= px + 1; }, at_x(px + 1));
    poly = clip(
        poly, [&](geom::Point p) { return p.y >= py; }, at_y(py));
    poly = clip(
        poly, [&](geom::Point p) { return p.y <= py + 1; }, at_y(py + 1));
    // The shoelace formula; fabs makes the result the same for either winding order. An empty
    // polygon gives 0, a pixel wholly inside gives 1.
    double a = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const geom::Point p = poly[i], q = poly[(i + 1) % poly.size()];
        a += p.x * q.y - q.x * p.y;
    }
    return std::fabs(a) * 0.5;
}

TEST(GpuCoverage, EdgePixelsCarryTheExactCoveredArea) {
    // Convex polygons: a sliver, a rotated square crossing tile borders, a wide triangle.
    const std::vector<std::vector<geom::Point>> polys = {
        {{2.3, 3.1}, {61.7, 9.4}, {2.9, 5.2}},
        {{30, 2.5}, {47.3, 19.8}, {30, 37.1}, {12.7, 19.8}},
        {{3.5, 38.2}, {62.1, 24.6}, {50.4, 39.9}},
    };
    for (const auto& poly : polys) {
        BezPath p;
        p.move_to(poly[0]);
        for (std::size_t i = 1; i < poly.size(); ++i) p.line_to(poly[i]);
        p.close_path();
        Scene s;
        // Opaque white over a transparent base, so the alpha of each pixel is its coverage scaled
        // to 255.
        s.fill(FillRule::NonZero, I, Color{1, 1, 1, 1}, std::nullopt, p);
        const auto got = testing_gpu::render(s, 64, 40, CLEAR);
        double worst = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 64; ++x) {
                const double want = pixel_area(poly, x, y);
                // Every pixel is compared, including those away from the polygon, where the exact
                // area is 0.
                worst = std::max(worst,
                                 std::fabs(got[(std::size_t(y) * 64 + x) * 4 + 3] / 255.0 - want));
            }
        // Exact up to 8-bit rounding, well inside the 1/16 allowed.
        EXPECT_LE(worst, 1.0 / 255.0 + 1e-6) << poly[0].x;
    }
}

// The canvas is 420 × 300, so the slab, the star of radius 130 and the stroked frame each span
// hundreds of pixels.
TEST(GpuCoverage, LargePathsAndManySmallOnesMatchTheReference) {
    // Paths too large to be one mask each (their boxes and rows of edge tiles drawn apart),
    // a clip layer blending over them, and enough small paths to be covered on several
    // threads. Outlines are straight, so that both renderers cut them alike.
    Scene s;
    BezPath slab;
    slab.move_to({10.3, 8.6});
    slab.line_to({390.2, 20.1});
    slab.line_to({380.7, 250.4});
    slab.line_to({15.5, 240.9});
    slab.close_path();
    s.fill(FillRule::NonZero, I, Color{0.2f, 0.5f, 0.8f, 1}, std::nullopt, slab);
    BezPath star;
    for (int k = 0; k < 5; ++k) {
        const double a = -std::numbers::pi / 2 + k * 4 * std::numbers::pi / 5;
        const geom::Point q{200 + 130 * std::cos(a), 140 + 130 * std::sin(a)};
        if (k == 0)
            star.move_to(q);
        else
            star.line_to(q);
    }
    star.close_path();
    s.fill(FillRule::EvenOdd, I, Color{0.9f, 0.6f, 0.1f, 0.8f}, std::nullopt, star);
    StrokeStyle wide;
    wide.width = 7.5;
    wide.join = Join::Miter;
    s.stroke(wide, I, Color{0.1f, 0.1f, 0.1f, 0.9f}, std::nullopt,
             Rect{30.5, 25.25, 370.5, 270.75});
    s.push_layer({Mix::Screen, Compose::SrcOver}, 1.0f, I, Rect{60.5, 40.25, 330.75, 260.5});
    // Three hundred diamonds on a 20 × 15 grid, 19.1 apart across and 18.3 down, with radii from
    // 4.5 to 8.5; diamond 21, for instance, sits at (39.1, 33.3) with r = 5.5. Each is shorter
    // below (0.8 r) than above.
    for (int k = 0; k < 300; ++k) {
        const double x = 20 + (k % 20) * 19.1, y = 15 + (k / 20) * 18.3;
        const double r = 4.5 + (k % 5);
        BezPath diamond;
        diamond.move_to({x, y - r});
        diamond.line_to({x + r, y});
        diamond.line_to({x, y + r * 0.8});
        diamond.line_to({x - r, y});
        diamond.close_path();
        s.fill(FillRule::NonZero, I, Color{float(k % 7) / 7, 0.3f, float(k % 3) / 3, 0.9f},
               std::nullopt, diamond);
    }
    s.pop_layer();
    EXPECT_TRUE(matches_reference(s, 420, 300));
}

TEST(GpuRenderer, RefusesTargetsItCannotDrawInto) {
    Scene s;
    s.fill(FillRule::NonZero, I, Color{1, 0, 0, 1}, std::nullopt, Rect{0, 0, 4, 4});
    GpuRenderer* r = testing_gpu::renderer();
    ASSERT_TRUE(r);
    gpu::Texture t = testing_gpu::target(8, 8);
    // A zero width, and a width or a height one past the 8 × 8 texture, are each refused as an
    // invalid target.
    for (auto [w, h] : {std::pair{0u, 8u}, {9u, 8u}, {8u, 9u}}) {
        auto res = r->render(s, t.create_view(), w, h, CLEAR);
        ASSERT_FALSE(res.has_value());
        EXPECT_EQ(res.error().kind, RasterErrorKind::InvalidTarget);
    }
    gpu::Texture mask = testing_gpu::target(8, 8, gpu::TextureFormat::R8Unorm);
    auto res = r->render(s, mask.create_view(), 8, 8, CLEAR);
    ASSERT_FALSE(res.has_value());
    // The text of the message is checked as well as its kind.
    EXPECT_EQ(res.error().message(), "destino de dibujo no válido: formato r8unorm");
}

TEST(GpuRenderer, DrawsIntoBgraTargetsAndOnlyWithinTheSize) {
    Scene s;
    s.fill(FillRule::NonZero, I, Color{1, 0.5f, 0, 1}, std::nullopt, Rect{0, 0, 3, 2});
    GpuRenderer* r = testing_gpu::renderer();
    ASSERT_TRUE(r);
    gpu::Texture t = testing_gpu::target(8, 4, gpu::TextureFormat::Bgra8Unorm);
    // Only 6 of the texture's 8 columns are drawn, over an opaque blue base.
    ASSERT_TRUE(r->render(s, t.create_view(), 6, 4, Color{0, 0, 1, 1}).has_value());
    const auto px = testing_gpu::read_back(t);
    auto at = [&](int x, int y) {
        const std::uint8_t* p = &px[(std::size_t(y) * 8 + x) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    // Stored in blue, green, red, alpha order: green 0.5 gives 128, since 127.5 rounds up.
    EXPECT_EQ(at(1, 1), (std::array<int, 4>{0, 128, 255, 255}));  // B, G, R, A
    EXPECT_EQ(at(5, 3), (std::array<int, 4>{255, 0, 0, 255}));    // the base
    // Column 7 lies past the rendered width of 6 and reads back as zeros.
    EXPECT_EQ(at(7, 0), (std::array<int, 4>{0, 0, 0, 0}));        // outside the size
}

TEST(GpuRenderer, UnreadableFontAndImageAreReportedAfterDrawingTheRest) {
    GlyphRun run;
    // Four bytes that cannot be read as a font: the glyph is reported, and the red square drawn
    // after it must still appear.
    run.font = Font{Blob::from_vector({1, 2, 3, 4}), 0};
    const Glyph g[] = {{5, 2.0f, 10.0f}};
    Scene s;
    s.draw_glyphs(run, g);
    s.fill(FillRule::NonZero, I, Color{1, 0, 0, 1}, std::nullopt, Rect{0, 0, 4, 4});
    std::optional<RasterError> e;
    auto px = testing_gpu::render(s, 8, 8, CLEAR, &e);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, RasterErrorKind::UnreadableFont);
    // Byte 0 is the red channel of pixel (0, 0), inside the red square.
    EXPECT_EQ(px[0], 255);

    Image bad;
    // A 4 × 4 RGBA image needs 64 bytes; three cannot be read, while the blue square after it is
    // still drawn (byte 2 is pixel (0, 0)'s blue).
    bad.data = Blob::from_vector({1, 2, 3});
    bad.width = 4;
    bad.height = 4;
    Scene t;
    t.fill(FillRule::NonZero, I, bad, std::nullopt, Rect{0, 0, 8, 8});
    t.fill(FillRule::NonZero, I, Color{0, 0, 1, 1}, std::nullopt, Rect{0, 0, 2, 2});
    px = testing_gpu::render(t, 8, 8, CLEAR, &e);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, RasterErrorKind::UnreadableImage);
    EXPECT_EQ(px[2], 255);

    // An image larger than the device's image atlas is refused, not cut.
    Scene big;
    // A 2 × 3000 image is refused as too large rather than drawn in part.
    big.fill(FillRule::NonZero, I, pattern(2, 3000), std::nullopt, Rect{0, 0, 8, 8});
    testing_gpu::render(big, 8, 8, CLEAR, &e);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, RasterErrorKind::TooLarge);
}

TEST(GpuRenderer, FullGlyphAtlasStartsAgainWithWhatTheFrameNeeds) {
    static const Font font = dejavu();
    // Large glyphs at many sizes fill the atlas within a few frames.
    for (int frame = 0; frame < 6; ++frame) {
        Scene s;
        for (int k = 0; k < 12; ++k) {
            GlyphRun run;
            run.font = font;
            // frame * 12 + k gives 72 different sizes from 60 to 131 over the six frames, two
            // glyphs each, so the atlas is refilled along the way.
            run.font_size = 60.0f + float(frame * 12 + k);
            run.transform = Affine::translate(k * 12.0, 100);
            s.draw_glyphs(run, text(font, "Wm", run.font_size));
        }
        // Only the last frame is compared, after the atlas has had to start again; earlier frames
        // only fill it.
        if (frame == 5)
            EXPECT_TRUE(matches_reference(s, 160, 120));
        else
            testing_gpu::render(s, 160, 120, CLEAR);
    }
}

TEST(GpuCoverage, LargeCurvesMatchTheReference) {
    // Wide arcs are where flattening shows: a chord's sag grows with the radius, so both
    // renderers must cut curves finely in device space, also under a scale.
    Scene s;
    s.fill(FillRule::NonZero, I, Color{0.2f, 0.5f, 0.8f, 1}, std::nullopt,
           geom::Ellipse::circle({210, 150}, 130.3));
    s.fill(FillRule::EvenOdd, I, Color{0.9f, 0.6f, 0.1f, 0.8f}, std::nullopt,
           geom::Ellipse{{60, 400}, 380.7, 290.2});
    s.fill(FillRule::NonZero, Affine::translate(300, 40) * Affine::scale(3.5, 2.25),
           Color{0.1f, 0.7f, 0.3f, 1}, std::nullopt, geom::Ellipse::circle({0, 0}, 60));
    StrokeStyle thin;
    thin.width = 1.5;
    s.stroke(thin, I, Color{0.1f, 0.1f, 0.1f, 1}, std::nullopt,
             geom::Ellipse::circle({210, 150}, 245.5));
    StrokeStyle scaled;
    scaled.width = 2;
    s.stroke(scaled, Affine::translate(210, 150) * Affine::scale(4, 3), Color{0.8f, 0, 0.4f, 1},
             std::nullopt, geom::Ellipse::circle({0, 0}, 30));
    // A circle of radius 400 around (420, 300) scaled by 0.5 becomes one of radius 200 around
    // (210, 150), partly past the canvas.
    s.stroke(thin, Affine::scale(0.5), Color{0, 0, 0.6f, 1}, std::nullopt,
             geom::Ellipse::circle({420, 300}, 400));
    EXPECT_TRUE(matches_reference(s, 420, 300));
    EXPECT_TRUE(matches_reference(s, 420, 300, Color{0.95f, 0.93f, 0.9f, 1}));
}

TEST(GpuCoverage, TranslucentLayerMatchesTheReferenceAwayFromEdges) {
    Scene s;
    s.fill(FillRule::NonZero, I, Gradient::linear({0, 0}, {160, 0}, stops3()), std::nullopt,
           Rect{0, 0, 160, 90});
    s.push_layer({}, 0.85f, I, Rect{10, 10, 150, 80});
    s.fill(FillRule::NonZero, I, Color{0.3f, 0.7f, 0.9f, 1}, std::nullopt, Rect{0, 0, 160, 45});
    s.fill(FillRule::NonZero, I, Color{0.9f, 0.2f, 0.1f, 0.6f}, std::nullopt, Rect{0, 45, 160, 90});
    // Translucent content in a translucent layer nested in another: every level rounds.
    s.push_layer({}, 0.85f, I, Rect{20, 20, 140, 70});
    s.fill(FillRule::NonZero, I, Gradient::linear({20, 0}, {140, 0}, stops3()), std::nullopt,
           Rect{20, 20, 140, 70});
    s.fill(FillRule::NonZero, I, Color{0.05f, 0.95f, 0.5f, 0.33f}, std::nullopt,
           Rect{30, 30, 130, 60});
    s.push_layer({}, 0.85f, I, Rect{40, 35, 120, 55});
    s.fill(FillRule::NonZero, I, Color{0.3f, 0.3f, 0.9f, 0.7f}, std::nullopt,
           Rect{40, 35, 120, 55});
    s.pop_layer();
    s.pop_layer();
    s.pop_layer();
    EXPECT_TRUE(matches_reference(s, 160, 90));
    EXPECT_TRUE(matches_reference(s, 160, 90, Color{0.95f, 0.93f, 0.9f, 1}));
}

TEST(GpuCoverage, ClipLayersAtFullOpacityMatchTheReference) {
    // Layers over their parent at full opacity are drawn straight into it where the clip
    // covers wholly: shapes, groups of edge tiles, shadows and nested layers crossing the
    // clip's edges, overlapping there; a pixel-aligned clip with shapes reaching past it; and
    // a layer blended with its backdrop, which must see only its parent's content. Few
    // translucent shapes overlap: each blend into an 8-bit target rounds on its own. A frame
    // before leaves the layer textures full of colour, which the clip's edges must not show.
    Scene before;
    before.push_layer({}, 0.5f, I, Rect{0, 0, 300, 200});
    before.push_layer({}, 0.5f, I, Rect{0, 0, 300, 200});
    before.fill(FillRule::NonZero, I, Color{1, 0, 1, 1}, std::nullopt, Rect{0, 0, 300, 200});
    before.pop_layer();
    before.fill(FillRule::NonZero, I, Color{0, 1, 0, 1}, std::nullopt, Rect{0, 0, 300, 200});
    before.pop_layer();
    (void)testing_gpu::render(before, 300, 200, CLEAR);
    Scene s;
    s.fill(FillRule::NonZero, I, Gradient::linear({0, 0}, {300, 0}, stops3()), std::nullopt,
           Rect{0, 0, 300, 200});
    // A full-opacity layer clipped to a rounded rectangle with fractional sides, so its edges cut
    // through pixels all round.
    s.push_layer(
        {}, 1.0f, I,
        geom::RoundedRect{Rect{10.5, 8.25, 290.3, 190.6}, geom::RoundedRectRadii::uniform(18)});
    // Starts at x = 0, past the clip's left side at 10.5, so the clip's edge crosses the shape.
    s.fill(FillRule::NonZero, I, Color{0.9f, 0.2f, 0.1f, 1}, std::nullopt, Rect{0, 20, 60, 70});
    s.fill(FillRule::NonZero, I, Color{0.1f, 0.3f, 0.9f, 0.6f}, std::nullopt,
           Rect{5.5, 40.5, 45.5, 120.5});
    s.fill(FillRule::NonZero, I, Color{0.2f, 0.8f, 0.3f, 0.7f}, std::nullopt,
           geom::Ellipse::circle({20, 180}, 22));
    BezPath slab;
    slab.move_to({120.3, -5.6});
    slab.line_to({310.2, 20.1});
    slab.line_to({305.7, 150.4});
    slab.line_to({140.5, 110.9});
    slab.close_path();
    // The slab starts above the canvas at y = -5.6 and reaches past the clip's right side at
    // 290.3.
    s.fill(FillRule::NonZero, I, Color{0.6f, 0.4f, 0.8f, 1}, std::nullopt, slab);
    s.draw_blurred_rounded_rect(I, Rect{240, 150, 300, 210}, Color{0, 0, 0, 0.5f}, 6, 4);
    s.push_layer({}, 0.7f, I, Rect{0, 90, 300, 140});
    s.fill(FillRule::NonZero, I, Color{0.95f, 0.8f, 0.1f, 1}, std::nullopt, Rect{0, 95, 300, 135});
    s.fill(FillRule::NonZero, I, Color{0.1f, 0.1f, 0.1f, 0.5f}, std::nullopt,
           geom::Ellipse::circle({280, 115}, 30));
    s.pop_layer();
    // A pixel-aligned clip from (40, 40) to (120, 100); the circle of radius 45 around (80, 70)
    // spans 35 to 125 and 25 to 115, past it on every side.
    s.push_layer({}, 1.0f, I, Rect{40, 40, 120, 100});
    s.fill(FillRule::NonZero, I, Color{0.3f, 0.9f, 0.9f, 0.8f}, std::nullopt,
           geom::Ellipse::circle({80, 70}, 45));
    s.pop_layer();
    s.push_layer({}, 1.0f, I, Rect{150.5, 120, 260, 185.5});
    s.fill(FillRule::NonZero, I, Color{0.8f, 0.5f, 0.2f, 1}, std::nullopt,
           Rect{140, 130, 250, 175});
    // A multiply layer inside a full-opacity clip: its blend must see only the enclosing layer's
    // content, drawn by the rectangle just above.
    s.push_layer({Mix::Multiply, Compose::SrcOver}, 1.0f, I, Rect{170, 110, 280, 190});
    s.fill(FillRule::NonZero, I, Color{0.2f, 0.6f, 0.9f, 0.9f}, std::nullopt,
           Rect{160, 100, 290, 195});
    s.pop_layer();
    s.pop_layer();
    s.pop_layer();
    EXPECT_TRUE(matches_reference(s, 300, 200));
    EXPECT_TRUE(matches_reference(s, 300, 200, Color{0.95f, 0.93f, 0.9f, 1}));
}

TEST(GpuCoverage, StarsWhoseEdgesMeetJustPastAPixelMatchTheReference) {
    // Where two edges running the same way pass through one pixel, its area lies partly on
    // each side of both, and their areas cannot simply be added, even when they cross only in
    // the next tile. Small five-pointed stars, as both fill rules see them.
    Scene s;
    std::uint32_t seed = 7;
    auto next = [&seed] {
        // One linear congruential step modulo 2^32 through unsigned wrap-around; the top 24 bits
        // of the state divided by 2^24 give a double in [0, 1). The fixed seed makes every run
        // draw the same stars.
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    for (int i = 0; i < 120; ++i) {
        // Stars lie in boxes of side 8 to 30 whose corner stays below (280, 180), so the largest
        // still ends inside the 310 × 210 canvas.
        const double x = next() * 280, y = next() * 180, w = 8 + next() * 22;
        BezPath star;
        for (int k = 0; k < 5; ++k) {
            const double a = -std::numbers::pi / 2 + k * 4 * std::numbers::pi / 5;
            // Inscribed in the w × w box at (x, y): centred at (x + w / 2, y + w / 2) with radius
            // w / 2.
            const geom::Point q{x + w / 2 + w / 2 * std::cos(a), y + w / 2 + w / 2 * std::sin(a)};
            if (k == 0)
                star.move_to(q);
            else
                star.line_to(q);
        }
        star.close_path();
        // Odd stars are filled even-odd and even ones non-zero, so each rule meets the same
        // crossing edges.
        s.fill(i % 2 ? FillRule::EvenOdd : FillRule::NonZero, I,
               Color{float(next()), float(next()), float(next()), 1}, std::nullopt, star);
    }
    EXPECT_TRUE(matches_reference(s, 310, 210, Color{0.93f, 0.94f, 0.95f, 1}));
}

TEST(GpuRenderer, MasksThatOutgrowTheirTextureAreReadFromTheNewOne) {
    // A renderer of its own, so that its mask texture starts small: a frame with few masks,
    // then one whose masks need a larger texture, with the same layers and tables as before.
    testing_gpu::Device* d = testing_gpu::device();
    ASSERT_NE(d, nullptr);
    // A renderer made here rather than the shared one, so that its mask texture starts with what
    // the first frame needs.
    auto made = GpuRenderer::create(d->device, d->queue);
    ASSERT_TRUE(made.has_value());
    GpuRenderer& r = *made;
    auto draw = [&](const Scene& s) {
        gpu::Texture t = testing_gpu::target(300, 200);
        EXPECT_TRUE(r.render(s, t.create_view(), 300, 200, Color{1, 1, 1, 1}).has_value());
        return testing_gpu::read_back(t);
    };
    Scene few;
    few.push_layer({}, 0.5f, I, Rect{0, 0, 300, 200});
    few.fill(FillRule::NonZero, I, Color{0.2f, 0.4f, 0.8f, 1}, std::nullopt,
             geom::Ellipse::circle({50, 50}, 20));
    few.pop_layer();
    (void)draw(few);
    Scene many;
    many.push_layer({}, 0.5f, I, Rect{0, 0, 300, 200});
    // Sixty circles of radius 60, 29 apart across and 32 down, overlap heavily and together need
    // far more mask space than the single circle of the first frame.
    for (int k = 0; k < 60; ++k)
        many.fill(FillRule::NonZero, I, Color{float(k % 5) / 5, 0.4f, 0.8f, 1}, std::nullopt,
                  geom::Ellipse::circle({20.5 + (k % 10) * 29, 20.5 + (k / 10) * 32}, 60));
    many.pop_layer();
    const auto got = draw(many);
    const auto want = reference(many, 300, 200, Color{1, 1, 1, 1});
    int worst = 0;
    // Every byte is compared, alpha included, with the edge tolerance everywhere.
    for (std::size_t i = 0; i < got.size(); ++i)
        worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
    EXPECT_LE(worst, 16);
}

}  // namespace
}  // namespace platform::vector
