// Renders a sample of text through the scene and its rasteriser into text-sample.png in the
// build tree, then reads the file back and checks that ink lies where the line boxes say.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "orvane_text/draw.hpp"
#include "orvane_text/typesetter.hpp"
#include "platform_vector/rasteriser.hpp"

namespace ot = orvane_text;
namespace rt = platform::richtext;
namespace pv = platform::vector;

namespace {

constexpr int W = 640;
constexpr int H = 600;
constexpr const char* FILE_NAME = "text-sample.png";

struct Placed {
    std::string what;
    ot::Layout layout;
    double x, y;
    std::optional<float> container;  // the width the block was aligned in
    bool justified = false;
};

const char* PARAGRAPH =
    "Reunida la asamblea en sesión ordinaria, se leyó el acta anterior, se deliberó sobre cada "
    "punto del orden del día y se votó la propuesta de la junta, que quedó aprobada por amplia "
    "mayoría de los miembros presentes.";

std::vector<Placed> compose(ot::Typesetter& ts) {
    std::vector<Placed> out;
    double y = 12;
    const ot::Color black{0, 0, 0, 1};
    for (float size : {12.0f, 16.0f, 24.0f, 36.0f}) {
        const std::string text = "Velmora Inter " + std::to_string(static_cast<int>(size)) + " px";
        out.push_back({text,
                       ts.layout(text, size, {}, ot::TextAlign::Start, 1.2f, false, {}, 400, false,
                                 false, 0, 0),
                       16, y, std::nullopt});
        y += out.back().layout.height + 6;
    }
    ot::TextParams p;
    p.size = 14;
    p.max_width = 600;
    p.align = ot::TextAlign::Justify;
    out.push_back({"paragraph", ts.layout_inner(PARAGRAPH, p), 16, y + 4, 600.0f, true});
    y += out.back().layout.height + 14;
    // Greek and Cyrillic, and a chess king that Inter lacks: it comes from DejaVu Sans, the
    // fallback of the Common script.
    out.push_back({"scripts",
                   ts.layout("Ελληνικά Русский ♔", 22, {}, ot::TextAlign::Start, 1.2f, false, {},
                             400, false, false, 0, 0),
                   16, y, std::nullopt});
    y += out.back().layout.height + 6;
    out.push_back({"emoji",
                   ts.layout("Acta 😀 firmada", 24, {}, ot::TextAlign::Start, 1.2f, false, {}, 400,
                             false, false, 0, 0),
                   16, y, std::nullopt});
    y += out.back().layout.height + 6;
    const std::string deco = "subrayado y tachado";
    ot::TextSpan under;
    under.range = {0, 9};
    under.underline = true;
    ot::TextSpan strike;
    strike.range = {12, deco.size()};
    strike.strikethrough = true;
    strike.color = ot::Color{0.6f, 0, 0, 1};
    out.push_back(
        {"decorations",
         ts.layout_spans(deco, 22, black, 400, 1.2f, false, {}, false, false,
                         std::vector<ot::TextSpan>{under, strike}, {}, ot::TextAlign::Start),
         16, y, std::nullopt});
    return out;
}

// Renders the sample and writes it (atomically, so concurrent tests never read half a file).
std::vector<Placed> write_sample() {
    static ot::Typesetter ts;
    auto placed = compose(ts);
    pv::Scene scene;
    for (const auto& p : placed) {
        if (p.what == "decorations") {
            ot::draw_layout_runs(scene, p.layout, p.x, p.y);
        } else {
            ot::draw_layout(scene, p.layout, ot::Color{0, 0, 0, 1}, p.x, p.y);
        }
    }
    cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    cairo_surface_flush(surf);
    pv::RasterTarget target{cairo_image_surface_get_data(surf), W, H,
                            static_cast<std::size_t>(cairo_image_surface_get_stride(surf)),
                            pv::PixelOrder::Bgra};
    pv::Rasteriser r;
    auto res = r.render(scene, target, pv::Color{1, 1, 1, 1});
    EXPECT_TRUE(res.has_value()) << (res ? "" : res.error().message());
    cairo_surface_mark_dirty(surf);
    const std::string tmp = std::string(FILE_NAME) + "." + std::to_string(getpid());
    EXPECT_EQ(cairo_surface_write_to_png(surf, tmp.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surf);
    EXPECT_EQ(std::rename(tmp.c_str(), FILE_NAME), 0);
    return placed;
}

struct Png {
    cairo_surface_t* s = nullptr;
    ~Png() {
        if (s) cairo_surface_destroy(s);
    }
    // Ink: a pixel clearly darker or more coloured than the white background.
    bool ink(int x, int y) const {
        const unsigned char* d = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* p = d + y * stride + x * 4;
        return p[0] < 160 || p[1] < 160 || p[2] < 160;
    }
};

// The scene rasterised over white into w x h RGBA pixels.
std::vector<std::uint8_t> rgba_of(const pv::Scene& scene, int w, int h) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    pv::Rasteriser r;
    const auto res = r.render(
        scene,
        pv::RasterTarget{px.data(), static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                         static_cast<std::size_t>(w) * 4, pv::PixelOrder::Rgba},
        pv::Color{1, 1, 1, 1});
    EXPECT_TRUE(res.has_value()) << (res ? "" : res.error().message());
    return px;
}

}  // namespace

