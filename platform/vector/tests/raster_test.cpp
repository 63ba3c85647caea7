#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gpu_support.hpp"
#include "platform_vector/rasteriser.hpp"
#include "platform_vector/scene.hpp"

namespace platform::vector {
namespace {

using geom::Affine;
using geom::BezPath;
using geom::FillRule;
using geom::Rect;
using Rgba = std::array<int, 4>;

const Color RED{1, 0, 0, 1};
const Color BLUE{0, 0, 1, 1};
const Color WHITE{1, 1, 1, 1};
const Color CLEAR{0, 0, 0, 0};

struct Canvas {
    int w, h;
    std::vector<std::uint8_t> px;
    Canvas(int width, int height) : w(width), h(height), px(std::size_t(width) * height * 4) {}
    Rgba at(int x, int y) const {
        const std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    RasterTarget target() {
        return {px.data(), std::uint32_t(w), std::uint32_t(h), std::size_t(w) * 4,
                PixelOrder::Rgba};
    }
};

// Every scene test below runs on the cairo reference and on the GPU renderer.
enum class Backend { Cairo, Gpu };
Backend backend = Backend::Cairo;

class Raster : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override { backend = GetParam(); }
};

Canvas render(const Scene& s, int w, int h, Color base = CLEAR) {
    Canvas c(w, h);
    if (backend == Backend::Gpu) {
        c.px = testing_gpu::render(s, w, h, base);
        return c;
    }
    Rasteriser r;
    auto res = r.render(s, c.target(), base);
    EXPECT_TRUE(res.has_value()) << (res ? "" : res.error().message());
    return c;
}

// Premultiplied 8-bit value of floats, the way the tables below are written.
Rgba pm(double r, double g, double b, double a) {
    auto q = [](double v) { return int(std::lround(v * 255.0)); };
    return {q(r), q(g), q(b), q(a)};
}

::testing::AssertionResult near(Rgba got, Rgba want, int tol = 2) {
    for (int i = 0; i < 4; ++i)
        if (std::abs(got[i] - want[i]) > tol)
            return ::testing::AssertionFailure()
                   << "got (" << got[0] << "," << got[1] << "," << got[2] << "," << got[3]
                   << ") want (" << want[0] << "," << want[1] << "," << want[2] << "," << want[3]
                   << ")";
    return ::testing::AssertionSuccess();
}

const Affine I = Affine::identity();

TEST_P(Raster, FillRulesOnNestedSquares) {
    BezPath p = geom::to_path(Rect{0, 0, 16, 16});
    p.extend(geom::to_path(Rect{4, 4, 12, 12}));  // same direction: winding 2 inside
    Scene nz, eo;
    nz.fill(FillRule::NonZero, I, RED, std::nullopt, p);
    eo.fill(FillRule::EvenOdd, I, RED, std::nullopt, p);
    const Canvas a = render(nz, 16, 16), b = render(eo, 16, 16);
    EXPECT_EQ(a.at(8, 8), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(b.at(8, 8), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(a.at(1, 1), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(b.at(1, 1), (Rgba{255, 0, 0, 255}));
}

TEST_P(Raster, TranslucentFillOverBaseIsPremultipliedSourceOver) {
    Scene s;
    s.fill(FillRule::NonZero, I, Color{0, 0, 1, 0.5f}, std::nullopt, Rect{0, 0, 4, 4});
    EXPECT_TRUE(near(render(s, 4, 4).at(1, 1), pm(0, 0, 0.5, 0.5), 1));
    // Over opaque white: 0.5·blue + 0.5·white.
    EXPECT_TRUE(near(render(s, 4, 4, WHITE).at(1, 1), pm(0.5, 0.5, 1, 1), 1));
    // Outside the shape the base colour stays.
    EXPECT_TRUE(near(render(s, 8, 8, Color{0, 1, 0, 0.5f}).at(6, 6), pm(0, 0.5, 0, 0.5), 1));
}

TEST_P(Raster, StrokeCoversTheOutlineOnly) {
    Scene s;
    StrokeStyle st;
    st.width = 2.0;
    st.join = Join::Miter;
    s.stroke(st, I, RED, std::nullopt, Rect{3, 3, 13, 13});
    const Canvas c = render(s, 16, 16);
    EXPECT_EQ(c.at(2, 8), (Rgba{255, 0, 0, 255}));  // x in [2, 4)
    EXPECT_EQ(c.at(3, 8), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(c.at(8, 8), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(c.at(0, 8), (Rgba{0, 0, 0, 0}));
    // A transform scales the width with the shape.
    Scene t;
    t.stroke(st, Affine::scale(2.0), RED, std::nullopt, Rect{2, 2, 6, 6});
    const Canvas d = render(t, 16, 16);
    EXPECT_EQ(d.at(3, 8), (Rgba{255, 0, 0, 255}));  // x in [2, 6)
    EXPECT_EQ(d.at(8, 8), (Rgba{0, 0, 0, 0}));
}

std::vector<ColorStop> red_to_blue() {
    return {{0.0f, RED}, {1.0f, BLUE}};
}

TEST_P(Raster, LinearGradientWithExtendModesAndBrushTransform) {
    struct Case {
        Extend extend;
        int x;
        double t;  // expected position on the ramp
    };
    const Case cases[] = {
        {Extend::Pad, 4, 0.45},      {Extend::Pad, 15, 1.0},     {Extend::Repeat, 14, 0.45},
        {Extend::Reflect, 14, 0.55}, {Extend::Reflect, 2, 0.25},
    };
    for (const Case& c : cases) {
        Gradient g = Gradient::linear({0, 0}, {10, 0}, red_to_blue());
        g.extend = c.extend;
        Scene s;
        s.fill(FillRule::NonZero, I, g, std::nullopt, Rect{0, 0, 20, 2});
        EXPECT_TRUE(near(render(s, 20, 2).at(c.x, 0), pm(1 - c.t, 0, c.t, 1), 3))
            << int(c.extend) << " x=" << c.x;
    }
    // The unit gradient mapped onto the box by a brush transform draws the same.
    Scene a, b;
    a.fill(FillRule::NonZero, I, Gradient::linear({0, 0}, {10, 0}, red_to_blue()), std::nullopt,
           Rect{0, 0, 10, 2});
    b.fill(FillRule::NonZero, Affine::translate(5, 0),
           Gradient::linear({0, 0}, {1, 0}, red_to_blue()),
           Affine::translate(-5, 0) * Affine::scale(10, 1), Rect{-5, 0, 5, 2});
    EXPECT_EQ(render(a, 10, 2).px, render(b, 10, 2).px);
}

TEST_P(Raster, RadialGradientGoesOutFromTheCentre) {
    Scene s;
    s.fill(FillRule::NonZero, I, Gradient::radial({10, 10}, 10.0f, red_to_blue()), std::nullopt,
           Rect{0, 0, 20, 20});
    const Canvas c = render(s, 20, 20);
    // Pixel centre (15.5, 10.5): distance sqrt(5.5² + 0.5²) = 5.52.
    const double t = std::hypot(5.5, 0.5) / 10.0;
    EXPECT_TRUE(near(c.at(15, 10), pm(1 - t, 0, t, 1), 3));
    EXPECT_TRUE(near(c.at(0, 0), pm(0, 0, 1, 1), 1));  // padded beyond the radius
}

TEST_P(Raster, SweepGradientTurnsClockwiseOnScreen) {
    Scene s;
    s.fill(FillRule::NonZero, I, Gradient::sweep({10, 10}, 0.0f, float(2 * M_PI), red_to_blue()),
           std::nullopt, Rect{0, 0, 20, 20});
    const Canvas c = render(s, 20, 20);
    // Pixel centres straight below, left and above the centre: a quarter, half, three quarters.
    auto t_at = [](double x, double y) {
        double a = std::atan2(y - 10, x - 10);
        if (a < 0) a += 2 * M_PI;
        return a / (2 * M_PI);
    };
    for (auto [x, y] : {std::pair{10, 17}, {2, 10}, {10, 2}, {17, 12}}) {
        const double t = t_at(x + 0.5, y + 0.5);
        EXPECT_TRUE(near(c.at(x, y), pm(1 - t, 0, t, 1), 3)) << x << "," << y;
    }
    // Only the shape is painted.
    Scene clip;
    clip.fill(FillRule::NonZero, I, Gradient::sweep({10, 10}, 0.0f, 6.28f, red_to_blue()),
              std::nullopt, Rect{0, 0, 5, 5});
    EXPECT_EQ(render(clip, 20, 20).at(10, 10), (Rgba{0, 0, 0, 0}));
    // A quarter-turn sweep continues past its end angle by its extend mode.
    for (Extend ext : {Extend::Pad, Extend::Repeat, Extend::Reflect}) {
        Gradient g = Gradient::sweep({10, 10}, 0.0f, float(M_PI / 2), red_to_blue());
        g.extend = ext;
        Scene q;
        q.fill(FillRule::NonZero, I, g, std::nullopt, Rect{0, 0, 20, 20});
        const double raw = t_at(4.5, 16.5) * 4.0;  // about 1.45 quarter turns
        const double t = ext == Extend::Pad ? 1.0 : ext == Extend::Repeat ? raw - 1.0 : 2.0 - raw;
        EXPECT_TRUE(near(render(q, 20, 20).at(4, 16), pm(1 - t, 0, t, 1), 3)) << int(ext);
    }
    // Stops given out of order are taken in offset order, as for the other kinds.
    Scene shuffled;
    shuffled.fill(FillRule::NonZero, I,
                  Gradient::sweep({10, 10}, 0.0f, float(2 * M_PI), {{1.0f, BLUE}, {0.0f, RED}}),
                  std::nullopt, Rect{0, 0, 20, 20});
    EXPECT_EQ(render(shuffled, 20, 20).px, c.px);
}

Image image_2x2(Extend x, Extend y) {
    // red, green / blue, white
    std::vector<std::uint8_t> px = {255, 0, 0,   255, 0,   255, 0,   255,
                                    0,   0, 255, 255, 255, 255, 255, 255};
    Image img;
    img.data = Blob::from_vector(std::move(px));
    img.width = 2;
    img.height = 2;
    img.x_extend = x;
    img.y_extend = y;
    img.quality = ImageQuality::Low;
    return img;
}

TEST_P(Raster, ImageExtendModesPerAxis) {
    const Rgba R{255, 0, 0, 255}, G{0, 255, 0, 255}, B{0, 0, 255, 255}, W{255, 255, 255, 255};
    struct Case {
        Extend x, y;
        int px, py;
        Rgba want;
    };
    const Case cases[] = {
        {Extend::Pad, Extend::Pad, 5, 0, G},         {Extend::Pad, Extend::Pad, 5, 5, W},
        {Extend::Repeat, Extend::Repeat, 2, 0, R},   {Extend::Repeat, Extend::Repeat, 3, 2, G},
        {Extend::Reflect, Extend::Reflect, 2, 0, G}, {Extend::Reflect, Extend::Reflect, 3, 3, R},
        {Extend::Repeat, Extend::Pad, 2, 5, B},      {Extend::Pad, Extend::Reflect, 6, 2, W},
    };
    for (const Case& c : cases) {
        Scene s;
        s.fill(FillRule::NonZero, I, image_2x2(c.x, c.y), std::nullopt, Rect{0, 0, 8, 8});
        EXPECT_EQ(render(s, 8, 8).at(c.px, c.py), c.want)
            << int(c.x) << "/" << int(c.y) << " at " << c.px << "," << c.py;
    }
}

TEST_P(Raster, ImageUnderATransformWithAlpha) {
    Image img = image_2x2(Extend::Pad, Extend::Pad);
    img.alpha = 0.5f;
    Scene s;
    // Each image pixel becomes 4×4 screen pixels at (8, 8).
    s.fill(FillRule::NonZero, I, img, Affine::translate(8, 8) * Affine::scale(4),
           Rect{8, 8, 16, 16});
    const Canvas c = render(s, 16, 16);
    EXPECT_TRUE(near(c.at(13, 9), pm(0, 0.5, 0, 0.5), 1));
    EXPECT_TRUE(near(c.at(9, 13), pm(0, 0, 0.5, 0.5), 1));
    EXPECT_EQ(c.at(4, 4), (Rgba{0, 0, 0, 0}));
}

// Backdrop: half-transparent blue over the whole canvas. Layer: half-transparent red on the
// left half only, so the right half shows what a mode does where the layer is empty. The
// layer is clipped to rows 0..8 of 12.
TEST_P(Raster, EveryComposeModeAgainstHandComputedValues) {
    const double s[4] = {0.5, 0, 0, 0.5};  // premultiplied source
    const double d[4] = {0, 0, 0.5, 0.5};  // premultiplied destination
    struct Case {
        Compose mode;
        double fa, fb;           // where the source is present
        double fa0_unused, fb0;  // where it is empty only fb matters (with sa = 0)
    };
    const double sa = s[3], da = d[3];
    const Case cases[] = {
        {Compose::Clear, 0, 0, 0, 0},
        {Compose::Copy, 1, 0, 1, 0},
        {Compose::Dest, 0, 1, 0, 1},
        {Compose::SrcOver, 1, 1 - sa, 1, 1},
        {Compose::DestOver, 1 - da, 1, 1 - da, 1},
        {Compose::SrcIn, da, 0, da, 0},
        {Compose::DestIn, 0, sa, 0, 0},
        {Compose::SrcOut, 1 - da, 0, 1 - da, 0},
        {Compose::DestOut, 0, 1 - sa, 0, 1},
        {Compose::SrcAtop, da, 1 - sa, da, 1},
        {Compose::DestAtop, 1 - da, sa, 1 - da, 0},
        {Compose::Xor, 1 - da, 1 - sa, 1 - da, 1},
        {Compose::Plus, 1, 1, 1, 1},
        {Compose::PlusLighter, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.fill(FillRule::NonZero, I, Color{0, 0, 1, 0.5f}, std::nullopt, Rect{0, 0, 8, 12});
        scene.push_layer({Mix::Normal, c.mode}, 1.0f, I, Rect{0, 0, 8, 8});
        scene.fill(FillRule::NonZero, I, Color{1, 0, 0, 0.5f}, std::nullopt, Rect{0, 0, 4, 12});
        scene.pop_layer();
        const Canvas cv = render(scene, 8, 12);
        const Rgba with_src = pm(c.fa * s[0] + c.fb * d[0], c.fa * s[1] + c.fb * d[1],
                                 c.fa * s[2] + c.fb * d[2], c.fa * s[3] + c.fb * d[3]);
        const Rgba without = pm(c.fb0 * d[0], c.fb0 * d[1], c.fb0 * d[2], c.fb0 * d[3]);
        EXPECT_TRUE(near(cv.at(1, 2), with_src)) << "mode " << int(c.mode);
        EXPECT_TRUE(near(cv.at(6, 2), without)) << "empty source, mode " << int(c.mode);
        // Outside the clip the backdrop is untouched.
        EXPECT_TRUE(near(cv.at(1, 10), pm(0, 0, 0.5, 0.5))) << "outside, mode " << int(c.mode);
    }
}

TEST_P(Raster, MixModesWithSourceOverAndWithOtherCompose) {
    // Opaque backdrop (1, 0.5, 0); source (0.5, 0.5, 1).
    struct Case {
        BlendMode mode;
        float src_alpha;
        Rgba want;
    };
    const Case cases[] = {
        {{Mix::Multiply, Compose::SrcOver}, 1.0f, pm(0.5, 0.25, 0, 1)},
        {{Mix::Screen, Compose::SrcOver}, 1.0f, pm(1, 0.75, 1, 1)},
        {{Mix::Darken, Compose::SrcOver}, 1.0f, pm(0.5, 0.5, 0, 1)},
        {{Mix::Difference, Compose::SrcOver}, 1.0f, pm(0.5, 0, 1, 1)},
        // Half-transparent source: mixed colour B times 0.5 plus backdrop times 0.5.
        {{Mix::Multiply, Compose::SrcOver}, 0.5f, pm(0.75, 0.375, 0, 1)},
        // Mixed colour composed with source-in: only the mixed source, alpha 0.5, remains.
        {{Mix::Multiply, Compose::SrcIn}, 0.5f, pm(0.25, 0.125, 0, 0.5)},
        {{Mix::Screen, Compose::SrcAtop}, 0.5f, pm(1, 0.625, 0.5, 1)},
        {{Mix::Lighten, Compose::Xor}, 1.0f, pm(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        Scene scene;
        scene.fill(FillRule::NonZero, I, Color{1, 0.5f, 0, 1}, std::nullopt, Rect{0, 0, 4, 4});
        scene.push_layer(c.mode, 1.0f, I, Rect{0, 0, 4, 4});
        scene.fill(FillRule::NonZero, I, Color{0.5f, 0.5f, 1, c.src_alpha}, std::nullopt,
                   Rect{0, 0, 4, 4});
        scene.pop_layer();
        EXPECT_TRUE(near(render(scene, 4, 4).at(1, 1), c.want))
            << int(c.mode.mix) << "/" << int(c.mode.compose) << " a=" << c.src_alpha;
    }
}

TEST_P(Raster, LuminanceMaskKeepsContentByBrightness) {
    Scene s;
    s.fill(FillRule::NonZero, I, RED, std::nullopt, Rect{0, 0, 12, 4});
    s.push_luminance_mask_layer(1.0f, I, Rect{0, 0, 12, 4});
    s.fill(FillRule::NonZero, I, WHITE, std::nullopt, Rect{0, 0, 4, 4});
    s.fill(FillRule::NonZero, I, Color{0.5f, 0.5f, 0.5f, 1}, std::nullopt, Rect{4, 0, 8, 4});
    // 8..12 stays transparent in the mask: the content there goes.
    s.pop_layer();
    const Canvas c = render(s, 12, 4);
    EXPECT_EQ(c.at(1, 1), (Rgba{255, 0, 0, 255}));
    EXPECT_TRUE(near(c.at(5, 1), pm(0.5, 0, 0, 0.5)));
    EXPECT_EQ(c.at(10, 1), (Rgba{0, 0, 0, 0}));
    // The layer's alpha scales the mask; outside its clip the content stays.
    Scene t;
    t.fill(FillRule::NonZero, I, RED, std::nullopt, Rect{0, 0, 12, 4});
    t.push_luminance_mask_layer(0.5f, I, Rect{0, 0, 6, 4});
    t.fill(FillRule::NonZero, I, WHITE, std::nullopt, Rect{0, 0, 12, 4});
    t.pop_layer();
    const Canvas d = render(t, 12, 4);
    EXPECT_TRUE(near(d.at(1, 1), pm(0.5, 0, 0, 0.5)));
    EXPECT_EQ(d.at(9, 1), (Rgba{255, 0, 0, 255}));
}

TEST_P(Raster, MaskInsideAContentLayerAsTheCompositorDrawsIt) {
    // Content layer on the node box (4, 4)-(14, 14); mask layer on its lower part. The white
    // mask keeps the top-left quarter of its box, the rest of the mask box is transparent.
    Scene s;
    s.fill(FillRule::NonZero, I, BLUE, std::nullopt, Rect{0, 0, 16, 16});
    s.push_layer({}, 1.0f, I, Rect{4, 4, 14, 14});
    s.fill(FillRule::NonZero, I, RED, std::nullopt, Rect{0, 0, 16, 16});
    s.push_luminance_mask_layer(1.0f, I, Rect{4, 8, 14, 14});
    s.fill(FillRule::NonZero, I, WHITE, std::nullopt, Rect{4, 8, 9, 11});
    s.pop_layer();
    s.pop_layer();
    const Canvas c = render(s, 16, 16);
    EXPECT_EQ(c.at(1, 1), (Rgba{0, 0, 255, 255}));    // outside the node
    EXPECT_EQ(c.at(6, 5), (Rgba{255, 0, 0, 255}));    // node, above the mask box
    EXPECT_EQ(c.at(6, 9), (Rgba{255, 0, 0, 255}));    // kept by white
    EXPECT_EQ(c.at(12, 12), (Rgba{0, 0, 255, 255}));  // masked away: the backdrop shows
    // Destination-in with an alpha mask, the other mask mode.
    Scene d;
    d.fill(FillRule::NonZero, I, BLUE, std::nullopt, Rect{0, 0, 16, 16});
    d.push_layer({}, 1.0f, I, Rect{4, 4, 14, 14});
    d.fill(FillRule::NonZero, I, RED, std::nullopt, Rect{0, 0, 16, 16});
    d.push_layer({Mix::Normal, Compose::DestIn}, 1.0f, I, Rect{4, 8, 14, 14});
    d.fill(FillRule::NonZero, I, Color{0, 0, 0, 0.5f}, std::nullopt, Rect{4, 8, 9, 11});
    d.pop_layer();
    d.pop_layer();
    const Canvas e = render(d, 16, 16);
    EXPECT_TRUE(near(e.at(6, 9), pm(0.5, 0, 0.5, 1)));  // half red over blue
    EXPECT_EQ(e.at(12, 12), (Rgba{0, 0, 255, 255}));
}

double phi(double x) {
    return 0.5 * (1.0 + std::erf(x / std::sqrt(2.0)));
}

TEST_P(Raster, BoxShadowFallsOffLikeAGaussian) {
    // A tall sharp rectangle: across its vertical edges the shadow is the Gaussian's CDF.
    const double sigma = 4.0;
    Scene s;
    s.draw_blurred_rounded_rect(I, Rect{20, -1000, 40, 1000}, Color{0, 0, 0, 1}, 0.0, sigma);
    const Canvas c = render(s, 64, 8);
    for (int x = 30; x < 60; ++x) {
        const double xc = x + 0.5;
        const double want = phi((40 - xc) / sigma) - phi((20 - xc) / sigma);
        EXPECT_NEAR(c.at(x, 4)[3], want * 255.0, 2.0) << "x=" << x;
    }
    EXPECT_EQ(c.at(63, 4)[3], 0);  // beyond 3σ
    // Rounded corners: the straight edges keep the same profile; the corner is fainter than
    // the edge at the same distance; and it falls off monotonically outward.
    Scene r;
    r.draw_blurred_rounded_rect(I, Rect{16, 16, 48, 48}, Color{0, 0, 0, 1}, 8.0, sigma);
    const Canvas rc = render(r, 64, 64);
    for (int d = 0; d < 8; ++d) {
        const double xc = 48 + d + 0.5;
        const double edge = phi((48 - xc) / sigma) * (phi(16.0 / sigma) - phi(-16.0 / sigma));
        EXPECT_NEAR(rc.at(48 + d, 32)[3], edge * 255.0, 3.0) << "d=" << d;
        EXPECT_LT(rc.at(48 + d, 48 + d)[3], rc.at(48 + d, 32)[3]) << "d=" << d;
        EXPECT_GE(rc.at(48 + d, 32)[3], rc.at(49 + d, 32)[3]);
        EXPECT_GE(rc.at(48 + d, 48 + d)[3], rc.at(49 + d, 49 + d)[3]);
    }
    EXPECT_GT(rc.at(32, 32)[3], 250);
}

// The blur of a rounded rectangle at (x, y), integrated row by row of the shape: each row is a
// segment whose horizontal blur is a difference of two normal distribution functions.
double blurred_rrect(double x, double y, Rect r, double rad, double sigma) {
    rad = std::min(rad, std::min(r.width(), r.height()) / 2);
    double sum = 0.0;
    const double dv = 0.002;
    for (double v = r.y0 + dv / 2; v < r.y1; v += dv) {
        const double from_edge = std::min(v - r.y0, r.y1 - v);
        const double m = std::max(0.0, rad - from_edge);
        const double inset = rad - std::sqrt(rad * rad - m * m);
        const double gv =
            std::exp(-(y - v) * (y - v) / (2 * sigma * sigma)) / (sigma * std::sqrt(2 * M_PI));
        sum += gv * dv * (phi((r.x1 - inset - x) / sigma) - phi((r.x0 + inset - x) / sigma));
    }
    return sum;
}

TEST_P(Raster, RoundedBoxShadowMatchesTheIntegratedBlur) {
    const Rect r{16, 16, 48, 40};
    // 16 is more than half the height: limited to 12.
    for (auto [rad, sigma] : {std::pair{8.0, 4.0}, {16.0, 3.0}, {3.0, 6.0}}) {
        Scene s;
        s.draw_blurred_rounded_rect(I, r, Color{0, 0, 0, 1}, rad, sigma);
        const Canvas c = render(s, 64, 64);
        // Across the corner, along the diagonal and beside it, inside and out.
        for (auto [x, y] : {std::pair{16, 16},
                            {18, 18},
                            {20, 20},
                            {13, 15},
                            {10, 12},
                            {46, 38},
                            {50, 43},
                            {32, 10},
                            {32, 28}}) {
            const double want = blurred_rrect(x + 0.5, y + 0.5, r, rad, sigma);
            EXPECT_NEAR(c.at(x, y)[3], want * 255.0, 1.5)
                << "radius " << rad << " sigma " << sigma << " at " << x << "," << y;
        }
    }
}

TEST_P(Raster, RotatedBoxShadowFollowsItsTransform) {
    // A quarter turn about the centre of a 32 × 16 box looks like the 16 × 32 box unturned.
    const Affine turn =
        Affine::translate(32, 32) * Affine::rotate(M_PI / 2) * Affine::translate(-32, -32);
    Scene a, b;
    a.draw_blurred_rounded_rect(turn, Rect{16, 24, 48, 40}, Color{0, 0, 0, 1}, 6.0, 3.0);
    b.draw_blurred_rounded_rect(I, Rect{24, 16, 40, 48}, Color{0, 0, 0, 1}, 6.0, 3.0);
    const Canvas ca = render(a, 64, 64), cb = render(b, 64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_TRUE(near(ca.at(x, y), cb.at(x, y), 1)) << x << "," << y;
}

TEST_P(Raster, ClipsByShapeAndRule) {
    Scene s;
    s.push_layer({}, 1.0f, I, geom::Ellipse::circle({8, 8}, 6));
    s.fill(FillRule::NonZero, I, RED, std::nullopt, Rect{0, 0, 16, 16});
    s.pop_layer();
    const Canvas c = render(s, 16, 16);
    EXPECT_EQ(c.at(8, 8), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(c.at(1, 1), (Rgba{0, 0, 0, 0}));
    // Even-odd clip with a hole; the clip follows its own transform.
    BezPath ring = geom::to_path(Rect{0, 0, 8, 8});
    ring.extend(geom::to_path(Rect{2, 2, 6, 6}));
    Scene e;
    e.push_layer({}, 1.0f, Affine::translate(4, 4), ring, FillRule::EvenOdd);
    e.fill(FillRule::NonZero, I, RED, std::nullopt, Rect{0, 0, 16, 16});
    e.pop_layer();
    const Canvas ec = render(e, 16, 16);
    EXPECT_EQ(ec.at(5, 5), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(ec.at(8, 8), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(ec.at(1, 1), (Rgba{0, 0, 0, 0}));
}

TEST_P(Raster, NestedLayersMultiplyTheirAlpha) {
    Scene s;
    s.push_layer({}, 0.5f, I, Rect{0, 0, 8, 8});
    s.fill(FillRule::NonZero, I, BLUE, std::nullopt, Rect{4, 0, 8, 8});
    s.push_layer({}, 0.5f, I, Rect{0, 0, 4, 8});
    s.fill(FillRule::NonZero, I, WHITE, std::nullopt, Rect{0, 0, 8, 8});
    s.pop_layer();
    s.pop_layer();
    const Canvas c = render(s, 8, 8);
    EXPECT_TRUE(near(c.at(1, 1), pm(0.25, 0.25, 0.25, 0.25), 1));
    EXPECT_TRUE(near(c.at(6, 1), pm(0, 0, 0.5, 0.5), 1));
    // A layer left open is closed at the end of the scene.
    Scene open;
    open.push_layer({}, 0.5f, I, Rect{0, 0, 8, 8});
    open.fill(FillRule::NonZero, I, WHITE, std::nullopt, Rect{0, 0, 8, 8});
    EXPECT_TRUE(near(render(open, 8, 8).at(1, 1), pm(0.5, 0.5, 0.5, 0.5), 1));
}

const char* DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

Font load_font(const char* path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                                    std::istreambuf_iterator<char>());
    return Font{Blob::from_vector(std::move(bytes)), 0};
}

std::uint32_t glyph_id(const Font& font, char32_t ch) {
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    FT_New_Memory_Face(lib, font.data.data(), FT_Long(font.data.size()), 0, &face);
    const std::uint32_t id = FT_Get_Char_Index(face, ch);
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
    return id;
}

void draw_widget(Scene& s, const Affine& at) {
    s.draw_blurred_rounded_rect(at, Rect{4, 6, 30, 22}, Color{0, 0, 0, 0.5f}, 4.0, 3.0);
    s.fill(FillRule::NonZero, at, Gradient::linear({0, 0}, {1, 1}, red_to_blue()),
           Affine::translate(2, 2) * Affine::scale(26, 16),
           geom::RoundedRect::from_rect({2, 2, 28, 18}, 4));
    StrokeStyle st;
    st.width = 1.5;
    s.stroke(st, at, WHITE, std::nullopt,
             geom::RoundedRect::from_rect({2.75, 2.75, 27.25, 17.25}, 3));
    s.push_layer({Mix::Multiply, Compose::SrcOver}, 0.7f, at, Rect{4, 4, 20, 14});
    s.fill(FillRule::EvenOdd, at, Color{0, 1, 0, 1}, std::nullopt,
           geom::Ellipse::circle({12, 9}, 5));
    s.pop_layer();
    static const Font font = load_font(DEJAVU);
    GlyphRun run;
    run.font = font;
    run.font_size = 9.0f;
    run.transform = at;
    run.brush = Gradient::sweep({0, 0}, 0.0f, 3.0f, red_to_blue());
    const Glyph g[] = {{glyph_id(font, U'a'), 6.0f, 30.0f}, {glyph_id(font, U'b'), 12.0f, 30.0f}};
    s.draw_glyphs(run, g);
}

TEST_P(Raster, AppendedSceneUnderTranslationEqualsDrawingInPlace) {
    Scene inner, appended, in_place;
    draw_widget(inner, I);
    // The receiving scene already holds resources, so the appended ones must be re-indexed.
    const Gradient bg =
        Gradient::linear({0, 0}, {48, 0}, {{0.0f, Color{0.2f, 0.3f, 0.4f, 1}}, {1.0f, WHITE}});
    appended.fill(FillRule::NonZero, I, bg, std::nullopt, Rect{0, 0, 48, 40});
    appended.append(inner, Affine::translate(10, 7));
    in_place.fill(FillRule::NonZero, I, bg, std::nullopt, Rect{0, 0, 48, 40});
    draw_widget(in_place, Affine::translate(10, 7));
    const Canvas a = render(appended, 48, 40), b = render(in_place, 48, 40);
    EXPECT_EQ(a.px, b.px);
    // And it actually drew something where the widget is.
    Scene bg_only;
    bg_only.fill(FillRule::NonZero, I, bg, std::nullopt, Rect{0, 0, 48, 40});
    const Canvas plain = render(bg_only, 48, 40);
    EXPECT_NE(a.at(20, 16), plain.at(20, 16));  // the widget
    EXPECT_NE(a.at(20, 35), plain.at(20, 35));  // its text
    // Appending without a transform is the same as drawing into this scene.
    Scene direct, via;
    draw_widget(direct, I);
    via.append(inner);
    EXPECT_EQ(render(direct, 48, 40).px, render(via, 48, 40).px);
    // A scene appended to itself draws its content twice, the second time moved.
    Scene twice;
    twice.fill(FillRule::NonZero, I, RED, std::nullopt, Rect{0, 0, 4, 4});
    twice.append(twice, Affine::translate(8, 0));
    const Canvas t = render(twice, 16, 4);
    EXPECT_EQ(t.at(1, 1), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(t.at(9, 1), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(t.at(5, 1), (Rgba{0, 0, 0, 0}));
}

// Box of the pixels with alpha > 64, as (x0, y0, x1, y1); all -1 without ink.
std::array<int, 4> ink_box(const Canvas& c) {
    std::array<int, 4> b{-1, -1, -1, -1};
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            if (c.at(x, y)[3] > 64) {
                if (b[0] < 0) b = {x, y, x, y};
                b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
            }
    return b;
}

TEST_P(Raster, GlyphRunsDrawOnTheirBaselineAndMoveWithTheTransform) {
    const Font font = load_font(DEJAVU);
    ASSERT_FALSE(font.data.empty());
    const std::uint32_t h_id = glyph_id(font, U'H');
    ASSERT_NE(h_id, 0u);
    GlyphRun run;
    run.font = font;
    run.font_size = 20.0f;
    run.brush = RED;
    const Glyph g[] = {{h_id, 4.0f, 24.0f}};
    Scene s;
    s.draw_glyphs(run, g);
    const Canvas c = render(s, 48, 48);
    const auto box = ink_box(c);
    // The capital stands on the baseline (y = 24), starting near x = 4 + its side bearing.
    EXPECT_GE(box[0], 4);
    EXPECT_LE(box[0], 8);
    EXPECT_EQ(box[3], 23);
    EXPECT_GE(box[1], 6);
    EXPECT_LE(box[1], 10);
    EXPECT_EQ(c.at(box[0] + 1, 20)[0], c.at(box[0] + 1, 20)[3]);  // red only

    // A translation by (10, 20) moves every pixel by (10, 20).
    GlyphRun moved = run;
    moved.transform = Affine::translate(10, 20);
    Scene t;
    t.draw_glyphs(moved, g);
    const Canvas d = render(t, 64, 64);
    for (int y = 0; y < 44; ++y)
        for (int x = 0; x < 48; ++x) ASSERT_EQ(c.at(x, y), d.at(x + 10, y + 20)) << x << "," << y;

    // A stroked run inks the outline only: the middle of the H's bar... is thinner than fill;
    // check simply that it draws and differs from the fill.
    GlyphRun stroked = run;
    StrokeStyle st;
    st.width = 0.5;
    stroked.style.stroke = st;
    Scene u;
    u.draw_glyphs(stroked, g);
    const Canvas e = render(u, 48, 48);
    EXPECT_NE(ink_box(e)[0], -1);
    EXPECT_NE(e.px, c.px);
}

TEST_P(Raster, StrokedRunLeavesTheNextFillAFill) {
    const Font font = load_font(DEJAVU);
    GlyphRun run;
    run.font = font;
    run.style.stroke = StrokeStyle{};
    const Glyph g[] = {{glyph_id(font, U'o'), 2.0f, 14.0f}};
    Scene s;
    s.fill(FillRule::NonZero, I, BLUE, std::nullopt, Rect{0, 20, 4, 24});
    s.draw_glyphs(run, g);
    // Same transform and style as the first fill: the scene states neither again.
    s.fill(FillRule::NonZero, I, RED, std::nullopt, Rect{10, 20, 20, 30});
    EXPECT_EQ(render(s, 32, 32).at(15, 25), (Rgba{255, 0, 0, 255}));
}

TEST_P(Raster, GlyphsTakeGradientBrushes) {
    const Font font = load_font(DEJAVU);
    GlyphRun run;
    run.font = font;
    run.font_size = 24.0f;
    run.transform = Affine::translate(4, 28);
    const Glyph g[] = {{glyph_id(font, U'I'), 0.0f, 0.0f}};
    for (const Brush& brush : {Brush{Gradient::linear({0, -20}, {0, 0}, red_to_blue())},
                               Brush{Gradient::sweep({0, 0}, 0.0f, 6.28f, red_to_blue())}}) {
        run.brush = brush;
        Scene s;
        s.draw_glyphs(run, g);
        const Canvas c = render(s, 32, 32);
        const auto box = ink_box(c);
        ASSERT_NE(box[0], -1);
        // Ink only where the glyph is, coloured from the ramp (red and blue, no green).
        EXPECT_EQ(c.at(box[0] + 1, box[1] + 2)[1], 0);
        EXPECT_EQ(c.at(box[0] + 1, box[1] + 2)[3], 255);
        EXPECT_EQ(c.at(box[2] + 3, box[1] + 2)[3], 0);
    }
}

TEST(RasterCairo, UnusedImagesLeaveTheCache) {
    Scene with_image;
    with_image.fill(FillRule::NonZero, I, image_2x2(Extend::Pad, Extend::Pad), std::nullopt,
                    Rect{0, 0, 4, 4});
    Canvas c(4, 4);
    Rasteriser r;
    ASSERT_TRUE(r.render(with_image, c.target(), CLEAR).has_value());
    EXPECT_EQ(r.cached_image_count(), 1u);
    const Scene empty;
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(r.render(empty, c.target(), CLEAR).has_value());
    EXPECT_EQ(r.cached_image_count(), 1u);
    ASSERT_TRUE(r.render(empty, c.target(), CLEAR).has_value());
    EXPECT_EQ(r.cached_image_count(), 0u);
    ASSERT_TRUE(r.render(with_image, c.target(), CLEAR).has_value());
    EXPECT_EQ(c.at(0, 0), (Rgba{255, 0, 0, 255}));
}

TEST(RasterCairo, UnreadableFontAndImageAreReportedAfterDrawingTheRest) {
    GlyphRun run;
    run.font = Font{Blob::from_vector({1, 2, 3, 4}), 0};
    const Glyph g[] = {{5, 2.0f, 10.0f}};
    Scene s;
    s.draw_glyphs(run, g);
    s.fill(FillRule::NonZero, I, RED, std::nullopt, Rect{0, 0, 4, 4});
    Canvas c(8, 8);
    Rasteriser r;
    auto res = r.render(s, c.target(), CLEAR);
    ASSERT_FALSE(res.has_value());
    EXPECT_EQ(res.error().kind, RasterErrorKind::UnreadableFont);
    EXPECT_EQ(c.at(1, 1), (Rgba{255, 0, 0, 255}));

    Image bad;
    bad.data = Blob::from_vector({1, 2, 3});
    bad.width = 4;
    bad.height = 4;
    Scene t;
    t.fill(FillRule::NonZero, I, bad, std::nullopt, Rect{0, 0, 8, 8});
    t.fill(FillRule::NonZero, I, BLUE, std::nullopt, Rect{0, 0, 2, 2});
    auto res2 = r.render(t, c.target(), CLEAR);
    ASSERT_FALSE(res2.has_value());
    EXPECT_EQ(res2.error().kind, RasterErrorKind::UnreadableImage);
    EXPECT_EQ(c.at(1, 1), (Rgba{0, 0, 255, 255}));
}

TEST(RasterCairo, TargetsChecksStridesAndPixelOrder) {
    Scene s;
    s.fill(FillRule::NonZero, I, Color{1, 0.5f, 0, 1}, std::nullopt, Rect{0, 0, 3, 2});
    Rasteriser r;
    std::vector<std::uint8_t> buf(64);
    struct Bad {
        RasterTarget t;
    };
    const RasterTarget bad[] = {
        {nullptr, 2, 2, 8, PixelOrder::Rgba},
        {buf.data(), 0, 2, 8, PixelOrder::Rgba},
        {buf.data(), 3, 2, 8, PixelOrder::Rgba},  // stride below width × 4
    };
    for (const RasterTarget& t : bad) {
        auto res = r.render(s, t, CLEAR);
        ASSERT_FALSE(res.has_value());
        EXPECT_EQ(res.error().kind, RasterErrorKind::InvalidTarget);
        EXPECT_FALSE(res.error().message().empty());
    }
    // An odd stride (not a multiple of 4) and BGRA order.
    std::vector<std::uint8_t> odd(2 * 13, 0xee);
    ASSERT_TRUE(r.render(s, {odd.data(), 3, 2, 13, PixelOrder::Bgra}, CLEAR).has_value());
    EXPECT_EQ(odd[13 + 4], 0);    // B
    EXPECT_EQ(odd[13 + 5], 128);  // G
    EXPECT_EQ(odd[13 + 6], 255);  // R
    EXPECT_EQ(odd[12], 0xee);     // padding untouched
}

TEST_P(Raster, DegenerateInputDrawsNothingAndDoesNotFail) {
    Scene s;
    s.fill(FillRule::NonZero, Affine::scale(0.0), RED, std::nullopt, Rect{0, 0, 4, 4});
    // Scales that vanish in the scene's 32-bit transforms, and a vanishing font size.
    s.fill(FillRule::NonZero, Affine::scale(1e-200), RED, std::nullopt, Rect{0, 0, 4, 4});
    s.push_layer({}, 1.0f, I, Rect{0, 0, 4, 4});
    s.stroke(StrokeStyle{}, Affine::scale(1e-160, 1e-170), RED, std::nullopt, Rect{0, 0, 4, 4});
    s.pop_layer();
    {
        static const Font font = load_font(DEJAVU);
        GlyphRun tiny;
        tiny.font = font;
        tiny.font_size = 1e-30f;
        const Glyph g[] = {{glyph_id(font, U'H'), 1.0f, 3.0f}};
        s.draw_glyphs(tiny, g);
    }
    BezPath nan_path;
    nan_path.move_to({0, 0});
    nan_path.line_to({NAN, 4});
    nan_path.line_to({4, 4});
    s.fill(FillRule::NonZero, I, RED, std::nullopt, nan_path);
    s.fill(FillRule::NonZero, I, Gradient::linear({0, 0}, {1, 0}, {}), std::nullopt,
           Rect{0, 0, 4, 4});
    s.push_layer({}, 1.0f, Affine::scale(0.0), Rect{0, 0, 4, 4});
    s.fill(FillRule::NonZero, I, RED, std::nullopt, Rect{0, 0, 4, 4});
    s.pop_layer();
    s.pop_layer();  // one too many: ignored
    s.fill(FillRule::NonZero, I, BLUE, std::nullopt, Rect{2, 2, 3, 3});
    const Canvas c = render(s, 4, 4);
    EXPECT_EQ(c.at(0, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(c.at(2, 2), (Rgba{0, 0, 255, 255}));
}

INSTANTIATE_TEST_SUITE_P(Backends, Raster, ::testing::Values(Backend::Cairo, Backend::Gpu),
                         [](const ::testing::TestParamInfo<Backend>& i) {
                             return i.param == Backend::Cairo ? "Cairo" : "Gpu";
                         });

}  // namespace
}  // namespace platform::vector