TEST(TextSample, WritesThePng) {
    const auto placed = write_sample();
    Png png{cairo_image_surface_create_from_png(FILE_NAME)};
    ASSERT_EQ(cairo_surface_status(png.s), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png.s), W);
    EXPECT_EQ(cairo_image_surface_get_height(png.s), H);
    // Every glyph was found in some font, and the king came from another font than the
    // Greek word before it.
    for (const auto& p : placed) {
        for (const auto& line : p.layout.lines) {
            for (const auto& run : line.runs) {
                for (const auto& g : run.glyphs) EXPECT_NE(g.id, 0u) << p.what;
            }
        }
    }
    const auto& scripts = placed[5].layout.lines.at(0).runs;
    ASSERT_GE(scripts.size(), 2u);
    EXPECT_FALSE(scripts.front().font == scripts.back().font);
    EXPECT_EQ(placed[4].layout.lines.size() > 2, true);
}

TEST(TextSample, InkLiesWhereTheLineBoxesSay) {
    const auto placed = write_sample();
    Png png{cairo_image_surface_create_from_png(FILE_NAME)};
    ASSERT_EQ(cairo_surface_status(png.s), CAIRO_STATUS_SUCCESS);
    std::vector<std::vector<bool>> covered(H, std::vector<bool>(W, false));
    constexpr int SLACK = 3;  // antialiasing and side bearings
    for (const auto& p : placed) {
        for (std::size_t i = 0; i < p.layout.lines.size(); ++i) {
            const auto& line = p.layout.lines[i];
            const int x0 = static_cast<int>(p.x + line.offset);
            // A justified line (all but the last) is stretched to the container's edge.
            const bool stretched = p.justified && i + 1 < p.layout.lines.size();
            const int x1 =
                static_cast<int>(stretched ? p.x + *p.container : p.x + line.offset + line.advance);
            const int y0 = static_cast<int>(p.y + line.top);
            const int y1 = static_cast<int>(p.y + line.top + line.line_height);
            int ink_left = W, ink_right = -1, count = 0;
            for (int y = std::max(0, y0); y < std::min(H, y1); ++y) {
                for (int x = std::max(0, x0 - SLACK); x < std::min(W, x1 + SLACK); ++x) {
                    covered[y][x] = true;
                    if (!png.ink(x, y)) continue;
                    ++count;
                    ink_left = std::min(ink_left, x);
                    ink_right = std::max(ink_right, x);
                }
            }
            SCOPED_TRACE(p.what + " line " + std::to_string(i));
            EXPECT_GT(count, 20);
            // The ink spans the line: it starts at the line's offset and ends at its advance
            // (or, justified, at the container's edge).
            EXPECT_NEAR(ink_left, x0, SLACK + 1);
            EXPECT_NEAR(ink_right, x1, SLACK + 2);
        }
    }
    // Nothing is drawn outside the boxes.
    int stray = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            if (!covered[y][x] && png.ink(x, y)) ++stray;
        }
    }
    EXPECT_EQ(stray, 0);
}

TEST(TextSample, RunsAreDrawnInTheirOwnColours) {
    static ot::Typesetter ts;
    const std::string text = "rojo azul";
    const std::vector<ot::ColoredRun> runs = {{0, 4, ot::Color{1, 0, 0, 1}},
                                              {5, 9, ot::Color{0, 0, 1, 1}}};
    const auto l = ts.layout_runs(text, 32, ot::Color{0, 0, 0, 1}, runs, ot::TextAlign::Start, 1.2f,
                                  700, true, false, {});
    pv::Scene scene;
    ot::draw_layout_runs_xf(scene, l, platform::geom::Affine::translate(4, 4));
    const int w = static_cast<int>(l.width) + 8, h = static_cast<int>(l.height) + 8;
    const std::vector<std::uint8_t> px = rgba_of(scene, w, h);
    // Count strongly red and strongly blue pixels left and right of the blank.
    const float split = 4 + rt::caret_at(l, 5).x;
    int red_left = 0, blue_left = 0, red_right = 0, blue_right = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            const bool red = p[0] > 200 && p[1] < 80 && p[2] < 80;
            const bool blue = p[2] > 200 && p[0] < 80 && p[1] < 80;
            (x < split ? red_left : red_right) += red;
            (x < split ? blue_left : blue_right) += blue;
        }
    }
    EXPECT_GT(red_left, 50);
    EXPECT_GT(blue_right, 50);
    EXPECT_EQ(blue_left, 0);
    EXPECT_EQ(red_right, 0);
}

// The block's layout is drawn with its origin at the block's position, in the block's colour.
TEST(TextSample, BlockIsDrawnAtItsPosition) {
    static ot::Typesetter ts;
    ot::TextBlock block;
    block.text = "Acta";
    block.size = 24;
    block.color = ot::Color{0, 0, 1, 1};
    constexpr int w = 160, h = 100;
    struct Ink {
        int left = w, top = h, right = -1, bottom = -1, blue = 0, other = 0;
    };
    const auto ink_at = [&](platform::geom::Point at) {
        block.position = at;
        pv::Scene scene;
        ot::draw_block(scene, ts, block);
        const std::vector<std::uint8_t> px = rgba_of(scene, w, h);
        Ink ink;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
                if (p[0] > 240 && p[1] > 240 && p[2] > 240) continue;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                // Over white, blue ink keeps the blue channel and loses red and green alike.
                (p[2] > 240 && p[0] == p[1] ? ink.blue : ink.other) += 1;
            }
        }
        return ink;
    };
    const Ink near = ink_at({10, 8});
    const Ink far = ink_at({47, 29});
    ASSERT_GT(near.right, near.left);
    EXPECT_NEAR(near.left, 10, 3);  // the first glyph's side bearing
    EXPECT_GE(near.top, 8);
    EXPECT_LT(near.bottom, 8 + static_cast<int>(ot::measure(ts, block).height));
    // The same ink, moved by the difference of the positions.
    EXPECT_EQ(far.left - near.left, 37);
    EXPECT_EQ(far.right - near.right, 37);
    EXPECT_EQ(far.top - near.top, 21);
    EXPECT_EQ(far.bottom - near.bottom, 21);
    EXPECT_EQ(far.blue, near.blue);
    EXPECT_GT(near.blue, 50);
    EXPECT_EQ(near.other, 0);
}
